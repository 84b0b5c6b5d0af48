// The Flash wrapper of the class library hosting our player control: creation with the
// form, the operations the programs use, events from the message loop, the key step for
// the control's window, and the OLE error when the control cannot be created.
#include "ui/application.h"
#include "ui/form.h"
#include "ui/shockwave_flash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

using ui::ControlLayout;
using ui::Kind;

constexpr char kServerKey[] = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";
constexpr char kClassKey[] = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";

// 160 x 120 pixels, 12 frames/s, two frames, background (0x20, 0xC0, 0x40).
constexpr std::uint8_t kMovie[] = {0x46, 0x57, 0x53, 0x06, 0x1F, 0x00, 0x00, 0x00, 0x68, 0x00, 0x19,
                                   0x00, 0x00, 0x04, 0xB0, 0x00, 0x00, 0x0C, 0x02, 0x00, 0x43, 0x02,
                                   0x20, 0xC0, 0x40, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00};
constexpr COLORREF kMovieBackground = RGB(0x20, 0xC0, 0x40);

constexpr ControlLayout kControls[] = {
    {.kind = Kind::ShockwaveFlash, .name = "swfFlash", .bounds = {8, 8, 154, 113}, .tabStop = true,
     .menu = false},
};
constexpr ui::FormLayout kLayout{
    .className = "TFlashTestForm",
    .name = "flashform",
    .caption = "Flash test",
    .bounds = {0, 0, 200, 150},
    .borderStyle = ui::BorderStyle::Single,
    .keyPreview = true,
    .controls = kControls,
};

std::string WinePath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // the build tree as Wine sees it
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::optional<std::string> RegisteredServer() {
    char value[MAX_PATH] = {};
    LONG size = sizeof value;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, kServerKey, value, &size) != ERROR_SUCCESS) return std::nullopt;
    return std::string(value);
}

// Calls one of a server's registration entry points, as regsvr32 does.
bool CallServer(const std::string& path, const char* entry) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (!module) return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(module, entry)));
    HRESULT hr = fn ? fn() : E_FAIL;
    ::FreeLibrary(module);
    return SUCCEEDED(hr);
}

BOOL CALLBACK CountFormWindow(HWND window, LPARAM data) {
    char cls[64] = {};
    ::GetClassNameA(window, cls, sizeof cls);
    if (std::string(cls) == "TFlashTestForm") ++*reinterpret_cast<int*>(data);
    return TRUE;
}

// Top-level windows of the test form's class on this thread (other programs may have some).
int OwnFormWindows() {
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountFormWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

void PumpUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        ui::App().ProcessMessages();
        ::Sleep(5);
    }
}

// Registers our control for the test and leaves the registration as it found it.
class FlashHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::App().Initialize();
        before_ = RegisteredServer();
        movie_ = std::filesystem::temp_directory_path() /
                 ("glimmer_flash_" + std::to_string(::GetCurrentProcessId()) + ".swf");
        std::ofstream out(movie_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kMovie), sizeof kMovie);
    }
    static void TearDownTestSuite() {
        CallServer(Server(), "DllUnregisterServer");
        if (before_) CallServer(*before_, "DllRegisterServer");
        std::error_code ignored;
        std::filesystem::remove(movie_, ignored);
    }
    static std::string Server() { return WinePath(PLAYER_CONTROL_PATH); }
    static std::string MoviePath() { return movie_.string(); }

    static inline std::optional<std::string> before_;
    static inline std::filesystem::path movie_;
};

TEST_F(FlashHost, FormCreationRaisesTheOleErrorWhenTheControlCannotBeCreated) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"not registered", [] { ASSERT_TRUE(CallServer(Server(), "DllUnregisterServer")); }},
        {"registered file missing",
         [] {
             ASSERT_EQ(::RegSetValueA(HKEY_CLASSES_ROOT, kServerKey, REG_SZ, "C:\\nowhere\\missing.ocx", 0),
                       ERROR_SUCCESS);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        bool raised = false;
        try {
            ui::Form form(kLayout);
        } catch (const ui::EOleSysError& error) {
            raised = true;
            EXPECT_TRUE(FAILED(error.code()));
            EXPECT_STRNE(error.what(), "");
        }
        EXPECT_TRUE(raised);
        EXPECT_EQ(OwnFormWindows(), 0);  // nothing left behind
        ::RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
    }
}

