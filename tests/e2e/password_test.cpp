// The password lock as a user meets it: the change dialog of "/a" and its ".ini"
// file, and the prompt of a locked saver before it closes.
#include <gtest/gtest.h>

#include "driver.h"
#include "player_suite.h"

#include <memory>
#include <thread>

namespace e2e {
namespace {

constexpr Millis kStart = 8000ms;
constexpr Millis kEnd = 8000ms;
// kCalm is how long a process must stay alive to count as still running, and also how long the
// cursor must stay put in the final cursor check.
constexpr Millis kCalm = 700ms;
// SetUp puts the pointer here; the last locked-saver test checks that the cursor returns here
// after the run, away from the origin where the saver parks it.
constexpr POINT kUserSpot{600, 500};

// The stored form as older screensavers wrote it: byte i (from 1) is ~(byte + i).
std::string Stored(const std::string& password) {
    // For "abc" the bytes are 255-98=157, 255-100=155 and 255-102=153. A first byte of 0xFE gives
    // 255-((254+1)%256)=0, the zero byte the third refused attempt relies on.
    std::string out;
    for (std::size_t i = 0; i < password.size(); ++i)
        out += static_cast<char>(255 - ((static_cast<unsigned char>(password[i]) + i + 1) % 256));
    return out;
}

// Returns the first child from Children whose text matches exactly, or nullptr when none does;
// callers ASSERT or EXPECT on the result.
HWND ChildWithText(HWND parent, const std::string& text) {
    for (HWND c : Children(parent))
        if (TextOf(c) == text) return c;
    return nullptr;
}

// Class names compare without regard to case, so "Edit" also matches "EDIT". The order is that of
// Children, which the tests take as old, new, confirm.
std::vector<HWND> ChildrenOfClass(HWND parent, const std::string& cls) {
    std::vector<HWND> found;
    for (HWND c : Children(parent))
        if (_stricmp(ClassOf(c).c_str(), cls.c_str()) == 0) found.push_back(c);
    return found;
}

// True when the edit has ES_PASSWORD, which the tests require of every password field.
bool Masked(HWND edit) { return (GetWindowLongPtrA(edit, GWL_STYLE) & ES_PASSWORD) != 0; }

// WM_SETTEXT is sent directly, so the text lands without typing or focus; the string only has to
// live for the synchronous call.
void SetText(HWND w, const std::string& text) { SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }

void Type(const std::string& lowercase) {
    // Virtual-key codes for letters are the uppercase ASCII values, so 'a' (97) becomes
    // 97-97+65=65, the A key. Any other character is sent as its own code.
    for (char c : lowercase) PressKey(static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
}

// Holds a file open with no sharing, so that the program under test cannot open it.
class FileLock {
public:
    // Share mode 0 denies every other open while the handle is held. If the file is missing or
    // open elsewhere, CreateFileA returns INVALID_HANDLE_VALUE and Held is false.
    explicit FileLock(const std::string& path)
        : h_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return h_ != INVALID_HANDLE_VALUE; }
    // The handle is reset after closing, so a second call or the destructor closes nothing again.
    // Tests call this early to let the program read the file again.
    void Release() {
        if (Held()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

// Each test gets a complete saver folder whose .c1 text lines are replaced with labels the tests
// look for, so a dialog's labels show whether they came from that file.
class Password : public PlayerSuite {
protected:
    void SetUp() override {
        // A fatal ASSERT in SetUp skips the test body, so no test runs without an engine path.
        engine_ = ProgramPath("engine");
        ASSERT_FALSE(engine_.empty()) << "pass --engine=<path of saverbase.scr>";
        folder_.MakeComplete(engine_);
        auto lines = DefaultC1();
        lines[8] = "Lock it";
        lines[9] = "Say it:";
        lines[14] = "Old one:";
        lines[17] = "Old password is wrong";
        lines[18] = "New passwords differ";
        folder_.WriteLines(".c1", lines);
        // The mode is taken before any saver runs, so TearDown can put it back if a run changed
        // it.
        startMode_ = CurrentDisplayMode();
        MoveMouse(kUserSpot.x, kUserSpot.y);
    }

    void TearDown() override {
        // The process is released before the mode is compared, so the comparison sees the mode as
        // the saver's run left it.
        process_.reset();
        if (!(CurrentDisplayMode() == startMode_)) ChangeDisplayMode(startMode_);
    }

    // Replaces any earlier process, then waits up to kStart for a visible window of class cls. A
    // miss is a non-fatal failure that reports the process state and its windows, and returns
    // nullptr for the caller to ASSERT on.
    HWND Start(const std::string& arg, const std::string& cls) {
        process_ = std::make_unique<Process>(folder_.program(), std::vector<std::string>{arg});
        HWND w = WaitWindow({process_->pid(), cls, std::nullopt, true}, kStart);
        if (!w) ADD_FAILURE() << "no " << cls << "; running " << process_->Running() << ", windows "
                              << DescribeWindows(process_->pid());
        return w;
    }

    // The locked saver's prompt has class TfrmPass; both helpers allow 3 s for it to appear or to
    // be gone.
    HWND WaitPrompt() { return WaitWindow({process_->pid(), "TfrmPass", std::nullopt, true}, 3000ms); }
    bool PromptGone() {
        return WaitFor([&] { return FindWindows({process_->pid(), "TfrmPass", std::nullopt, true}).empty(); }, 3000ms);
    }
    // Only an exit within kEnd with code 0 counts. A timeout with no value, or any other code,
    // gives false.
    bool Ends() const { return process_->WaitExit(kEnd) == std::optional<DWORD>(0); }
    bool KeepsRunning() const {
        // Checking only after kCalm catches a process that ends shortly after the input, which an
        // immediate check would miss.
        std::this_thread::sleep_for(kCalm);
        return process_->Running();
    }
    // A box of the process: its text, then closed with Enter.
    std::optional<std::string> TakeMessageBox(const char* caption = "Stars") {
        // If no box appears within 3 s, nothing is pressed and nullopt is returned.
        std::optional<std::string> text;
        WaitFor([&] { return (text = MessageBoxText(process_->pid())).has_value(); }, 3000ms);
        if (!text) return text;
        // #32770 is the system dialog class used by message boxes; the first visible one is taken
        // as the box whose text was read.
        HWND box = FindWindows({process_->pid(), "#32770", std::nullopt, true}).front();
        // A null caption skips the check; the tests pass it where the .c1 file could not be read.
        if (caption) {
            EXPECT_EQ(TextOf(box), caption) << "the box's caption is the application title";
        }
        SetForegroundWindow(box);
        PressKey(VK_RETURN);
        // Waiting for the box to go keeps the next step from reading the same box again.
        WaitFor([&] { return !MessageBoxText(process_->pid()); }, 3000ms);
        return text;
    }

    std::string engine_;
    SaverFolder folder_;
    DisplayMode startMode_;
    std::unique_ptr<Process> process_;
};

TEST_F(Password, ChangeDialogChecksTheEntriesThenStoresBothKeysAndKeepsTheRest) {
    // The file carries a comment, an unrelated key and a second section, and a save must keep all
    // of them besides the two password keys.
    const std::string before = "; mine\r\n[ScreensaverSettings]\r\nrychlost=3\r\nEnableProtection=1\r\nProtectionString=" +
                               Stored("abc") + "\r\n[Other]\r\nkeep=yes\r\n";
    folder_.Write(".ini", before);
    HWND dialog = Start("/a", "Theslo");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog), "Stars password");
    HWND lock = ChildWithText(dialog, "Lock it");
    ASSERT_NE(lock, nullptr);
    // Checked because the file has EnableProtection=1.
    EXPECT_EQ(SendMessageA(lock, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_NE(ChildWithText(dialog, "Old one:"), nullptr);
    EXPECT_NE(ChildWithText(dialog, "Save"), nullptr);
    const auto edits = ChildrenOfClass(dialog, "Edit");
    // Exactly three edits, taken in Children order as old, new and confirm.
    ASSERT_EQ(edits.size(), 3u);
    for (HWND e : edits) EXPECT_TRUE(Masked(e)) << "a password edit shows its text";
    HWND oldEdit = edits[0], newEdit = edits[1], confirmEdit = edits[2];

    // Each refused attempt names the text its box must show. The process must stay, and the .ini
    // must stay byte-identical to before.
    struct Attempt {
        const char *old, *fresh, *confirm, *message;
    } const refused[] = {
        {"ABC", "xyz", "xyz", "Old password is wrong"},
        {"abc", "xyz", "xyz ", "New passwords differ"},
        // Its stored form would begin with a zero byte and could never be entered again.
        {"abc", "\xFE" "x", "\xFE" "x", "This password cannot be stored. Please choose another one."},
    };
    for (const auto& a : refused) {
        SCOPED_TRACE(::testing::Message() << "old '" << a.old << "' new '" << a.fresh << "' / '" << a.confirm << "'");
        SetText(oldEdit, a.old);
        SetText(newEdit, a.fresh);
        SetText(confirmEdit, a.confirm);
        SetForegroundWindow(dialog);
        // Enter is pressed with focus in an edit, not on a button, so the dialog's default-button
        // handling has to start the save.
        SetFocus(newEdit);
        PressKey(VK_RETURN);  // the default button
        // "ABC" fails because the stored form is of lowercase "abc". "xyz " with its trailing
        // space fails the confirm, and the 0xFE start would store a leading zero byte.
        EXPECT_EQ(TakeMessageBox(), std::optional<std::string>(a.message));
        EXPECT_TRUE(process_->Running());
        EXPECT_EQ(folder_.Read(".ini"), std::optional<std::string>(before)) << "a refused save wrote";
    }

    // Turning the lock off takes the right old password and stores the new one all the same.
    SendMessageA(lock, BM_CLICK, 0, 0);
    SetText(oldEdit, "abc");
    SetText(newEdit, "xyz");
    SetText(confirmEdit, "xyz");
    SetForegroundWindow(dialog);
    PressKey(VK_RETURN);
    // ASSERT, so no file checks run against a process that never saved; the message carries any
    // box still open.
    ASSERT_TRUE(Ends()) << "a good save did not end the process; box: " << MessageBoxText(process_->pid()).value_or("");
    const std::string after = folder_.Read(".ini").value_or("");
    // Both keys are rewritten: protection is off, yet the stored form of xyz is present.
    EXPECT_NE(after.find("EnableProtection=0\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("ProtectionString=" + Stored("xyz") + "\r\n"), std::string::npos) << after;
    // Every line outside the two keys must survive, including the other section.
    for (const char* kept : {"; mine", "rychlost=3", "[Other]", "keep=yes"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept << " lost:\n" << after;
}

TEST_F(Password, ChangeDialogWithoutIniStartsUnlockedAndCancelEscOrCloseWritesNothing) {
    // Three ways to leave without saving, each in a fresh process on a folder with no .ini file.
    enum class Way { Cancel, Esc, TitleBar };
    for (Way way : {Way::Cancel, Way::Esc, Way::TitleBar}) {
        SCOPED_TRACE(::testing::Message() << "way " << static_cast<int>(way));
        HWND dialog = Start("/a", "Theslo");
        ASSERT_NE(dialog, nullptr);
        HWND lock = ChildWithText(dialog, "Lock it");
        ASSERT_NE(lock, nullptr);
        // Without an .ini file there is no lock, so the box starts unchecked.
        EXPECT_EQ(SendMessageA(lock, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        // The lock and the new password are changed first, so a close that saved would leave a
        // file behind.
        SendMessageA(lock, BM_CLICK, 0, 0);
        SetText(ChildrenOfClass(dialog, "Edit")[1], "new");
        switch (way) {
            case Way::Cancel: {
                HWND cancel = ChildWithText(dialog, "Cancel");
                ASSERT_NE(cancel, nullptr);
                SendMessageA(cancel, BM_CLICK, 0, 0);
                break;
            }
            case Way::Esc:
                SetForegroundWindow(dialog);
                PressKey(VK_ESCAPE);
                break;
            // Posted rather than sent, so the test does not wait on the dialog's handling of its
            // own close.
            case Way::TitleBar: PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        }
        EXPECT_TRUE(Ends());
        // Read gives no value for a missing file, so any file at all counts as a write.
        EXPECT_FALSE(folder_.Read(".ini").has_value()) << "closing the dialog wrote the .ini file";
    }
    // With no file the old password is the empty one, and a save makes the file.
    HWND dialog = Start("/a", "Theslo");
    ASSERT_NE(dialog, nullptr);
    const auto edits = ChildrenOfClass(dialog, "Edit");
    ASSERT_EQ(edits.size(), 3u);
    // The old edit is left empty and is still accepted, as the empty password matches an absent
    // file.
    SendMessageA(ChildWithText(dialog, "Lock it"), BM_CLICK, 0, 0);
    SetText(edits[1], "abc");
    SetText(edits[2], "abc");
    SendMessageA(ChildWithText(dialog, "Save"), BM_CLICK, 0, 0);
    EXPECT_TRUE(Ends());
    // Exact contents: only the section header and the two keys, in this order, with CRLF endings.
    EXPECT_EQ(folder_.Read(".ini"), std::optional<std::string>("[ScreensaverSettings]\r\nEnableProtection=1\r\n"
                                                               "ProtectionString=" + Stored("abc") + "\r\n"));
}

TEST_F(Password, ChangeDialogOutlivesAnUnreadableTextFileAndAnUnwritableIni) {
    // The stored password is abc, so the save below only passes if the dialog loaded this store
    // despite the .c1 failure.
    folder_.Write(".ini", "[ScreensaverSettings]\r\nEnableProtection=1\r\nProtectionString=" + Stored("abc") + "\r\n");
    // Held before the start, so the program's first read of .c1 fails.
    FileLock c1(folder_.Path(".c1"));
    ASSERT_TRUE(c1.Held());
    process_ = std::make_unique<Process>(folder_.program(), std::vector<std::string>{"/a"});
    // The error box comes before any dialog; nullptr skips the caption check, and the box is
    // closed with Enter.
    EXPECT_TRUE(TakeMessageBox(nullptr).has_value()) << "no error box; windows " << DescribeWindows(process_->pid());
    // The labels checked next are not those SetUp wrote into .c1, so the dialog must show texts
    // that did not come from that file.
    c1.Release();
    HWND dialog = WaitWindow({process_->pid(), "Theslo", std::nullopt, true}, kStart);
    ASSERT_NE(dialog, nullptr) << "the dialog did not open after the error";
    EXPECT_EQ(TextOf(dialog), "Glimmerframe Screensaver");
    HWND lock = ChildWithText(dialog, "Enable password protection");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(SendMessageA(lock, BM_GETCHECK, 0, 0), BST_CHECKED);
    const auto edits = ChildrenOfClass(dialog, "Edit");
    ASSERT_EQ(edits.size(), 3u);
    SetText(edits[0], "abc");
    SetText(edits[1], "q");
    SetText(edits[2], "q");
    HWND save = ChildWithText(dialog, "Save changes");
    ASSERT_NE(save, nullptr);
    {
        // An .ini file that cannot be written: the error, and the dialog stays.
        FileLock ini(folder_.Path(".ini"));
        ASSERT_TRUE(ini.Held());
        // Posted, not sent: the save handler shows a modal box, and a sent message would block the
        // test until that box closed, which only the test can do.
        PostMessageA(save, BM_CLICK, 0, 0);
        EXPECT_EQ(TakeMessageBox(nullptr), std::optional<std::string>("Unable to write to " + folder_.Path(".ini")));
        EXPECT_TRUE(process_->Running());
    }
    // The FileLock is out of scope, so this save can write; SendMessage returns once the handler
    // has run.
    SendMessageA(save, BM_CLICK, 0, 0);
    EXPECT_TRUE(Ends()) << "the stored password was not loaded; box " << MessageBoxText(process_->pid()).value_or("");
    const std::string after = folder_.Read(".ini").value_or("");
    // The new password q is stored in place of abc.
    EXPECT_NE(after.find("ProtectionString=" + Stored("q") + "\r\n"), std::string::npos) << after;
}

TEST_F(Password, LockedSaverAsksBeforeItEndsAndOnlyTheRightPasswordEndsIt) {
    // The saver plays a movie, so the suite's registration of the player must have worked.
    ASSERT_TRUE(registered_) << "pass --player=<path of the player control> (registration failed)";
    folder_.Write(".ini", "[ScreensaverSettings]\r\nEnableProtection=1\r\nProtectionString=" + Stored("abc") + "\r\n");
    auto lines = DefaultC1();
    lines[8] = "Lock it";
    lines[9] = "Say it:";
    lines[25] = "1";  // every key would end the saver: typing must still reach the prompt
    folder_.WriteLines(".c1", lines);
    ASSERT_NE(Start("/s", "Tsetric"), nullptr);
    // The saver parks the cursor at the origin once it runs. Input is sent only after that, so the
    // move below counts as a user's.
    ASSERT_TRUE(WaitFor([] { return CursorPos().x == 0 && CursorPos().y == 0; }, 2000ms));

    // While locked, the first move brings the prompt instead of ending the run.
    MoveMouse(40, 30);
    HWND prompt = WaitPrompt();
    ASSERT_NE(prompt, nullptr) << "moving the mouse brought no prompt; windows " << DescribeWindows(process_->pid());
    EXPECT_EQ(TextOf(prompt), "Stars password");
    EXPECT_NE(ChildWithText(prompt, "Say it:"), nullptr);
    EXPECT_NE(ChildWithText(prompt, "Save"), nullptr);
    EXPECT_NE(ChildWithText(prompt, "Cancel"), nullptr);
    auto edits = ChildrenOfClass(prompt, "Edit");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(Masked(edits[0]));
    // The prompt must be topmost and must have no system menu, so its title bar offers no close
    // box.
    EXPECT_NE(GetWindowLongPtrA(prompt, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetWindowLongPtrA(prompt, GWL_STYLE) & WS_SYSMENU, 0);
    // More input while it is open brings no second prompt and no end.
    MoveMouse(300, 300);
    EXPECT_TRUE(KeepsRunning());
    // Still exactly one TfrmPass window after the extra move.
    EXPECT_EQ(FindWindows({process_->pid(), "TfrmPass", std::nullopt, true}).size(), 1u);

    // A wrong password: no message, the saver plays on with the cursor parked again.
    SetForegroundWindow(prompt);
    // abd is one letter off abc.
    Type("abd");
    PressKey(VK_RETURN);
    EXPECT_TRUE(PromptGone());
    EXPECT_TRUE(KeepsRunning()) << "a wrong password ended the saver";
    EXPECT_FALSE(MessageBoxText(process_->pid()).has_value());
    // After a refusal the cursor goes back to the origin, as at the start.
    EXPECT_TRUE(WaitFor([] { return CursorPos().x == 0 && CursorPos().y == 0; }, 2000ms));

    // Esc in a new prompt refuses as well; releasing it asks for nothing.
    MoveMouse(50, 50);
    prompt = WaitPrompt();
    ASSERT_NE(prompt, nullptr) << "no second prompt after a refusal";
    SetForegroundWindow(prompt);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(PromptGone());
    EXPECT_TRUE(KeepsRunning()) << "Esc in the prompt ended the saver";
    EXPECT_TRUE(FindWindows({process_->pid(), "TfrmPass", std::nullopt, true}).empty());

    // A key (the switch is "1") asks again, and the right password typed in ends the run.
    PressKey(VK_SHIFT);
    // With the key switch set, Shift alone, which types nothing, is enough to ask again.
    prompt = WaitPrompt();
    ASSERT_NE(prompt, nullptr) << "a key brought no prompt";
    SetForegroundWindow(prompt);
    Type("abc");
    PressKey(VK_RETURN);
    EXPECT_TRUE(Ends()) << "the right password did not end the saver";
    // After the run the cursor returns to kUserSpot, where SetUp put it, and must stay there for
    // kCalm.
    EXPECT_TRUE(CursorSettlesAt(kUserSpot, kCalm)) << "cursor at " << CursorPos().x << "," << CursorPos().y;
}

TEST_F(Password, LockedSaverWithAnUnreadableTextFileReportsItAndRunsOn) {
    ASSERT_TRUE(registered_) << "pass --player=<path of the player control> (registration failed)";
    folder_.Write(".ini", "[ScreensaverSettings]\r\nEnableProtection=1\r\nProtectionString=" + Stored("abc") + "\r\n");
    ASSERT_NE(Start("/s", "Tsetric"), nullptr);
    ASSERT_TRUE(WaitFor([] { return CursorPos().x == 0 && CursorPos().y == 0; }, 2000ms));
    {
        // Locked only after the saver has started, so the failure hits the read made when input
        // would end the locked run.
        FileLock c1(folder_.Path(".c1"));
        ASSERT_TRUE(c1.Held());
        MoveMouse(40, 30);
        // The default caption check applies here, unlike in the change dialog test.
        EXPECT_TRUE(TakeMessageBox().has_value()) << "no error box; windows " << DescribeWindows(process_->pid());
        EXPECT_TRUE(FindWindows({process_->pid(), "TfrmPass", std::nullopt, true}).empty());
        // An unreadable .c1 neither ends the run nor leaves a prompt.
        EXPECT_TRUE(KeepsRunning()) << "an unreadable text file let the locked saver end";
        EXPECT_TRUE(WaitFor([] { return CursorPos().x == 0 && CursorPos().y == 0; }, 2000ms));
    }
    // Once the file reads again, the next exit asks as always.
    MoveMouse(40, 30);
    // The scope has released the lock, and the same move now brings the prompt.
    HWND prompt = WaitPrompt();
    ASSERT_NE(prompt, nullptr);
    SetForegroundWindow(prompt);
    Type("abc");
    PressKey(VK_RETURN);
    EXPECT_TRUE(Ends());
}

TEST_F(Password, UnlockedSaverClosesWithoutAPrompt) {
    ASSERT_TRUE(registered_) << "pass --player=<path of the player control> (registration failed)";
    // A stored password with EnableProtection=0 does not lock: the first move ends the run with
    // code 0.
    folder_.Write(".ini", "[ScreensaverSettings]\r\nEnableProtection=0\r\nProtectionString=" + Stored("abc") + "\r\n");
    ASSERT_NE(Start("/s", "Tsetric"), nullptr);
    ASSERT_TRUE(WaitFor([] { return CursorPos().x == 0 && CursorPos().y == 0; }, 2000ms));
    MoveMouse(40, 30);
    EXPECT_TRUE(Ends()) << "windows " << DescribeWindows(process_->pid());
}

}  // namespace
}  // namespace e2e
