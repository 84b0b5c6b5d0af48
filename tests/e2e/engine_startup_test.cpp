// The engine's start-up as a user meets it on a machine without a player: which window
// each command line brings up, the silent ends, and the no-player windows' behaviour.
#include <gtest/gtest.h>

#include "driver.h"

#include <memory>
#include <thread>

namespace e2e {
namespace {

// Upper bound for a started engine to show its first window or to end with an exit code.
constexpr Millis kStart = 8000ms;

// Each test gets a fresh complete saver folder named "Stars", so the program is "<dir>\Stars.scr"
// and that is the caption the windows carry.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = ProgramPath("engine");
        ASSERT_FALSE(engine_.empty()) << "pass --engine=<path of saverbase.scr>";
        folder_.MakeComplete(engine_);
        // These cases are about a machine without a player: no control registered.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32");
        // Return values are ignored, so a key that is already absent does not stop the set-up.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{1171A62F-05D2-11D1-83FC-00A0C9089C5A}\\InprocServer32");
        // Parks the pointer at a known spot so that a later move to (601, 500) is exactly one
        // pixel.
        MoveMouse(600, 500);
    }

    std::unique_ptr<Process> Start(const std::vector<std::string>& args) {
        return std::make_unique<Process>(folder_.program(), args);
    }

    // On timeout this records a non-fatal failure with the running state and window list and
    // returns nullptr; callers then ASSERT on it to stop the case.
    HWND Wait(const Process& p, const std::string& cls, Millis timeout = kStart) {
        HWND w = WaitWindow({p.pid(), cls, std::nullopt, true}, timeout);
        if (!w) ADD_FAILURE() << "no visible " << cls << "; running " << p.Running() << ", windows: " << DescribeWindows(p.pid());
        return w;
    }

    // visibleOnly is false, so this matches shown and hidden windows alike; the visibility check
    // is made separately.
    bool HasHidden(const Process& p, const std::string& cls) {
        return !FindWindows({p.pid(), cls, std::nullopt, false}).empty();
    }

    std::string engine_;
    SaverFolder folder_;
};

// Every missing set gets its own fresh folder and is tried with six argument forms; exit code 0
// within kStart means the engine ended without leaving a window waiting. ".bmp" goes together with
// ".c2" because a ".c2" alone can stand in for the picture.
TEST_F(Engine, MissingSideFilesEndEveryModeSilently) {
    const std::vector<std::vector<std::string>> missing = {{".c1"}, {".swf"}, {".bmp", ".c2"}};
    const std::vector<std::vector<std::string>> modes = {{"/s"}, {"/c"}, {}, {"/a"}, {"/p", "12345"}, {"x"}};
    for (const auto& gone : missing) {
        SaverFolder folder;
        folder.MakeComplete(engine_);
        for (const auto& suffix : gone) folder.Remove(suffix);
        for (const auto& args : modes) {
            SCOPED_TRACE(::testing::Message() << "missing " << gone.front() << ", args "
                                              << (args.empty() ? "(none)" : args.front()));
            Process p(folder.program(), args);
            EXPECT_EQ(p.WaitExit(kStart), std::optional<DWORD>(0));
        }
    }
}

TEST_F(Engine, SecondMovieInPlaceOfThePictureIsEnough) {
    folder_.Remove(".bmp");
    // MakeComplete wrote the ".swf", so Read has a value to copy into ".c2".
    folder_.Write(".c2", *folder_.Read(".swf"));
    auto p = Start({"/c"});
    EXPECT_NE(Wait(*p, "Tcernenastaveni"), nullptr);
}

struct ModeCase {
    std::vector<std::string> args;
    const char* shown;       // class of the visible main window
    const char* hiddenToo;   // class of a hidden companion, or nullptr
    bool companionExpected;  // whether that companion exists
};

// From the table: "/s", "-S" and "s" all pick the screen with its hidden companion; unknown words
// like "x" or "/x" show the screen window too but without the companion; no argument, an empty one
// or anything starting "/c" brings up Tcernenastaveni; "/a" gives Theslo plus a hidden
// Tneviditelny.
TEST_F(Engine, FirstArgumentSelectsTheMode) {
    const ModeCase cases[] = {
        {{"/s"}, "Tcernaobrazovka", "Tcernenastaveni", true},
        {{"-S"}, "Tcernaobrazovka", "Tcernenastaveni", true},
        {{"s"}, "Tcernaobrazovka", "Tcernenastaveni", true},
        // No version test: the guarded creation fails and the notice stands alone.
        {{"x"}, "Tcernaobrazovka", "Tcernenastaveni", false},
        {{"/x"}, "Tcernaobrazovka", "Tcernenastaveni", false},
        {{"/c"}, "Tcernenastaveni", nullptr, false},
        {{"/c:1234"}, "Tcernenastaveni", nullptr, false},
        {{}, "Tcernenastaveni", nullptr, false},
        {{""}, "Tcernenastaveni", nullptr, false},
        {{"/a"}, "Theslo", "Tneviditelny", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "args " << (c.args.empty() ? "(none)" : "'" + c.args.front() + "'"));
        auto p = Start(c.args);
        HWND w = Wait(*p, c.shown);
        ASSERT_NE(w, nullptr) << "no visible " << c.shown;
        if (c.hiddenToo) {
            // The result is not checked here: an expected companion gets up to 2 s to appear, an
            // unexpected one 500 ms to show up wrongly, and the next line decides.
            WaitFor([&] { return HasHidden(*p, c.hiddenToo); }, c.companionExpected ? 2000ms : 500ms);
            EXPECT_EQ(HasHidden(*p, c.hiddenToo), c.companionExpected) << c.hiddenToo;
            EXPECT_TRUE(FindWindows({p->pid(), c.hiddenToo, std::nullopt, true}).empty()) << c.hiddenToo << " is shown";
        }
        // Each case ends its engine before the next starts, since a second running saver would end
        // at once.
        p->Kill();
    }
}

