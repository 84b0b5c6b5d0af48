// The player control as a host meets it: registered by its own entry points, created
// through ui::ActiveXSite, driven late-bound, painted through IViewObject, events from
// the message loop, and the failures a host must see.
#include "player/control/flash_control.h"
#include "player/control/ids.h"
#include "player/control/module.h"
#include "tools/swfgen/swfwriter.h"
#include "ui/ole_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ctl = glimmer::control;

namespace {

// Server key under the class key: unregistering is expected to delete it, and to delete the class
// key only when nothing else is under it.
constexpr wchar_t kServerKey[] = L"CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";
constexpr wchar_t kClassKey[] = L"CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";

// Directory of the running test executable with its trailing separator; the control's server file
// is expected to sit beside it.
std::wstring ExeDir() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // Without any separator find_last_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

std::wstring ServerPath() { return ExeDir() + ctl::kServerFileName; }

std::wstring TempPath(const std::wstring& name) {
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    // The process id in the name keeps separate runs from writing the same temporary files.
    return std::wstring(dir) + L"glimmer_control_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + name;
}

void WriteFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// Reads a REG_SZ value under HKEY_CLASSES_ROOT, where a null name reads the key's default value. A
// missing key, a failed read or any other value type gives nullopt.
std::optional<std::wstring> ReadText(const wchar_t* keyPath, const wchar_t* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    wchar_t buffer[1024] = {};
    // The size offered leaves the last wchar_t of the zeroed buffer untouched, so the text stays
    // terminated even if the stored value lacks its terminator.
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
    LONG rc = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::wstring(buffer);
}

bool KeyExists(const wchar_t* keyPath) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

void WriteText(const wchar_t* keyPath, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

void DeleteTree(const wchar_t* keyPath) { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, keyPath); }

// lstrcmpiW ignores case, so a registered path in different case from GetModuleFileNameW's still
// matches.
bool SamePathNoCase(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The server loaded the way regsvr32 loads it, to call its entry points.
class Server {
public:
    // Each Server holds its own load of the module and frees only that one, so the fixture's
    // instance keeps the module loaded through the whole test.
    Server() : module_(::LoadLibraryW(ServerPath().c_str())) {}
    ~Server() {
        if (module_) ::FreeLibrary(module_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    bool Loaded() const { return module_ != nullptr; }
    // Looks up an export taking no arguments and returning HRESULT; an absent export gives
    // E_NOTIMPL instead of a call through null.
    HRESULT Call(const char* entry) const {
        using Fn = HRESULT(STDAPICALLTYPE*)();
        auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module_, entry)));
        return fn ? fn() : E_NOTIMPL;
    }

private:
    HMODULE module_;
};

// Movies: a 200 x 100 stage. `Moving`: a green square on the left half on frame 1, on the
// right half on frame 2. `Plain`: one frame of background only.
constexpr swf::Rgba kBackground{0x20, 0x40, 0x80, 255};
constexpr swf::Rgba kGreen{0x00, 0xC0, 0x00, 255};
constexpr swf::Rgba kBlue{0x10, 0x10, 0xE0, 255};
constexpr swf::Rgba kEmpty{255, 255, 255, 255};  // the empty control

std::vector<std::uint8_t> Moving() {
    // The stage rectangle is in twips, 20 to a pixel: 4000 x 2000 makes the 200 x 100 stage, and
    // the 2000-twip square fills the left 100 pixels.
    swfgen::MovieWriter movie(6, {0, 4000, 0, 2000}, 20.0f);
    movie.Background(kBackground);
    swfgen::ShapeBuilder square(1);
    square.Rectangle(0, 0, 2000, 2000, square.SolidFill(kGreen));
    movie.Shape(1, square);
    swfgen::Place place;
    place.character = 1;
    place.matrix = swfgen::Translate(0, 0);
    movie.Place(place);
    movie.ShowFrame();
    swfgen::Place move;
    // The second Place moves the already placed character 2000 twips, or 100 pixels, to the right
    // for frame 2.
    move.move = true;
    move.matrix = swfgen::Translate(2000, 0);
    movie.Place(move);
    movie.ShowFrame();
    return movie.Finish(false);
}

std::vector<std::uint8_t> Plain(swf::Rgba background) {
    swfgen::MovieWriter movie(6, {0, 4000, 0, 2000}, 20.0f);
    movie.Background(background);
    movie.ShowFrame();
    return movie.Finish(true);
}

// A picture taken through PaintTo into a memory DC.
class Picture {
public:
    // A negative height makes the DIB top-down, so bits_[y * w + x] is row y from the top. Every
    // pixel starts magenta, so unpainted spots differ from painted white.
    Picture(int w, int h) : w_(w), h_(h), dc_(::CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        previous_ = ::SelectObject(dc_, bitmap_);
        for (int i = 0; i < w * h; ++i) bits_[i] = 0x00FF00FF;  // magenta: not painted
    }
    ~Picture() {
        ::SelectObject(dc_, previous_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    HDC Dc() const { return dc_; }
    // GdiFlush makes queued GDI drawing land in the bits before they are read. Each pixel is
    // 0x00RRGGBB, and each channel may be off by up to 6: a value of 0x7C still matches a wanted
    // 0x80.
    bool Is(int x, int y, swf::Rgba c) const {
        ::GdiFlush();
        std::uint32_t p = bits_[y * w_ + x];
        auto close = [](std::uint32_t v, std::uint8_t want) { return v + 6 >= want && v <= want + 6u; };
        return close((p >> 16) & 255, c.r) && close((p >> 8) & 255, c.g) && close(p & 255, c.b);
    }
    std::uint32_t At(int x, int y) const { return bits_[y * w_ + x]; }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

// Runs the message loop until `done` or the time is up.
template <class Done>
bool PumpUntil(Done done, DWORD timeoutMs = 3000) {
    // The DWORD subtraction of tick counts stays right even when GetTickCount wraps.
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        // All queued messages are dispatched before `done` is asked, so it sees the effect of
        // every posted message. The wait then sleeps at most 10 ms, waking early on new input.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (::GetTickCount() - start > timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// EnumChildWindows also visits grandchildren, so 0 means no window of the control is left under
// the host.
int ChildWindows(HWND parent) {
    int n = 0;
    ::EnumChildWindows(parent, CountWindow, reinterpret_cast<LPARAM>(&n));
    return n;
}

RECT Box(int w, int h) { return {0, 0, w, h}; }

// Registration as it was before the tests, put back after them.
std::optional<std::wstring> g_savedServer;
// Records whether OleInitialize succeeded, so OleUninitialize is called only to match it.
bool g_ole = false;
HWND g_parent = nullptr;

class ControlTest : public ::testing::Test {
protected:
    // One host window for the suite: under Wine destroying a shown top-level window
    // takes about two seconds.
    static void SetUpTestSuite() {
        // Saves the server key's default value before any test registers, so TearDownTestSuite can
        // write back the earlier registration.
        g_savedServer = ReadText(kServerKey, nullptr);
        g_ole = SUCCEEDED(::OleInitialize(nullptr));
        g_parent = ::CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 420, 220,
                                     nullptr, nullptr, nullptr, nullptr);
    }
    // Unregisters through a fresh Server. If a path was saved, it writes that path back with the
    // Apartment threading model, and then drops the shared window and OLE.
    static void TearDownTestSuite() {
        {
            Server server;
            server.Call("DllUnregisterServer");
        }
        if (g_savedServer) {
            WriteText(kServerKey, nullptr, *g_savedServer);
            WriteText(kServerKey, L"ThreadingModel", L"Apartment");
        }
        if (g_parent) ::DestroyWindow(g_parent);
        g_parent = nullptr;
        if (g_ole) ::OleUninitialize();
    }

    // server_ loads the module when the fixture is built, before SetUp, so Loaded can be checked
    // here. Every test starts registered, with the two-frame movie written to its temporary file.
    void SetUp() override {
        ASSERT_TRUE(g_ole);
        ASSERT_TRUE(server_.Loaded());
        ASSERT_EQ(server_.Call("DllRegisterServer"), S_OK);
        parent_ = g_parent;
        ASSERT_TRUE(parent_);
        moving_ = TempPath(L"moving.swf");
        WriteFile(moving_, Moving());
    }
    void TearDown() override {
        ::DeleteFileW(moving_.c_str());
    }

    // Creates the control through ui::ActiveXSite as a child of the shared host window; with
    // `visible` false it starts hidden.
    std::unique_ptr<ui::ActiveXSite> Host(int w = 200, int h = 100, bool visible = true) {
        return std::make_unique<ui::ActiveXSite>(parent_, ctl::kClassId, Box(w, h), visible);
    }

    Server server_;
    HWND parent_ = nullptr;
    std::wstring moving_;
};

// ---- registration

TEST_F(ControlTest, RegistrationWritesItsKeyAndRemovesOnlyWhatItWrote) {
    // fresh: the whole class key goes again
    ASSERT_EQ(server_.Call("DllUnregisterServer"), S_OK);
    // Removing the class key first means registration starts from nothing, so unregistering must
    // take away everything it wrote.
    DeleteTree(kClassKey);
    ASSERT_EQ(server_.Call("DllRegisterServer"), S_OK);
    auto path = ReadText(kServerKey, nullptr);
    ASSERT_TRUE(path);
    EXPECT_TRUE(SamePathNoCase(*path, ServerPath())) << std::string(path->begin(), path->end());
    EXPECT_EQ(ReadText(kServerKey, L"ThreadingModel"), std::optional<std::wstring>(L"Apartment"));
    ASSERT_EQ(server_.Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(kServerKey));
    EXPECT_FALSE(KeyExists(kClassKey));

    // someone else's value and key under the class key stay
    WriteText(kClassKey, nullptr, L"kept name");
    // A subkey with a value that the server did not write; it must survive a register and
    // unregister cycle.
    WriteText((std::wstring(kClassKey) + L"\\Kept").c_str(), nullptr, L"kept");
    ASSERT_EQ(server_.Call("DllRegisterServer"), S_OK);
    ASSERT_EQ(server_.Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(kServerKey));
    EXPECT_EQ(ReadText(kClassKey, nullptr), std::optional<std::wstring>(L"kept name"));
    EXPECT_EQ(ReadText((std::wstring(kClassKey) + L"\\Kept").c_str(), nullptr), std::optional<std::wstring>(L"kept"));

    // a registration of another file is not ours to remove
    WriteText(kServerKey, nullptr, L"C:\\elsewhere\\other.ocx");
    // Unregistering still returns S_OK when the registered path names another file, and it leaves
    // that registration in place.
    ASSERT_EQ(server_.Call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(ReadText(kServerKey, nullptr), std::optional<std::wstring>(L"C:\\elsewhere\\other.ocx"));
    DeleteTree(kClassKey);
}

// ---- creation failures

TEST_F(ControlTest, CreationFailureRaisesTheOleErrorAndLeavesNothing) {
    // A file that exists but is no loadable module, so the server key points to something that
    // cannot load.
    const std::wstring notDll = TempPath(L"not_a_dll.ocx");
    WriteFile(notDll, {'n', 'o', 't', ' ', 'a', ' ', 'd', 'l', 'l'});
    struct Case {
        const char* what;
        std::optional<std::wstring> registered;  // nullopt: not registered at all
        HRESULT expected;                        // S_OK: any failure
    } cases[] = {
        {"class not registered", std::nullopt, REGDB_E_CLASSNOTREG},
        {"registered file missing", L"C:\\no\\such\\folder\\missing.ocx", S_OK},
        {"registered file not loadable", notDll, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the class key, so the first case meets exactly "class not
        // registered".
        DeleteTree(kClassKey);
        if (c.registered) {
            WriteText(kServerKey, nullptr, *c.registered);
            WriteText(kServerKey, L"ThreadingModel", L"Apartment");
        }
        try {
            // Construction must throw. ADD_FAILURE, unlike FAIL, lets the remaining cases run.
            ui::ActiveXSite site(parent_, ctl::kClassId, Box(200, 100));
            ADD_FAILURE() << "created";
        } catch (const ui::EOleSysError& e) {
            EXPECT_TRUE(FAILED(e.code()));
            if (c.expected != S_OK) {
                EXPECT_EQ(e.code(), c.expected);
            }
            EXPECT_STRNE(e.what(), "");
        }
        // A failed creation must leave no window under the host.
        EXPECT_EQ(ChildWindows(parent_), 0);
    }
    DeleteTree(kClassKey);
    ::DeleteFileW(notDll.c_str());
    // S_OK from DllCanUnloadNow means the module holds no live objects after the failed attempts.
    EXPECT_EQ(server_.Call("DllCanUnloadNow"), S_OK);
}

// ---- hosting

TEST_F(ControlTest, HostedControlLivesInAChildWindowAndGoesWithTheSite) {
    {
        // The site lives in an inner block, so the checks after the block see what its destruction
        // left.
        auto site = Host();
        HWND window = site->ControlWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(::GetParent(window), parent_);
        EXPECT_TRUE(::IsWindowVisible(window));
        RECT r{};
        ::GetWindowRect(window, &r);
        EXPECT_EQ(r.right - r.left, 200);
        EXPECT_EQ(r.bottom - r.top, 100);
        // Bounds are {left, top, right, bottom}: {10, 20, 110, 70} gives a 100 x 50 client area.
        site->SetBounds({10, 20, 110, 70});
        ::GetClientRect(window, &r);
        EXPECT_EQ(r.right, 100);
        EXPECT_EQ(r.bottom, 50);
        site->SetVisible(false);
        EXPECT_FALSE(::IsWindowVisible(window));
        // While a site holds the control the module reports S_FALSE; once the site is destroyed it
        // reports S_OK.
        EXPECT_EQ(server_.Call("DllCanUnloadNow"), S_FALSE);
    }
    EXPECT_EQ(ChildWindows(parent_), 0);
    EXPECT_EQ(server_.Call("DllCanUnloadNow"), S_OK);
}

TEST_F(ControlTest, MoviePlaysFromItsFirstFrameAndPaintsEachFrame) {
    auto site = Host();
    // Playing is switched off before the movie is set, so loading leaves the movie on its first
    // frame.
    site->SetProperty(site->IdOf(L"Playing"), false);
    // With ExactFit on a control the size of the stage, the square covers x 0..100, which puts
    // (50, 50) on green and (150, 50) on the background.
    site->SetProperty(ctl::dispid::Scale, L"ExactFit");
    site->SetProperty(ctl::dispid::Movie, moving_);
    EXPECT_FALSE(site->Call(L"IsPlaying").AsBool());
    EXPECT_EQ(site->Call(L"TotalFrames").AsInt(), 2);

    Picture first(200, 100);
    site->PaintTo(first.Dc(), 0, 0);
    EXPECT_TRUE(first.Is(50, 50, kGreen)) << std::hex << first.At(50, 50);
    EXPECT_TRUE(first.Is(150, 50, kBackground)) << std::hex << first.At(150, 50);

    site->Call(L"Play");
    EXPECT_TRUE(site->Call(L"IsPlaying").AsBool());
    Picture later(200, 100);
    // Painting is repeated inside the pump because the movie only moves on while messages are
    // dispatched.
    EXPECT_TRUE(PumpUntil([&] {
        site->PaintTo(later.Dc(), 0, 0);
        return later.Is(150, 50, kGreen) && later.Is(50, 50, kBackground);
    })) << "the second frame never showed";

    site->Call(L"Stop");
    EXPECT_FALSE(site->Call(L"IsPlaying").AsBool());
    EXPECT_FALSE(site->GetProperty(site->IdOf(L"Playing")).AsBool());
}

// What the control's window shows on screen, read back from the window itself.
void ReadWindow(HWND window, const Picture& into, int w, int h) {
    // Copies what the window itself shows through its own DC into the picture's bitmap.
    HDC dc = ::GetDC(window);
    ASSERT_TRUE(dc);
    ::BitBlt(into.Dc(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
    ::ReleaseDC(window, dc);
}

TEST_F(ControlTest, WindowShowsEachFrameAsTheMoviePlays) {
    auto site = Host();
    site->SetProperty(site->IdOf(L"Playing"), false);
    site->SetProperty(ctl::dispid::Scale, L"ExactFit");
    site->SetProperty(ctl::dispid::Movie, moving_);
    HWND window = site->ControlWindow();
    ASSERT_TRUE(window);
    Picture shown(200, 100);
    // Even the first frame needs the pump, because the window only shows it after its paint
    // messages are handled.
    EXPECT_TRUE(PumpUntil([&] {
        ReadWindow(window, shown, 200, 100);
        return shown.Is(50, 50, kGreen) && shown.Is(150, 50, kBackground);
    })) << "the first frame never reached the window: " << std::hex << shown.At(50, 50);

    // the square goes right and back left: both pictures reach the window in turn
    site->Call(L"Play");
    EXPECT_TRUE(PumpUntil([&] {
        ReadWindow(window, shown, 200, 100);
        return shown.Is(150, 50, kGreen) && shown.Is(50, 50, kBackground);
    })) << "the second frame never reached the window";
    // Loop is on by default, so after frame 2 the movie comes back to frame 1 on the window.
    EXPECT_TRUE(PumpUntil([&] {
        ReadWindow(window, shown, 200, 100);
        return shown.Is(50, 50, kGreen) && shown.Is(150, 50, kBackground);
    })) << "the movie never came back to its first frame on the window";
    site->Call(L"Stop");
}

TEST_F(ControlTest, PlayingOnStartsTheMovieAtOnce) {
    auto site = Host();
    site->SetProperty(ctl::dispid::Movie, moving_);
    EXPECT_TRUE(site->Call(L"IsPlaying").AsBool());
    // CurrentFrame counts from 0, so 1 is the second frame, reached only when playback started
    // without a Play call.
    EXPECT_TRUE(PumpUntil([&] { return site->Call(L"CurrentFrame").AsInt() == 1; }));
}

// With Loop off, the movie halts on its last frame, index 1 of 2, and Playing reads false. Play
// then starts it over from frame 0.
TEST_F(ControlTest, WithoutLoopTheMovieStopsItselfAndPlayResumesIt) {
    auto site = Host();
    site->SetProperty(site->IdOf(L"Loop"), false);
    site->SetProperty(ctl::dispid::Movie, moving_);
    ASSERT_TRUE(PumpUntil([&] { return !site->Call(L"IsPlaying").AsBool(); })) << "never stopped";
    EXPECT_EQ(site->Call(L"CurrentFrame").AsInt(), 1);
    EXPECT_FALSE(site->GetProperty(site->IdOf(L"Playing")).AsBool());
    site->Call(L"Play");
    EXPECT_TRUE(site->Call(L"IsPlaying").AsBool());
    EXPECT_TRUE(PumpUntil([&] { return site->Call(L"CurrentFrame").AsInt() == 0; })) << "did not start over";
}

TEST_F(ControlTest, ScalePutsChangeThePicture) {
    struct Case {
        const wchar_t* scale;
        int greenX, backgroundX;
    } cases[] = {
        {L"ShowAll", 150, 50},   // 200 x 100 centred in 400 x 100: square at 100..200
        {L"exactfit", 50, 300},  // stretched twice as wide: square at 0..200
        {L"NoScale", 150, 50},   // stage centred at its own size
    };
    // The control is 400 x 100 around a 200 x 100 stage. "exactfit" in lower case must still be
    // recognised as ExactFit, which puts x = 300 right of the stretched square, on the background.
    auto site = Host(400, 100);
    site->SetProperty(site->IdOf(L"Playing"), false);
    site->SetProperty(ctl::dispid::Movie, moving_);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scale, c.scale + wcslen(c.scale)));
        site->SetProperty(ctl::dispid::Scale, c.scale);
        Picture p(400, 100);
        site->PaintTo(p.Dc(), 0, 0);
        EXPECT_TRUE(p.Is(c.greenX, 50, kGreen)) << std::hex << p.At(c.greenX, 50);
        EXPECT_TRUE(p.Is(c.backgroundX, 50, kBackground)) << std::hex << p.At(c.backgroundX, 50);
    }
}

// A hidden control still paints through PaintTo. At offset (100, 50) the square covers x 100..200,
// so (150, 100) is green and (250, 100) is background.
TEST_F(ControlTest, PaintToWorksWhileHiddenAndAtAnOffset) {
    auto site = Host(200, 100, false);
    ASSERT_FALSE(::IsWindowVisible(site->ControlWindow()));
    site->SetProperty(site->IdOf(L"Playing"), false);
    site->SetProperty(ctl::dispid::Scale, L"ExactFit");
    site->SetProperty(ctl::dispid::Movie, moving_);
    Picture p(300, 150);
    site->PaintTo(p.Dc(), 100, 50);
    EXPECT_TRUE(p.Is(150, 100, kGreen));
    EXPECT_TRUE(p.Is(250, 100, kBackground));
    // (50, 25) lies outside the control's box at that offset, so it must keep the magenta start
    // colour.
    EXPECT_EQ(p.At(50, 25), 0x00FF00FFu) << "painted outside its bounds";
}

TEST_F(ControlTest, UnreadableMovieLeavesTheControlEmpty) {
    const std::wstring garbage = TempPath(L"garbage.swf");
    WriteFile(garbage, {'F', 'W', 'S', 6, 200, 0, 0, 0, 1, 2, 3});
    const std::wstring missing = TempPath(L"missing.swf");
    // A missing file, a few bytes that are no whole movie, a directory, and an http URL, for which
    // MoviePath gives an empty path.
    const std::wstring cases[] = {missing, garbage, ExeDir(), L"http://example.org/movie.swf"};
    auto site = Host();
    for (const std::wstring& movie : cases) {
        SCOPED_TRACE(std::string(movie.begin(), movie.end()));
        // The good movie is loaded first each time, so the bad one has to replace it and clear the
        // control, not just fail to load.
        site->SetProperty(ctl::dispid::Movie, moving_);
        EXPECT_NO_THROW(site->SetProperty(ctl::dispid::Movie, movie));
        EXPECT_FALSE(site->Call(L"IsPlaying").AsBool());
        // The Movie property keeps the text exactly as it was set, even when nothing could be
        // loaded from it.
        EXPECT_EQ(site->GetProperty(ctl::dispid::Movie).AsText(), movie);
        Picture p(200, 100);
        site->PaintTo(p.Dc(), 0, 0);
        EXPECT_TRUE(p.Is(10, 10, kEmpty) && p.Is(190, 90, kEmpty)) << std::hex << p.At(10, 10);
    }
    ::DeleteFileW(garbage.c_str());
}

// The file name holds a space, so its URL carries %20, and the control must decode it back to the
// path.
TEST_F(ControlTest, LoadMovieReplacesTheMovieFromAFileUrl) {
    const std::wstring plain = TempPath(L"plain movie.swf");
    WriteFile(plain, Plain(kBlue));
    std::wstring url = L"file:///" + plain;
    for (auto& ch : url)
        if (ch == L'\\') ch = L'/';
    std::wstring encoded;
    for (wchar_t ch : url) encoded += ch == L' ' ? std::wstring(L"%20") : std::wstring(1, ch);

    auto site = Host();
    site->SetProperty(ctl::dispid::Movie, moving_);
    site->Call(L"LoadMovie", {0, encoded});
    // After LoadMovie, the Movie property holds the URL as given, still encoded.
    EXPECT_EQ(site->GetProperty(ctl::dispid::Movie).AsText(), encoded);
    EXPECT_EQ(site->Call(L"TotalFrames").AsInt(), 1);
    Picture p(200, 100);
    site->PaintTo(p.Dc(), 0, 0);
    EXPECT_TRUE(p.Is(50, 50, kBlue)) << std::hex << p.At(50, 50);
    ::DeleteFileW(plain.c_str());
}

// Each property is set and read back, and both type and text must match. Rows with fixedId 0 check
// only that the name resolves to some id.
TEST_F(ControlTest, SettingsByNameAndById) {
    auto site = Host();
    struct Case {
        const wchar_t* name;
        DISPID fixedId;  // 0: any id the control picks
        ui::Variant value;
    };
    const Case cases[] = {
        {L"Movie", ctl::dispid::Movie, L""},
        {L"Scale", ctl::dispid::Scale, L"NoBorder"},
        {L"Menu", ctl::dispid::Menu, false},
        {L"Playing", 0, false},
        {L"Loop", 0, false},
        {L"Quality", 0, L"Low"},
        {L"WMode", 0, L"Opaque"},
        {L"BGColor", 0, L"#102030"},
        {L"SAlign", 0, L"TL"},
        {L"Base", 0, L"C:\\movies"},
        {L"AllowScriptAccess", 0, L"always"},
        {L"AllowNetworking", 0, L"internal"},
        {L"AllowFullScreen", 0, L"true"},
        {L"DeviceFont", 0, true},
        {L"EmbedMovie", 0, true},
        {L"SeamlessTabbing", 0, false},
        {L"Profile", 0, true},
        {L"ProfilePort", 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        // IdOf ignores case, as the later lookups of "loop" and "WMODE" rely on.
        DISPID id = site->IdOf(c.name);
        if (c.fixedId) {
            EXPECT_EQ(id, c.fixedId);
        }
        site->SetProperty(id, c.value);
        ui::Variant back = site->GetProperty(id);
        EXPECT_EQ(back.Type(), c.value.Type());
        EXPECT_EQ(back.AsText(), c.value.AsText());
    }
    // layout defaults a host relies on without putting them
    auto fresh = Host();
    // Fresh controls start with the menu on, Loop on and WMode "Window".
    EXPECT_TRUE(fresh->GetProperty(ctl::dispid::Menu).AsBool());
    EXPECT_TRUE(fresh->GetProperty(fresh->IdOf(L"loop")).AsBool());
    EXPECT_EQ(fresh->GetProperty(fresh->IdOf(L"WMODE")).AsText(), L"Window");
}

TEST_F(ControlTest, RefusedCallsRaiseTheOleError) {
    auto site = Host();
    // Turns an EOleSysError raised by `call` into its HRESULT, and gives S_OK when nothing is
    // thrown.
    auto codeOf = [](auto&& call) -> HRESULT {
        try {
            call();
        } catch (const ui::EOleSysError& e) {
            return e.code();
        }
        return S_OK;
    };
    EXPECT_EQ(codeOf([&] { site->IdOf(L"NoSuchMember"); }), DISP_E_UNKNOWNNAME);
    // An id the control does not know, a string for the numeric ProfilePort, and wrong argument
    // counts must each come back as their own DISP_E code.
    EXPECT_EQ(codeOf([&] { site->SetProperty(4711, true); }), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(codeOf([&] { site->SetProperty(site->IdOf(L"ProfilePort"), L"not a number"); }), DISP_E_TYPEMISMATCH);
    // LoadMovie with one argument and Play with one argument are both refused for their argument
    // count.
    EXPECT_EQ(codeOf([&] { site->Call(L"LoadMovie", {0}); }), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(codeOf([&] { site->Call(L"Play", {1}); }), DISP_E_BADPARAMCOUNT);
}

TEST_F(ControlTest, FsCommandArrivesFromTheMessageLoop) {
    auto site = Host();
    site->SetProperty(ctl::dispid::Movie, moving_);
    struct Seen {
        DISPID id;
        std::wstring command, args;
        // The thread id proves that the event arrives on the test's own thread.
        DWORD thread;
    };
    std::vector<Seen> seen;
    site->Advise(ctl::kEventsId, [&](DISPID id, const std::vector<ui::Variant>& args) {
        ASSERT_EQ(args.size(), 2u);
        seen.push_back({id, args[0].AsText(), args[1].AsText(), ::GetCurrentThreadId()});
    });
    // RegisterWindowMessageW gives the same id for the same name in every module of the process,
    // so this message reaches the control's window procedure, which answers with an FSCommand of
    // "quit".
    const UINT hook = ::RegisterWindowMessageW(ctl::kTestFsCommandMessage);
    // the movie's command is queued and posted, never fired inside the call that caused it
    ::SendMessageW(site->ControlWindow(), hook, 0, 0);
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    // A further 100 ms of pumping catches a second, duplicate delivery.
    PumpUntil([] { return false; }, 100);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, ctl::dispid::FSCommand);
    EXPECT_EQ(seen[0].command, L"quit");
    EXPECT_EQ(seen[0].args, L"");
    EXPECT_EQ(seen[0].thread, ::GetCurrentThreadId());
}

// Hosts must not do this, but a control that crashes when one does would take the
// saver with it.
TEST_F(ControlTest, SiteDestroyedInsideItsOwnEventLeavesNothingBehind) {
    auto site = Host();
    bool fired = false;
    site->Advise(ctl::kEventsId, [&](DISPID, const std::vector<ui::Variant>&) {
        fired = true;
        // Resetting the unique_ptr destroys the site while its own event is being delivered;
        // `site` must not be used after this.
        site.reset();
    });
    ::PostMessageW(site->ControlWindow(), ::RegisterWindowMessageW(ctl::kTestFsCommandMessage), 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return fired; }));
    // A short extra pump lets any teardown still queued in the message loop run before the checks.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(ChildWindows(parent_), 0);
    EXPECT_EQ(server_.Call("DllCanUnloadNow"), S_OK);
}

TEST_F(ControlTest, EventHandlerErrorsGoToTheHostsErrorHandler) {
    auto site = Host();
    std::string reported;
    // The handler gets the error as an exception_ptr, so it rethrows it to read the message.
    site->SetErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported = x.what();
        }
    });
    site->Advise(ctl::kEventsId, [](DISPID, const std::vector<ui::Variant>&) { throw std::runtime_error("handler failed"); });
    ::PostMessageW(site->ControlWindow(), ::RegisterWindowMessageW(ctl::kTestFsCommandMessage), 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, "handler failed");
    // the control is still fine
    EXPECT_NO_THROW(site->Call(L"IsPlaying"));
}

// ---- pieces

TEST(ControlMenu, MenuOffLeavesOnlyTheEntryAboutThePlayer) {
    // Each case lists the expected entry ids in order for the menu's three flags.
    struct Case {
        bool full, playing, loop;
        std::vector<UINT> ids;  // 0: separator
    } cases[] = {
        {false, true, true, {ctl::kMenuAbout}},
        {true, true, false, {ctl::kMenuPlay, ctl::kMenuLoop, 0, ctl::kMenuAbout}},
        {true, false, true, {ctl::kMenuPlay, ctl::kMenuLoop, 0, ctl::kMenuAbout}},
    };
    for (const Case& c : cases) {
        // With `full` false, only the About entry is built, whatever the playing and loop flags
        // say.
        HMENU menu = ctl::BuildContextMenu(c.full, c.playing, c.loop);
        ASSERT_TRUE(menu);
        ASSERT_EQ(::GetMenuItemCount(menu), static_cast<int>(c.ids.size()));
        for (int i = 0; i < static_cast<int>(c.ids.size()); ++i) {
            UINT id = ::GetMenuItemID(menu, i);
            // A separator row compares 0 with 0, so only the position of a separator is checked
            // and not its id; every other row must match its id.
            EXPECT_EQ(c.ids[static_cast<std::size_t>(i)] ? id : 0u, c.ids[static_cast<std::size_t>(i)]);
        }
        if (c.full) {
            // In the full menu, the Play and Loop entries carry a check mark exactly when playing
            // or loop is set.
            EXPECT_EQ((::GetMenuState(menu, ctl::kMenuPlay, MF_BYCOMMAND) & MF_CHECKED) != 0, c.playing);
            EXPECT_EQ((::GetMenuState(menu, ctl::kMenuLoop, MF_BYCOMMAND) & MF_CHECKED) != 0, c.loop);
        }
        ::DestroyMenu(menu);
    }
}

// A plain path passes through. A file URL with two or three slashes and any case of scheme becomes
// a path, and a host form becomes a UNC path. Percent escapes are decoded, multi-byte ones
// included. A relative name joins Base, which may be a folder or a file URL, and an http URL or
// empty text gives "".
TEST(ControlMoviePath, FileUrlsAndPaths) {
    struct Case {
        const wchar_t* url;
        const wchar_t* base;
        const wchar_t* path;
    } cases[] = {
        {L"C:\\movies\\a.swf", L"", L"C:\\movies\\a.swf"},
        {L"file:///C:/movies/a%20b.swf", L"", L"C:\\movies\\a b.swf"},
        {L"FILE://C:/x.swf", L"", L"C:\\x.swf"},
        {L"file://server/share/x.swf", L"", L"\\\\server\\share\\x.swf"},
        {L"file:///C:/%C4%8Dau.swf", L"", L"C:\\\u010Dau.swf"},
        {L"a.swf", L"C:\\movies", L"C:\\movies\\a.swf"},
        {L"a.swf", L"file:///C:/movies/", L"C:\\movies\\a.swf"},
        {L"http://example.org/a.swf", L"", L""},
        {L"", L"", L""},
    };
    // The message shows the URL narrowed to one byte per character.
    for (const Case& c : cases) EXPECT_EQ(ctl::MoviePath(c.url, c.base), c.path) << std::string(c.url, c.url + wcslen(c.url));
}

// A press on the control reaches the movie's button, whose action answers by FSCommand.
TEST_F(ControlTest, ButtonPressReachesTheMovieAndItsCommandComesBack) {
    // A button the size of the whole stage, so a press anywhere on the 200 x 100 control hits it.
    swfgen::MovieWriter movie(6, {0, 4000, 0, 2000}, 20.0f);
    movie.Background(kBackground);
    swfgen::ShapeBuilder square(1);
    square.Rectangle(0, 0, 4000, 2000, square.SolidFill(kGreen));
    movie.Shape(1, square);
    swfgen::BitWriter act;
    act.u8(0x83);
    const std::string url = "FSCommand:pressed";
    // The length field is url.size() + 2, covering the url string and the empty string written
    // after it.
    act.u16(static_cast<std::uint32_t>(url.size() + 2));
    act.str(url);
    act.str("");
    act.u8(0);
    movie.Tag(swf::tag::DefineButton2, swfgen::DefineButton2Body(2, {{0x0F, 1, 1, swf::Matrix{}}}, {{0x0004, 0, act.data()}}));
    swfgen::Place place;
    place.character = 2;
    place.matrix = swfgen::Translate(0, 0);
    movie.Place(place);
    movie.ShowFrame();
    const std::wstring path = TempPath(L"button.swf");
    WriteFile(path, movie.Finish(false));
    auto site = Host();
    site->SetProperty(ctl::dispid::Movie, path);
    std::vector<std::wstring> seen;
    // Only the first argument of each event is kept, and it must be the command name.
    site->Advise(ctl::kEventsId, [&](DISPID, const std::vector<ui::Variant>& args) { seen.push_back(args[0].AsText()); });
    ::SendMessageW(site->ControlWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
    ::SendMessageW(site->ControlWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    // Moving the mouse to (50, 50) and then pressing there, inside the button, must bring back
    // "pressed" as the command, without its "FSCommand:" prefix.
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], L"pressed");
    ::DeleteFileW(path.c_str());
}

}  // namespace
