// The saver window and its mirror on the second monitor.
#pragma once

#include "engine/mirror_window.h"
#include "ui/form.h"
#include "ui/handles.h"
#include "ui/shockwave_flash.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The text of a hidden switch edit, read without allocating: only its first two
// characters, which is enough for rules that compare it with one-character texts.
class SwitchText {
public:
    SwitchText() noexcept = default;
    explicit SwitchText(const ui::Control& edit) noexcept;
    operator std::string_view() const noexcept { return {text_, length_}; }

private:
    char text_[3] = {};
    std::size_t length_ = 0;
};

// The saver's full-screen window: it lowers the display mode for the run, hides and
// parks the cursor, plays the movie, and ends on the rules of its three switches.
class Tsetric : public ui::Form {
public:
    Tsetric();

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void FormClose(ui::CloseAction& action);
    void FormDestroy();
    void cmdRozlisClick();
    void tmrStopctrlTimer();
    // The mirror's copy of the movie, every 10 ms from the first activation on.
    void tmrVykreslovacTimer();

    // The exit rules.
    void FormKeyDown(WORD& key, unsigned shift);
    void Button1KeyDown(WORD& key, unsigned shift);
    bool DialogKeyMessage(WORD key, unsigned shift);
    void FormMouseDown(ui::MouseButton button, unsigned shift, int x, int y);
    void FormMouseMove(unsigned shift, int x, int y);
    void tmrTimer();
    void Button2prycMouseDown(ui::MouseButton button, unsigned shift, int x, int y);
    void Button1Click();
    void swfFlashFSCommand(const std::string& command, const std::string& args);

    // Asks for the close once, by the rules of one event; nothing while the close
    // query runs. With restoreCursor the cursor goes back where it was first.
    void AskClose(bool restoreCursor);
    // The same, run from the message loop: for the hook and the movie's event,
    // which must not run the close (and a prompt) inside themselves.
    void AskCloseLater(bool restoreCursor) noexcept;

    ui::TShockwaveFlash& swfFlash;
    ui::Button& Button1;
    ui::Button& Button2pryc;
    ui::Button& cmdRozlis;
    ui::Edit& txtExitOnMouse;
    ui::Edit& txtExitOnKeyb;
    ui::Edit& txtExitOnFScmd;
    // Copies of the three switch edits, taken whenever they are set: the rules read
    // them on every poll, key and movie event, and a window text is a message away.
    SwitchText exitOnMouse_, exitOnKeyb_, exitOnFScmd_;
    void SetSwitch(ui::Edit& edit, SwitchText& copy, const std::string& text);
    ui::CheckBox& CheckBox1;
    ui::Timer& tmrOutside;
    ui::Timer& tmrStopctrl;
    ui::Timer& tmrVykreslovac;

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool closeLaterPending_ = false;
};

extern Tsetric* setric;

// The saver window's unit state; 0, empty or false at the start of the process.
extern std::int32_t OriginalScreenWidth, OriginalScreenHeight, OriginalDisplayFrequency;
extern std::int32_t TargetWidth, TargetHeight;
extern std::string ChangeModeFlag;
extern std::int32_t SavedCursorX, SavedCursorY;
// Whether the cursor was parked; only then is it put back at the saved point.
extern bool CursorParked;
extern std::int32_t MouseReferenceX, MouseReferenceY;
extern ui::HookHandle KeyboardHook;
extern bool FirstMouseMove;
extern std::int32_t FirstMouseX, FirstMouseY;
// True while the close query runs (later: while the password prompt is open).
extern bool CloseQueryRunning;

// Puts the cursor back where it was before the saver parked it.
void RestoreCursor() noexcept;

// A change of the primary display's mode for this run (not stored); a refused mode
// changes nothing.
void SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t frequency) noexcept;
// The current refresh rate in hertz; 0 when the query fails.
std::int32_t GetDisplayFrequency() noexcept;

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept;


}  // namespace engine