// "/p" with no handle, a non-numeric one or an empty one must still exit with 0.
TEST_F(Engine, PreviewWithoutAUsableHandleEndsAtOnce) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"/p"}, {"/p", "abc"}, {"/p", ""}}) {
        SCOPED_TRACE(::testing::Message() << "args " << args.size());
        auto p = Start(args);
        EXPECT_EQ(p->WaitExit(kStart), std::optional<DWORD>(0));
    }
}

// Keeps the started process in p_, so a new StartScreen replaces it and the old Process is killed
// on destruction if it still runs.
class NoPlayerScreen : public Engine {
protected:
    HWND StartScreen() {
        p_ = Start({"/s"});
        HWND w = Wait(*p_, "Tcernaobrazovka");
        // The reference point is taken at the first 10 ms tick, the message shows from 100 ms.
        std::this_thread::sleep_for(400ms);
        return w;
    }
    std::unique_ptr<Process> p_;
};

TEST_F(NoPlayerScreen, BlackFullScreenWithTheMessagePanel) {
    HWND w = StartScreen();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(TextOf(w), "Stars.scr");
    const RECT r = WindowRectOf(w);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));

    Screenshot shot;
    // The message panel is 313 x 97 pixels at (240, 264) of a screen whose top-left is (0, 0);
    // some non-black pixel must fall inside it.
    const RECT panel{240, 264, 240 + 313, 264 + 97};
    auto text = shot.BoundsNot(panel, 0x000000);
    ASSERT_TRUE(text.has_value()) << "no message drawn in the panel";
    // Everything but the panel is black.
    const RECT above{0, 0, r.right, panel.top};
    // Only the full-width strips above and below the panel are checked, not those to its sides.
    const RECT below{0, panel.bottom, r.right, r.bottom};
    EXPECT_FALSE(shot.BoundsNot(above, 0).has_value());
    EXPECT_FALSE(shot.BoundsNot(below, 0).has_value());
    EXPECT_TRUE(p_->Running());
}

TEST_F(NoPlayerScreen, OnePixelMouseMoveEndsIt) {
    ASSERT_NE(StartScreen(), nullptr);
    MoveMouse(601, 500);
    EXPECT_EQ(p_->WaitExit(3000ms), std::optional<DWORD>(0));
}

TEST_F(NoPlayerScreen, AnyKeyEndsIt) {
    // A fresh screen per key; the previous run has already ended on its key.
    for (WORD key : {WORD('A'), WORD(VK_SPACE)}) {
        ASSERT_NE(StartScreen(), nullptr);
        PressKey(key);
        EXPECT_EQ(p_->WaitExit(3000ms), std::optional<DWORD>(0)) << "key " << key;
    }
}

// Two separate runs are shot 3.3 s after start; the bounding box of all non-black pixels is where
// the panel stands, so equal left and top mean its path does not vary between runs.
TEST_F(NoPlayerScreen, PanelVisitsTheSamePlacesInEveryRun) {
    std::vector<RECT> places;
    for (int run = 0; run < 2; ++run) {
        ASSERT_NE(StartScreen(), nullptr);
        std::this_thread::sleep_for(3300ms);  // past the first 3 s move
        Screenshot shot;
        auto box = shot.BoundsNot({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, 0);
        ASSERT_TRUE(box.has_value());
        places.push_back(*box);
        p_->Kill();
    }
    EXPECT_EQ(places[0].left, places[1].left);
    EXPECT_EQ(places[0].top, places[1].top);
}

TEST_F(Engine, SecondSaverStartEndsAtOnce) {
    auto first = Start({"/s"});
    ASSERT_NE(Wait(*first, "Tcernaobrazovka"), nullptr);
    // A different saver folder, so the second start is another screensaver, not the same program;
    // it must end with 0 while the first keeps running.
    SaverFolder other("Moon");
    other.MakeComplete(engine_);
    Process second(other.program(), {"/s"});
    EXPECT_EQ(second.WaitExit(kStart), std::optional<DWORD>(0));
    EXPECT_TRUE(first->Running());
}

TEST_F(Engine, NoPlayerBoxButtonEndsItButEscDoesNot) {
    auto p = Start({"/c"});
    HWND box = Wait(*p, "Tcernenastaveni");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(box), "Stars.scr");
    HWND button = nullptr;
    // The button's text comes in late, so it is polled for up to 3 s among the box's children.
    ASSERT_TRUE(WaitFor([&] {
        for (HWND c : Children(box))
            if (TextOf(c) == "Close it") button = c;
        return button != nullptr;
    }, 3000ms)) << "the button never took the text of line 4";

    // Brings the box to the foreground so the Esc keystroke reaches it and not some other window.
    SetForegroundWindow(box);
    PressKey(VK_ESCAPE);
    // Having no exit within 700 ms counts as Esc leaving the box open.
    EXPECT_FALSE(p->WaitExit(700ms).has_value()) << "Esc closed the box";

    const RECT r = WindowRectOf(button);
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(p->WaitExit(3000ms), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace e2e
