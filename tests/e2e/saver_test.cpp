// The saver as a user meets it with the player installed: the display mode for the
// run, the parked cursor, and the ways out by keyboard, mouse and the movie.
#include <gtest/gtest.h>

#include "driver.h"
#include "player_suite.h"
#include "tools/swfgen/swfwriter.h"

#include <map>
#include <memory>
#include <thread>

namespace e2e {

namespace {

constexpr Millis kStart = 8000ms;
constexpr Millis kEnd = 8000ms;
// How long a saver must keep running after input that ends nothing.
constexpr Millis kCalm = 700ms;
constexpr POINT kUserSpot{600, 500};

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

std::string Text(const swfgen::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Frames 1 and 2 show red and the movie stops on frame 2; the eleven frames after show green.
std::string SelfStoppingMovie() {
    swfgen::MovieWriter movie(6, {0, 800 * 20, 0, 600 * 20}, 12);
    movie.Background({0x10, 0x20, 0x60, 255});
    const std::pair<std::uint16_t, swf::Rgba> colours[] = {{1, {255, 0, 0, 255}}, {2, {0, 255, 0, 255}}};
    for (const auto& [id, colour] : colours) {
        swfgen::ShapeBuilder shape(1);
        shape.Rectangle(0, 0, 800 * 20, 600 * 20, shape.SolidFill(colour));
        movie.Shape(id, shape);
    }
    swfgen::Place red;
    red.character = 1;
    movie.Place(red);
    movie.ShowFrame();
    // The stop comes a frame later, so the window's own Play at its start cannot undo it.
    movie.Tag(swf::tag::DoAction, {0x07, 0x00});  // Stop
    movie.ShowFrame();
    swfgen::Place green;
    green.character = 2;
    green.move = true;
    movie.Place(green);
    for (int i = 0; i < 11; ++i) movie.ShowFrame();
    return Text(movie.Finish(false));
}

// A movie that sends the FSCommand `command` from its second frame on.
std::string CommandMovie(const std::string& command) {
    swfgen::MovieWriter movie(6, {0, 800 * 20, 0, 600 * 20}, 12);
    movie.Background({0x10, 0x20, 0x60, 255});
    movie.ShowFrame();
    const std::string url = "FSCommand:" + command;
    swfgen::Bytes getUrl{0x83};
    const std::size_t length = url.size() + 2;  // both strings with their zero bytes
    getUrl.push_back(static_cast<std::uint8_t>(length & 0xFF));
    getUrl.push_back(static_cast<std::uint8_t>(length >> 8));
    getUrl.insert(getUrl.end(), url.begin(), url.end());
    getUrl.insert(getUrl.end(), {0x00, 0x00, 0x00});  // end of url, empty target, End
    movie.Tag(swf::tag::DoAction, getUrl);
    movie.ShowFrame();
    return Text(movie.Finish(false));
}

class Saver : public PlayerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(registered_) << "pass --player=<path of the player control> (registration failed)";
        engine_ = ProgramPath("engine");
        ASSERT_FALSE(engine_.empty()) << "pass --engine=<path of saverbase.scr>";
        folder_.MakeComplete(engine_);
        startMode_ = CurrentDisplayMode();
        ASSERT_EQ(startMode_.width, 1024u) << "the test screen is 1024x768";
        ASSERT_EQ(startMode_.height, 768u);
        MoveMouse(kUserSpot.x, kUserSpot.y);
        ASSERT_TRUE(CursorPos().x == kUserSpot.x && CursorPos().y == kUserSpot.y)
            << "cursor at " << CursorPos().x << "," << CursorPos().y << "; virtual screen "
            << GetSystemMetrics(SM_XVIRTUALSCREEN) << "," << GetSystemMetrics(SM_CXVIRTUALSCREEN) << " monitors "
            << MonitorCount();
    }

    void TearDown() override {
        process_.reset();
        if (!(CurrentDisplayMode() == startMode_)) ChangeDisplayMode(startMode_);
    }

    // The fixture's ".c1" with some lines replaced; count cuts the file short.
    static std::vector<std::string> Lines(const std::map<int, std::string>& changes, std::size_t count = 31) {
        auto lines = DefaultC1();
        for (const auto& [index, text] : changes) lines[static_cast<std::size_t>(index)] = text;
        lines.resize(count);
        return lines;
    }

    // Starts the saver on these side-file lines and gives its window once shown.
    HWND Start(const std::vector<std::string>& lines) {
        folder_.WriteLines(".c1", lines);
        process_ = std::make_unique<Process>(folder_.program(), std::vector<std::string>{"/s"});
        HWND w = WaitWindow({process_->pid(), "Tsetric", std::nullopt, true}, kStart);
        if (!w) ADD_FAILURE() << "no saver window; running " << process_->Running() << ", windows "
                              << DescribeWindows(process_->pid());
        return w;
    }

    HWND MovieWindow(HWND saver) const {
        for (HWND c : Children(saver))
            if (ClassOf(c) == "GlimmerPlayerView") return c;
        return nullptr;
    }