TEST_F(FlashHost, PlaysPaintsAndRaisesFsCommandFromTheLoop) {
    ASSERT_TRUE(CallServer(Server(), "DllRegisterServer"));
    ui::Form form(kLayout);
    auto& flash = form.Find<ui::TShockwaveFlash>("swfFlash");
    HWND window = flash.Site().ControlWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(::IsChild(flash.Handle(), window));

    flash.SetScale("ExactFit");
    flash.SetMovie(MoviePath());
    EXPECT_TRUE(flash.IsPlaying());
    flash.Play();
    EXPECT_TRUE(flash.IsPlaying());

    // The picture at an offset of a white bitmap: the movie's background inside, white outside.
    const int w = flash.Width() + 20, h = flash.Height() + 10;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    PumpUntil([] { return false; }, 150);  // a frame or two
    flash.PaintTo(dc, 20, 10);
    ::GdiFlush();
    EXPECT_EQ(::GetPixel(dc, 20 + flash.Width() / 2, 10 + flash.Height() / 2), kMovieBackground);
    EXPECT_EQ(::GetPixel(dc, 20 + 1, 10 + 1), kMovieBackground);
    EXPECT_EQ(::GetPixel(dc, 10, 5), RGB(255, 255, 255));
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);

    // A bounds change reaches the control's window.
    flash.SetBounds(4, 4, 100, 80);
    RECT r;
    ::GetClientRect(window, &r);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 80);

    std::string command = "-", args = "-";
    DWORD thread = 0;
    flash.OnFSCommand = [&](const std::string& c, const std::string& a) {
        command = c, args = a;
        thread = ::GetCurrentThreadId();
    };
    ::SendMessageW(window, ::RegisterWindowMessageW(L"GlimmerPlayer.TestHook.FSCommand"), 0, 0);
    EXPECT_EQ(command, "-");  // not from inside the call
    PumpUntil([&] { return thread != 0; });
    EXPECT_EQ(command, "quit");
    EXPECT_EQ(args, "");
    EXPECT_EQ(thread, ::GetCurrentThreadId());
}

TEST_F(FlashHost, KeysToTheControlsWindowPassTheFormsKeyStepOnce) {
    ASSERT_TRUE(CallServer(Server(), "DllRegisterServer"));
    ui::Form form(kLayout);
    auto& flash = form.Find<ui::TShockwaveFlash>("swfFlash");
    HWND window = flash.Site().ControlWindow();
    ASSERT_NE(window, nullptr);
    int formKeys = 0, controlKeys = 0;
    form.OnKeyDown = [&](WORD& key, unsigned) {
        EXPECT_EQ(controlKeys, formKeys);  // the preview comes first
        ++formKeys;
        if (key == 'X') key = 0;
    };
    flash.OnKeyDown = [&](WORD&, unsigned) { ++controlKeys; };

    ::SendMessageA(window, WM_KEYDOWN, 'A', 1);  // straight to the window
    EXPECT_EQ(formKeys, 1);
    EXPECT_EQ(controlKeys, 1);

    ::PostMessageA(window, WM_KEYDOWN, 'B', 1);  // through the loop
    ::PostMessageA(window, WM_SYSKEYDOWN, VK_MENU, 1);
    PumpUntil([&] { return formKeys >= 3; }, 500);
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(formKeys, 3);
    EXPECT_EQ(controlKeys, 3);

    ::SendMessageA(window, WM_KEYDOWN, 'X', 1);  // used up by the form
    EXPECT_EQ(formKeys, 4);
    EXPECT_EQ(controlKeys, 3);

    // Mouse messages over the control's window are this control's, in its coordinates.
    int moves = 0, downs = 0;
    flash.OnMouseMove = [&](unsigned, int x, int y) {
        ++moves;
        EXPECT_EQ(x, 30);
        EXPECT_EQ(y, 40);
    };
    flash.OnMouseDown = [&](ui::MouseButton b, unsigned, int, int) {
        ++downs;
        EXPECT_EQ(b, ui::MouseButton::Right);
    };
    ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(30, 40));
    ::SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(downs, 1);
}

// A hook that another part of the program sets on the control's window after ours.
WNDPROC g_underOuter = nullptr;
int g_outerMessages = 0, g_outerDestroys = 0;
LRESULT CALLBACK OuterHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ++g_outerMessages;
    if (message == WM_NCDESTROY) ++g_outerDestroys;
    return ::CallWindowProcW(g_underOuter, window, message, wParam, lParam);
}

// With another hook above ours, the chain still runs through ours and the control, and
// the control's teardown leaves the other hook in place to the window's end.
TEST_F(FlashHost, AnotherHookOverTheControlsWindowKeepsTheChainToTheEnd) {
    ASSERT_TRUE(CallServer(Server(), "DllRegisterServer"));
    g_outerMessages = g_outerDestroys = 0;
    {
        ui::Form form(kLayout);
        auto& flash = form.Find<ui::TShockwaveFlash>("swfFlash");
        HWND window = flash.Site().ControlWindow();
        ASSERT_NE(window, nullptr);
        g_underOuter = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterHook)));
        ASSERT_NE(g_underOuter, nullptr);
        int formKeys = 0;
        form.OnKeyDown = [&](WORD&, unsigned) { ++formKeys; };
        ::SendMessageW(window, WM_KEYDOWN, 'A', 1);
        EXPECT_EQ(formKeys, 1);
        EXPECT_GT(g_outerMessages, 0);
        // the control's own procedure at the end of the chain still plays the movie
        flash.SetMovie(MoviePath());
        EXPECT_TRUE(flash.IsPlaying());
        PumpUntil([] { return false; }, 150);
        EXPECT_NE(::SendMessageW(window, ::RegisterWindowMessageW(L"GlimmerPlayer.PictureSerial"), 0, 0), 0);
    }
    EXPECT_EQ(g_outerDestroys, 1);
    EXPECT_EQ(OwnFormWindows(), 0);
}

}  // namespace
