// How the engine's start-up meets the player control's registration: a usable control
// brings up the real windows, a missing one the notices, an unloadable one the error.
#include <gtest/gtest.h>

#include "driver.h"

#include <memory>
#include <thread>

namespace e2e {
namespace {

constexpr Millis kStart = 8000ms;
// Registry path of the class whose server file the tests set; Registration touches only this key.
const char* const kInproc = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";
const char* const kOtherInproc = "CLSID\\{1171A62F-05D2-11D1-83FC-00A0C9089C5A}\\InprocServer32";

// Sets the control's registration for one test and puts back what was there.
class Registration {
public:
    // Saved once, when the fixture is built, before the test body changes anything.
    Registration() { saved_ = Read(); }
    // Restores the saved server path, or deletes the key when there was none, so each test leaves
    // this registration as it found it.
    ~Registration() {
        if (saved_) Write(*saved_);
        else Remove();
    }
    static std::optional<std::string> Read() {
        char value[1024];
        // size is in bytes and includes the terminator; a failed or missing read gives nullopt.
        DWORD size = sizeof value;
        if (RegGetValueA(HKEY_CLASSES_ROOT, kInproc, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return std::string(value);
    }
    static void Write(const std::string& file) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, kInproc, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
        // Sizes count the terminating zero: file.size()+1, and 10 for the nine letters of
        // Apartment.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()), static_cast<DWORD>(file.size() + 1));
        RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"), 10);
        RegCloseKey(key);
    }
    // The result is ignored, so removing an absent key is no error.
    static void Remove() { RegDeleteKeyA(HKEY_CLASSES_ROOT, kInproc); }

private:
    std::optional<std::string> saved_;
};

// Makes Wine report an older system to one program file name.
class OldSystem {
public:
    // The key is per program file name under AppDefaults. A failed create sets nothing and reports
    // nothing.
    explicit OldSystem(const std::string& exe) : key_("Software\\Wine\\AppDefaults\\" + exe) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            // Six bytes: the five letters and the terminator.
            RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("winxp"), 6);
            RegCloseKey(key);
        }
    }
    ~OldSystem() { RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str()); }

private:
    std::string key_;
};

class PlayerStartup : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = ProgramPath("engine");
        player_ = ProgramPath("player");
        ASSERT_FALSE(engine_.empty()) << "pass --engine=<path of saverbase.scr>";
        folder_.MakeComplete(engine_);
        // The second class's server key is deleted before each test and is not put back
        // afterwards.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, kOtherInproc);
        MoveMouse(600, 500);
    }

    // Fails non-fatally and returns nullptr when no visible window of class cls appears within
    // kStart.
    HWND Wait(const Process& p, const std::string& cls) {
        HWND w = WaitWindow({p.pid(), cls, std::nullopt, true}, kStart);
        if (!w) ADD_FAILURE() << "no visible " << cls << "; windows: " << DescribeWindows(p.pid());
        return w;
    }

    std::string engine_, player_;
    SaverFolder folder_;
    Registration registration_;
};

TEST_F(PlayerStartup, RegisteredControlBringsUpTheRealWindows) {
    ASSERT_FALSE(player_.empty()) << "pass --player=<path of glimmerplayer.ocx>";
    Registration::Write(player_);
    const std::pair<const char*, const char*> cases[] = {{"/c", "Tnastaveni"}, {"/s", "Tsetric"}};
    for (const auto& [arg, cls] : cases) {
        SCOPED_TRACE(arg);
        Process p(folder_.program(), {arg});
        EXPECT_NE(Wait(p, cls), nullptr);
        // With the control registered, neither the Tcernaobrazovka nor the Tcernenastaveni window
        // appears.
        EXPECT_TRUE(FindWindows({p.pid(), "Tcernaobrazovka", std::nullopt, true}).empty());
        EXPECT_TRUE(FindWindows({p.pid(), "Tcernenastaveni", std::nullopt, true}).empty());
    }
}

TEST_F(PlayerStartup, OldSystemWithoutControlFallsBackInsideTheGuard) {
    Registration::Remove();
    // The older system is reported to Stars.scr only, and the key is deleted when old leaves
    // scope.
    OldSystem old("Stars.scr");
    {
        Process saver(folder_.program(), {"/s"});
        ASSERT_NE(Wait(saver, "Tcernaobrazovka"), nullptr);
        // Below version 6 there is no registration test, so no hidden box beside it.
        EXPECT_TRUE(FindWindows({saver.pid(), "Tcernenastaveni", std::nullopt, false}).empty());
    }
    Process settings(folder_.program(), {"/c"});
    EXPECT_NE(Wait(settings, "Tcernenastaveni"), nullptr);
}

TEST_F(PlayerStartup, UnloadableRegisteredFileIsReportedAndEndsTheRun) {
    // The registered file is not a program: start-up must show an error box and then exit with a
    // nonzero code.
    folder_.Write(".ocx", "this is not a program");
    Registration::Write(folder_.Path(".ocx"));
    Process p(folder_.program(), {"/s"});
    std::optional<std::string> text;
    ASSERT_TRUE(WaitFor([&] { return (text = MessageBoxText(p.pid())).has_value(); }, kStart))
        << "no error box; windows: " << DescribeWindows(p.pid());
    EXPECT_FALSE(text->empty());
    EXPECT_TRUE(FindWindows({p.pid(), "Tcernaobrazovka", std::nullopt, true}).empty());
    // Posting IDOK to every visible box dismisses them without waiting; the exit is then awaited
    // for up to kStart.
    for (HWND box : FindWindows({p.pid(), "#32770", std::nullopt, true})) PostMessageA(box, WM_COMMAND, IDOK, 0);
    auto code = p.WaitExit(kStart);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0u);
}

}  // namespace
}  // namespace e2e