    bool Ends() const { return process_->WaitExit(kEnd) == std::optional<DWORD>(0); }
    bool KeepsRunning() const {
        std::this_thread::sleep_for(kCalm);
        return process_->Running();
    }
    // Keys go to the active window, as a user's would: make sure it is the saver's (after
    // a mode change or another saver's exit this Wine may leave no window active).
    void FocusSaver() const {
        if (HWND w = WaitWindow({process_->pid(), "Tsetric", std::nullopt, true}, 1000ms)) SetForegroundWindow(w);
    }
    void EndWithEsc() {
        FocusSaver();
        PressKey(VK_ESCAPE);
        if (!Ends()) {
            ADD_FAILURE() << "Esc did not end the saver";
            // Keep the next cases of a table on the start mode.
            process_->Kill();
            ChangeDisplayMode(startMode_);
        }
    }

    std::string engine_;
    SaverFolder folder_;
    DisplayMode startMode_;
    std::unique_ptr<Process> process_;
};

struct ModeCase {
    const char* width;
    const char* height;
    const char* flag;
    std::size_t lineCount;
    DWORD runWidth, runHeight;  // the mode while the saver runs
};

TEST_F(Saver, DisplayModeIsLoweredForTheRunOnlyByItsRuleAndPutBackAfter) {
    const ModeCase cases[] = {
        {"800", "600", "1", 31, 800, 600},
        {"1024", "600", "1", 31, 1024, 600},
        {"1280", "1024", "1", 31, 1024, 768},
        {"800", "600", "0", 31, 1024, 768},
        {"800", "600", " 0", 31, 800, 600},
        {"800", "600", "1", 27, 1024, 768},  // no size lines: 0x0 asked for and refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " flag '" << c.flag << "', "
                                          << c.lineCount << " lines");
        HWND saver = Start(Lines({{24, "0"}, {27, c.width}, {28, c.height}, {29, c.flag}}, c.lineCount));
        if (!saver) return;
        const DisplayMode during = ObservedDisplayMode();
        EXPECT_EQ(during.width, c.runWidth);
        EXPECT_EQ(during.height, c.runHeight);
        EXPECT_EQ(during.frequency, startMode_.frequency) << "the run keeps the start refresh rate";
        const RECT w = WindowRectOf(saver);
        EXPECT_EQ(w.right - w.left, static_cast<LONG>(c.runWidth));
        EXPECT_EQ(w.bottom - w.top, static_cast<LONG>(c.runHeight));
        if (HWND movie = MovieWindow(saver)) {
            const RECT r = WindowRectOf(movie);
            EXPECT_EQ(r.right - r.left, static_cast<LONG>(c.runWidth));
            EXPECT_EQ(r.bottom - r.top, static_cast<LONG>(c.runHeight));
        } else {
            ADD_FAILURE() << "no movie window";
        }
        EXPECT_TRUE(process_->Running());
        EndWithEsc();
        EXPECT_EQ(ObservedDisplayMode(), startMode_) << "the start mode is not back after the exit";
    }
}

