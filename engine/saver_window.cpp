#include "engine/saver_window.h"

#include "base/text.h"
#include "engine/forms/saver.h"
#include "engine/password_prompt.h"
#include "engine/password_store.h"
#include "engine/saver_rules.h"
#include "engine/side_files.h"
#include "ui/application.h"
#include "ui/screen.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace engine {

Tsetric* setric = nullptr;

std::int32_t OriginalScreenWidth = 0, OriginalScreenHeight = 0, OriginalDisplayFrequency = 0;
std::int32_t TargetWidth = 0, TargetHeight = 0;
std::string ChangeModeFlag;
std::int32_t SavedCursorX = 0, SavedCursorY = 0;
bool CursorParked = false;
std::int32_t MouseReferenceX = 0, MouseReferenceY = 0;
ui::HookHandle KeyboardHook;
bool FirstMouseMove = false;
std::int32_t FirstMouseX = 0, FirstMouseY = 0;
bool CloseQueryRunning = false;

namespace {

// Not in current headers: the old fast task-switch switch.
constexpr UINT kSetFastTaskSwitch = 36;
constexpr UINT kSetScreenSaverRunning = 97;
// Posted to the saver window: run a close asked for where it may not run.
constexpr UINT kCloseLater = WM_APP + 1;

static_assert(sizeof(DEVMODEA) == 156, "the display-settings record of the system");

void SetSaverParameters(UINT on) noexcept {
    int scratch = 0;
    ::SystemParametersInfoA(kSetFastTaskSwitch, on, &scratch, 0);
    ::SystemParametersInfoA(kSetScreenSaverRunning, on, &scratch, 0);
}

DEVMODEA EmptyDisplayRecord() noexcept {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = static_cast<WORD>(sizeof mode);
    mode.dmDriverExtra = 0;
    return mode;
}

}  // namespace

void SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t frequency) noexcept {
    // Windows does nothing for the mode already in use, but some drivers set it up again:
    // the screen blanks and the cursor is pushed onto another monitor behind our back.
    DEVMODEA current = EmptyDisplayRecord();
    if (::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current) &&
        current.dmPelsWidth == static_cast<DWORD>(width) && current.dmPelsHeight == static_cast<DWORD>(height) &&
        current.dmDisplayFrequency == static_cast<DWORD>(frequency))
        return;
    DEVMODEA mode = EmptyDisplayRecord();
    // The first mode of the driver's list, as a base record for the request.
    ::EnumDisplaySettingsA(nullptr, 0, &mode);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmDisplayFrequency = static_cast<DWORD>(frequency);
    ::ChangeDisplaySettingsA(&mode, 0);
}

std::int32_t GetDisplayFrequency() noexcept {
    DEVMODEA mode = EmptyDisplayRecord();
    if (!::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
    return static_cast<std::int32_t>(mode.dmDisplayFrequency);
}

namespace {

void PlaceCursorAfterModeChange(std::int32_t x, std::int32_t y) noexcept {
    // A mode change can push the pointer to another monitor while the system still
    // records the old spot, and a move to the recorded spot is then skipped: stepping
    // through a neighbouring pixel makes the move real.
    ::SetCursorPos(x > 0 ? x - 1 : x + 1, y);
    ::SetCursorPos(x, y);
}

}  // namespace

void RestoreCursor() noexcept {
    // A cursor that was never parked stays where the user left it.
    if (CursorParked) ::SetCursorPos(SavedCursorX, SavedCursorY);
}

SwitchText::SwitchText(const ui::Control& edit) noexcept {
    if (HWND h = edit.Handle()) {
        int n = ::GetWindowTextA(h, text_, sizeof text_);
        length_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return;
    }
    try {
        std::string text = edit.Caption();
        length_ = std::min(text.size(), sizeof text_ - 1);
        std::memcpy(text_, text.data(), length_);
    } catch (...) {
        length_ = 0;
    }
}

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    const bool keyUp = (static_cast<std::uint32_t>(lParam) & 0x80000000u) != 0;
    if (code != HC_ACTION || keyUp || !setric || CloseQueryRunning)
        return ::CallNextHookEx(KeyboardHook.Get(), code, wParam, lParam);
    if (!HookKeyEnds(static_cast<unsigned>(wParam), setric->exitOnKeyb_))
        return ::CallNextHookEx(KeyboardHook.Get(), code, wParam, lParam);
    setric->AskCloseLater(true);
    return 1;  // the key that ends the saver reaches no window
}