TEST_F(Saver, FullScreenWindowParksTheCursorAndAOnePixelMoveEndsIt) {
    HWND saver = Start(Lines({}));
    ASSERT_NE(saver, nullptr);
    EXPECT_TRUE(WaitFor([] { return CursorPos().x == 0 && CursorPos().y == 0; }, 2000ms));
    EXPECT_EQ(TextOf(saver), "Stars.scr");
    const RECT r = WindowRectOf(saver);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom, 768);
    const LONG_PTR style = GetWindowLongPtrA(saver, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME), 0);
    EXPECT_NE(GetWindowLongPtrA(saver, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    bool button1 = false;
    for (HWND c : Children(saver))
        if (TextOf(c) == "Button1") {
            button1 = true;
            EXPECT_EQ(WindowRectOf(c).top, 768 + 100);
        }
    EXPECT_TRUE(button1);
    // The fixture's movie has a dark blue stage.
    EXPECT_TRUE(WaitFor([] { return Screenshot().At(512, 384) == 0x102060; }, 2000ms))
        << std::hex << Screenshot().At(512, 384);

    MoveMouse(1, 0);
    EXPECT_TRUE(Ends()) << "a one-pixel move did not end the saver";
    EXPECT_TRUE(CursorSettlesAt(kUserSpot, kCalm)) << "cursor at " << CursorPos().x << "," << CursorPos().y;
    EXPECT_NE(Screenshot().At(512, 384), 0x102060u) << "the movie is still on the screen";
}

TEST_F(Saver, ParkedCursorComesBackWhereTheUserLeftItAfterALoweredMode) {
    ASSERT_NE(Start(Lines({{27, "800"}, {28, "600"}, {29, "1"}})), nullptr);
    ASSERT_EQ(ObservedDisplayMode().width, 800u);
    EXPECT_TRUE(WaitFor([] { return CursorPos().x == 0 && CursorPos().y == 0; }, 2000ms));
    MoveMouse(1, 0);
    EXPECT_TRUE(Ends()) << "a one-pixel move did not end the saver";
    EXPECT_EQ(ObservedDisplayMode(), startMode_);
    EXPECT_TRUE(CursorSettlesAt(kUserSpot, kCalm)) << "cursor at " << CursorPos().x << "," << CursorPos().y;
}

TEST_F(Saver, MouseSwitchOffLeavesTheCursorAloneAndIgnoresTheMouse) {
    ASSERT_NE(Start(Lines({{24, "0"}})), nullptr);
    EXPECT_TRUE(KeepsRunning());
    EXPECT_FALSE(CursorPos().x == 0 && CursorPos().y == 0) << "the cursor was parked";
    MoveMouse(0, 0);
    Click(0, 0);
    EXPECT_TRUE(KeepsRunning()) << "moving or clicking at (0, 0) ended the saver";
    MoveMouse(300, 200);
    EXPECT_TRUE(KeepsRunning());
    EndWithEsc();
    // Never parked, so never moved on the way out either.
    EXPECT_EQ(CursorPos().x, 300);
    EXPECT_EQ(CursorPos().y, 200);
}

struct KeyCase {
    const char* exitOnKeyb;
    std::vector<WORD> passing;  // keys that must leave the saver running
    WORD ending;
};

TEST_F(Saver, KeysEndTheSaverByTheKeyboardSwitch) {
    const KeyCase cases[] = {
        {"1", {}, VK_SHIFT},
        {"0", {VK_SHIFT, 'A', VK_TAB, VK_RETURN}, VK_ESCAPE},
        {"yes", {VK_SHIFT, 'A'}, VK_ESCAPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line 25 '" << c.exitOnKeyb << "'");
        if (!Start(Lines({{24, "0"}, {25, c.exitOnKeyb}}))) return;
        FocusSaver();
        for (WORD key : c.passing) {
            PressKey(key);
            EXPECT_TRUE(KeepsRunning()) << "key " << key << " ended the saver";
        }
        PressKey(c.ending);
        EXPECT_TRUE(Ends()) << "key " << c.ending << " did not end the saver";
    }
}

struct CommandCase {
    std::map<int, std::string> changes;
    std::size_t lineCount;
    bool ends;
};

TEST_F(Saver, MovieQuitEndsTheSaverUnlessItsSwitchIsZero) {
    const CommandCase cases[] = {
        {{{26, "1"}}, 31, true},
        {{{26, "0"}}, 31, false},
        {{{26, " 0"}}, 31, true},
        {{}, 26, true},  // no line 26
    };
    const UINT quit = RegisterWindowMessageW(L"GlimmerPlayer.TestHook.FSCommand");
    for (const auto& c : cases) {
        auto changes = c.changes;
        changes[24] = "0";
        SCOPED_TRACE(::testing::Message() << "line 26 '" << (c.lineCount > 26 ? changes[26] : "(none)") << "'");
        HWND saver = Start(Lines(changes, c.lineCount));
        if (!saver) return;
        HWND movie = MovieWindow(saver);
        ASSERT_NE(movie, nullptr);
        PostMessageW(movie, quit, 0, 0);
        if (c.ends) {
            EXPECT_TRUE(Ends()) << "\"quit\" did not end the saver";
        } else {
            EXPECT_TRUE(KeepsRunning()) << "\"quit\" ended the saver";
            EndWithEsc();
        }
    }
}

TEST_F(Saver, MovieOwnFsCommandQuitEndsItButNotQuitInCapitals) {
    const struct {
        const char* command;
        bool ends;
    } cases[] = {{"quit", true}, {"Quit", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        folder_.Write(".swf", CommandMovie(c.command));
        if (!Start(Lines({{24, "0"}}))) return;
        if (c.ends) {
            EXPECT_TRUE(Ends()) << "the movie's \"quit\" did not end the saver";
        } else {
            EXPECT_TRUE(KeepsRunning());
            EndWithEsc();
        }
    }
}

TEST_F(Saver, KeepPlayingRestartsAMovieThatStoppedItselfOnlyWhenItsSwitchIsOne) {
    const struct {
        const char* keepPlaying;
        bool restarts;
    } cases[] = {{"1", true}, {"0", false}, {"yes", false}};
    folder_.Write(".swf", SelfStoppingMovie());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line 13 '" << c.keepPlaying << "'");
        if (!Start(Lines({{24, "0"}, {13, c.keepPlaying}}))) return;
        // The first frame shows red for a moment before the movie's first run; stopped it stays red.
        EXPECT_TRUE(WaitSteady([] { return Screenshot().At(512, 384) == kRed; }, 300ms, 4000ms))
            << "the movie never stopped on its first frame";
        // Started again it shows green for a while.
        const bool green = WaitFor([] { return Screenshot().At(512, 384) == kGreen; }, 2500ms, 50ms);
        EXPECT_EQ(green, c.restarts);
        EndWithEsc();
    }
}

}  // namespace
}  // namespace e2e