Tsetric::Tsetric()
    : Form(forms::kSetric),
      swfFlash(Find<ui::TShockwaveFlash>("swfFlash")),
      Button1(Find<ui::Button>("Button1")),
      Button2pryc(Find<ui::Button>("Button2pryc")),
      cmdRozlis(Find<ui::Button>("cmdRozlis")),
      txtExitOnMouse(Find<ui::Edit>("txtExitOnMouse")),
      txtExitOnKeyb(Find<ui::Edit>("txtExitOnKeyb")),
      txtExitOnFScmd(Find<ui::Edit>("txtExitOnFScmd")),
      CheckBox1(Find<ui::CheckBox>("CheckBox1")),
      tmrOutside(Find<ui::Timer>("tmrOutside")),
      tmrStopctrl(Find<ui::Timer>("tmrStopctrl")),
      tmrVykreslovac(Find<ui::Timer>("tmrVykreslovac")) {
    exitOnMouse_ = SwitchText(txtExitOnMouse);
    exitOnKeyb_ = SwitchText(txtExitOnKeyb);
    exitOnFScmd_ = SwitchText(txtExitOnFScmd);
    setric = this;
    OnCreate = [this] { FormCreate(); };
    OnActivate = [this] { FormActivate(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](ui::CloseAction& action) { FormClose(action); };
    OnDestroy = [this] { FormDestroy(); };
    OnKeyDown = [this](WORD& key, unsigned shift) { FormKeyDown(key, shift); };
    OnMouseDown = [this](ui::MouseButton b, unsigned s, int x, int y) { FormMouseDown(b, s, x, y); };
    OnMouseMove = [this](unsigned s, int x, int y) { FormMouseMove(s, x, y); };
    OnDialogKey = [this](WORD key, unsigned shift) { return DialogKeyMessage(key, shift); };
    swfFlash.OnFSCommand = [this](const std::string& command, const std::string& args) {
        swfFlashFSCommand(command, args);
    };
    Button1.OnClick = [this] { Button1Click(); };
    Button1.OnKeyDown = [this](WORD& key, unsigned shift) { Button1KeyDown(key, shift); };
    for (ui::Control* c : {static_cast<ui::Control*>(&Button2pryc), static_cast<ui::Control*>(&CheckBox1)}) {
        c->OnKeyDown = [this](WORD& key, unsigned shift) { Button1KeyDown(key, shift); };
        c->OnMouseDown = [this](ui::MouseButton b, unsigned s, int x, int y) { Button2prycMouseDown(b, s, x, y); };
    }
    cmdRozlis.OnClick = [this] { cmdRozlisClick(); };
    tmrOutside.OnTimer = [this] { tmrTimer(); };
    tmrStopctrl.OnTimer = [this] { tmrStopctrlTimer(); };
    tmrVykreslovac.OnTimer = [this] { tmrVykreslovacTimer(); };
}

void Tsetric::SetSwitch(ui::Edit& edit, SwitchText& copy, const std::string& text) {
    edit.SetText(text);
    copy = SwitchText(edit);
}

void Tsetric::FormCreate() {
    OriginalScreenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    OriginalScreenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    OriginalDisplayFrequency = GetDisplayFrequency();
    SetSaverParameters(1);
    KeyboardHook.Reset(::SetWindowsHookExA(WH_KEYBOARD, &KeyboardHookProc, ::GetModuleHandleA(nullptr),
                                           ::GetCurrentThreadId()));
    SetCaption(ui::ProgramFileName());

    const std::string base = SideFileBase();
    if (!FileExists(base + ".c1")) {
        Close();
        return;
    }
    std::string scaleText;
    std::string keepPlayingFlag;
    // The switches are set as their lines come, so a bad size line further on leaves them set.
    ReadSaverTextFile([&](int index, const std::string& line) {
        switch (index) {
            case 11: scaleText = line; break;
            case 13: keepPlayingFlag = line; break;
            case 24: SetSwitch(txtExitOnMouse, exitOnMouse_, line); break;
            case 25: SetSwitch(txtExitOnKeyb, exitOnKeyb_, line); break;
            case 26: SetSwitch(txtExitOnFScmd, exitOnFScmd_, line); break;
            case 27: TargetWidth = base::StrToInt(line); break;
            case 28: TargetHeight = base::StrToInt(line); break;
            case 29: ChangeModeFlag = line; break;
            default: break;
        }
    });

    // Where the user left the cursor, read before a smaller mode can push it to the
    // screen's edge or onto another monitor.
    POINT userCursor{};
    ::GetCursorPos(&userCursor);
    if (WantsDisplayModeChange(OriginalScreenWidth, OriginalScreenHeight, TargetWidth, TargetHeight, ChangeModeFlag))
        SetDisplayMode(TargetWidth, TargetHeight, OriginalDisplayFrequency);

    if (ParksCursor(exitOnMouse_)) {
        ui::Screen::SetCursor(1, ::LoadCursorA(::GetModuleHandleA(nullptr), "GLIMMERFRAME"));
        swfFlash.Cursor = 1;
        CheckBox1.Cursor = 1;
        POINT p{};
        SavedCursorX = userCursor.x;
        SavedCursorY = userCursor.y;
        CursorParked = true;
        ::SetCursorPos(0, 0);
        ::GetCursorPos(&p);
        MouseReferenceX = p.x;
        MouseReferenceY = p.y;
    }

    if (keepPlayingFlag == "1") tmrStopctrl.SetEnabled(true);

    swfFlash.SetScale(scaleText);
    swfFlash.SetMovie(base + ".swf");
    swfFlash.SetMenu(false);
    swfFlash.SetWidth(ui::Screen::Width());
    swfFlash.SetHeight(ui::Screen::Height());
    swfFlash.Play();

    Button1.SetTop(ui::Screen::Height() + 100);
}

void Tsetric::FormActivate() {
    SetSaverParameters(1);
    FirstMouseMove = true;
    SetBounds(0, 0, ui::Screen::Width(), ui::Screen::Height());
    if (ui::Screen::MonitorCount() > 1 && setric2) {
        setric2->SetSourceSize(Width(), Height());
        MirrorSourceRect = {0, 0, Width(), Height()};
        tmrVykreslovac.SetEnabled(true);
    }
}

void Tsetric::tmrVykreslovacTimer() {
    if (setric2) MirrorTick(swfFlash, *setric2, MirrorSourceRect);
}

void Tsetric::tmrStopctrlTimer() {
    if (!swfFlash.IsPlaying()) swfFlash.Play();
}

namespace {

// The prompt that closed last. It is released from the message loop once its own
// pending messages are handled, so that the saver runs on (or ends) without waiting
// for the window's teardown.
ui::FormPtr<TfrmPass> ClosedPrompt;

void CALLBACK ReleaseClosedPrompt(HWND, UINT, UINT_PTR timer, DWORD) noexcept {
    ::KillTimer(nullptr, timer);
    ClosedPrompt.reset();
}

void ReleaseLater(ui::FormPtr<TfrmPass> prompt) noexcept {
    if (!prompt) return;
    ClosedPrompt = std::move(prompt);
    if (!::SetTimer(nullptr, 0, 0, &ReleaseClosedPrompt)) ClosedPrompt.reset();
}

}  // namespace

// With the lock on, the close goes on only when the prompt accepted the password;
// any other end of the prompt leaves the saver running as it was.
void Tsetric::FormCloseQuery(bool& canClose) {
    CloseQueryRunning = true;
    struct Done {
        ~Done() { CloseQueryRunning = false; }
    } done;
    tmrVykreslovac.SetEnabled(false);
    canClose = false;
    if (!ReadProtectionEnabled(PasswordIniPath())) {
        canClose = true;
        return;
    }
    tmrOutside.SetEnabled(false);
    Tag = kPasswordRefused;
    ui::FormPtr<TfrmPass> prompt;
    try {
        prompt = ui::App().MakeForm<TfrmPass>(*this);
        prompt->ApplyTextFile(false);
        prompt->ShowModal();
    } catch (const std::exception& error) {
        Tag = kPasswordRefused;
        ReleaseLater(std::move(prompt));
        ui::App().ShowException(error);
    }
    ReleaseLater(std::move(prompt));
    if (Tag == kPasswordAccepted) {
        canClose = true;
        return;
    }
    ::SetCursorPos(0, 0);
    POINT p{};
    ::GetCursorPos(&p);
    MouseReferenceX = p.x;
    MouseReferenceY = p.y;
    tmrOutside.SetEnabled(true);
    if (ui::Screen::MonitorCount() > 1) tmrVykreslovac.SetEnabled(true);
}

void Tsetric::FormClose(ui::CloseAction&) {
    tmrVykreslovac.SetEnabled(false);
    // A cursor that was never parked stays where it is, also when the mode request
    // below moves it.
    POINT here{};
    const bool keepHere = !CursorParked && ::GetCursorPos(&here);
    cmdRozlisClick();
    SetSaverParameters(0);
    ::ShowCursor(TRUE);
    if (keepHere)
        PlaceCursorAfterModeChange(here.x, here.y);
    else if (CursorParked)
        PlaceCursorAfterModeChange(SavedCursorX, SavedCursorY);
}

void Tsetric::FormDestroy() {
    KeyboardHook.Reset();
    RestoreCursor();
}

void Tsetric::cmdRozlisClick() { SetDisplayMode(OriginalScreenWidth, OriginalScreenHeight, OriginalDisplayFrequency); }

void Tsetric::AskClose(bool restoreCursor) {
    if (CloseQueryRunning) return;
    if (restoreCursor) RestoreCursor();
    Close();
}

void Tsetric::AskCloseLater(bool restoreCursor) noexcept {
    if (closeLaterPending_ || CloseQueryRunning) return;
    if (::PostMessageA(Handle(), kCloseLater, restoreCursor ? 1 : 0, 0)) closeLaterPending_ = true;
}

LRESULT Tsetric::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCloseLater) {
        closeLaterPending_ = false;
        AskClose(wParam != 0);
        return 0;
    }
    return Form::WndProc(message, wParam, lParam);
}

// Once a handler has asked for the close on a key, the key is used up (code 0), so
// the handlers after it do not ask again.
void Tsetric::FormKeyDown(WORD& key, unsigned) {
    if (!WindowKeyEnds(key, exitOnKeyb_)) return;
    key = 0;
    AskClose(true);
}

void Tsetric::Button1KeyDown(WORD& key, unsigned) {
    if (!WindowKeyEnds(key, exitOnKeyb_)) return;
    key = 0;
    AskClose(true);
}

// Tab, arrows, Enter and Esc never move the focus or press a button here; unless the
// close was asked for, they go on to the key handlers.
bool Tsetric::DialogKeyMessage(WORD key, unsigned shift) {
    if (exitOnKeyb_ == std::string_view("1")) {
        AskClose(true);
        return true;
    }
    FormKeyDown(key, shift);
    if (key) {
        ui::Control* focused = ui::Control::FromHandle(::GetFocus());
        if (focused && focused->Owner() == this && focused->OnKeyDown) focused->OnKeyDown(key, shift);
    }
    return true;
}

void Tsetric::FormMouseDown(ui::MouseButton, unsigned, int, int) { AskClose(false); }

void Tsetric::FormMouseMove(unsigned, int x, int y) {
    if (FirstMouseMove) {
        FirstMouseMove = false;
        FirstMouseX = x;
        FirstMouseY = y;
        return;
    }
    if (MoveIsFarEnough(x, y, FirstMouseX, FirstMouseY)) AskClose(false);
}

void Tsetric::tmrTimer() {
    if (!MouseRulesActive(exitOnMouse_)) return;
    POINT p{};
    ::GetCursorPos(&p);
    if (CursorLeftReference(p.x, p.y, MouseReferenceX, MouseReferenceY)) AskClose(true);
}

void Tsetric::Button2prycMouseDown(ui::MouseButton, unsigned, int, int) {
    if (MouseRulesActive(exitOnMouse_)) AskClose(true);
}

void Tsetric::Button1Click() { AskClose(true); }

void Tsetric::swfFlashFSCommand(const std::string& command, const std::string&) {
    if (FsCommandEnds(command, exitOnFScmd_)) AskCloseLater(false);
}

}  // namespace engine
