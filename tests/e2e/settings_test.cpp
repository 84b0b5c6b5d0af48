// The settings window as a user meets it with the player installed: the screensaver's
// picture or looping second movie, the texts from its ".c1" file, and every way out.
#include <gtest/gtest.h>

#include "driver.h"
#include "player_suite.h"
#include "tools/swfgen/swfwriter.h"

#include <map>
#include <memory>
#include <set>
#include <thread>

namespace e2e {

namespace {

// Limits for waiting: kStart for a window or an error box to appear after launch, kEnd for the
// process to exit after a way out is taken.
constexpr Millis kStart = 8000ms;
constexpr Millis kEnd = 5000ms;
// Colours are 0xRRGGBB, the form Screenshot().At returns; the bitmap pixel functions below return
// these same values, so a drawn pixel compares equal to its source.
constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xE01010, kBlue = 0x1010E0, kGreen = 0x10C010;

// Second movie: a 200 x 100 stage at 4 frames a second, a green square on its left half
// in frame 1 and on its right half in frame 2, on dark blue.
constexpr std::uint32_t kStage = 0x204080, kSquare = 0x00C000;
// Sizes are in twips, 20 to a pixel: the 4000 x 2000 stage is 200 x 100 pixels and the 2000-twip
// square is 100 x 100, so it fills exactly the left half.
std::string SecondMovie() {
    swfgen::MovieWriter movie(6, {0, 4000, 0, 2000}, 4.0f);
    movie.Background({0x20, 0x40, 0x80, 255});
    swfgen::ShapeBuilder square(1);
    square.Rectangle(0, 0, 2000, 2000, square.SolidFill({0x00, 0xC0, 0x00, 255}));
    movie.Shape(1, square);
    swfgen::Place place;
    place.character = 1;
    place.matrix = swfgen::Translate(0, 0);
    movie.Place(place);
    movie.ShowFrame();
    swfgen::Place move;
    move.move = true;
    // Moving by 2000 twips (100 pixels) puts the square on the right half; move marks this as a
    // change to the square already placed, so only its matrix is given.
    move.matrix = swfgen::Translate(2000, 0);
    movie.Place(move);
    movie.ShowFrame();
    const auto bytes = movie.Finish(false);
    return std::string(bytes.begin(), bytes.end());
}

class Settings : public PlayerSuite {
protected:
    // Every case needs the registered player and the engine path; MakeComplete builds a full saver
    // folder from that engine, which each test then edits file by file.
    void SetUp() override {
        ASSERT_TRUE(registered_) << "pass --player=<path of the player control> (registration failed)";
        engine_ = ProgramPath("engine");
        ASSERT_FALSE(engine_.empty()) << "pass --engine=<path of saverbase.scr>";
        folder_.MakeComplete(engine_);
        // Away from the window, which is centred on the primary monitor.
        MoveMouse(1010, 750);
    }

    // Indexes are zero-based into DefaultC1; resize runs after the changes, so a count shorter
    // than a changed index drops that change, e.g. count 21 keeps indexes 0 to 20 and loses index
    // 21.
    static std::vector<std::string> Lines(const std::map<int, std::string>& changes, std::size_t count = 31) {
        auto lines = DefaultC1();
        for (const auto& [index, text] : changes) lines[static_cast<std::size_t>(index)] = text;
        lines.resize(count);
        return lines;
    }

    // "/c" opens the settings window; on timeout it records whether the process still runs, its
    // windows and any message box text, and returns null so the caller's ASSERT stops the test.
    HWND Start(const std::vector<std::string>& args = {"/c"}) {
        process_ = std::make_unique<Process>(folder_.program(), args);
        HWND w = WaitWindow({process_->pid(), "Tnastaveni", std::nullopt, true}, kStart);
        if (!w) ADD_FAILURE() << "no settings window; running " << process_->Running() << ", windows "
                              << DescribeWindows(process_->pid()) << ", box "
                              << MessageBoxText(process_->pid()).value_or("(none)");
        return w;
    }

    // Polls screenshots until pred holds for the window's client pixels (client coordinates).
    bool WaitPixels(HWND w, const std::function<bool(const std::function<std::uint32_t(int, int)>&)>& pred,
                    Millis timeout = 3000ms) {
        // Each poll takes a fresh screenshot and rereads the client origin, so pred always sees
        // the window where it is now, in client coordinates; polling is every 50ms until timeout.
        return WaitFor(
            [&] {
                const POINT o = ClientOrigin(w);
                Screenshot shot;
                return pred([&](int x, int y) { return shot.At(o.x + x, o.y + y); });
            },
            timeout, 50ms);
    }

    // Returns the first direct child of that class, or null if none.
    HWND ChildOfClass(HWND w, const char* cls) const {
        for (HWND c : Children(w))
            if (ClassOf(c) == cls) return c;
        return nullptr;
    }

    std::string engine_;
    SaverFolder folder_;
    std::unique_ptr<Process> process_;
};

struct PixelCheck {
    int x, y;
    std::uint32_t color;
};

TEST_F(Settings, PictureIsDrawnAtItsOwnSizeFromTheTopLeftAndCutAtTheBox) {
    struct Case {
        const char* what;
        int width, height;
        std::function<std::uint32_t(int, int)> pixel;
        std::vector<PixelCheck> checks;
    };
    // The first picture leaves white at x 3 or y 2 and far away; the second is 420 x 410, so x 399
    // and y 400 are still picture but y 401 is white, showing the box is 401 pixels tall and the
    // window cuts the rest.
    const Case cases[] = {
        {"3 x 2, top row red",
         3, 2,
         [](int, int y) { return y == 0 ? kRed : kBlue; },
         {{0, 0, kRed}, {2, 0, kRed}, {0, 1, kBlue}, {2, 1, kBlue}, {3, 0, kWhite}, {0, 2, kWhite}, {200, 200, kWhite}}},
        {"larger than the window and its 401-pixel box",
         420, 410,
         [](int x, int y) { return x < 10 && y < 10 ? kGreen : y < 205 ? kRed : kBlue; },
         {{5, 5, kGreen}, {200, 100, kRed}, {200, 300, kBlue}, {399, 100, kRed}, {399, 300, kBlue},
          {200, 400, kBlue}, {200, 401, kWhite}, {200, 405, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.Write(".bmp", BitmapFile(c.width, c.height, c.pixel));
        HWND w = Start();
        ASSERT_NE(w, nullptr);
        // Rebuilt on every poll, so a failure message shows the pixels of the last screenshot
        // only.
        std::string seen;
        const bool ok = WaitPixels(w, [&](const auto& at) {
            seen.clear();
            bool all = true;
            for (const auto& p : c.checks) {
                char text[64];
                std::snprintf(text, sizeof text, " (%d,%d)=%06X", p.x, p.y, static_cast<unsigned>(at(p.x, p.y)));
                seen += text;
                all = all && at(p.x, p.y) == p.color;
            }
            return all;
        });
        EXPECT_TRUE(ok) << "pixels seen:" << seen;
        // Drops this case's process before the next case writes its own bitmap.
        process_.reset();
    }
}

TEST_F(Settings, SecondMovieWinsStretchedToTheBoxAndLoops) {
    // The second movie must take precedence: a bad ".bmp" beside it would otherwise produce an
    // error box, checked at the end.
    folder_.Write(".c2", SecondMovie());
    // Were the picture loaded, this would raise the bitmap error.
    folder_.Write(".bmp", "not a bitmap");
    HWND w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(ChildOfClass(w, "GlimmerPlayerView"), nullptr) << "no movie control shown";
    // Stretched to 400 x 400: the square fills the left half from top to bottom in frame 1
    // and the right half in frame 2; frame 1 must come back after frame 2.
    std::vector<int> frames;
    WaitPixels(
        w,
        [&](const auto& at) {
            // Stretched from 200 x 100 to 400 x 400 (x by 2, y by 4), the square becomes 200 x
            // 400: points (100, 20) and (100, 380) sit in it and (300, 200) on the stage for frame
            // 1, mirrored for frame 2.
            const bool left = at(100, 20) == kSquare && at(100, 380) == kSquare && at(300, 200) == kStage;
            const bool right = at(300, 20) == kSquare && at(300, 380) == kSquare && at(100, 200) == kStage;
            const int frame = left ? 1 : right ? 2 : 0;
            // Only changes of frame are recorded and mixed screenshots (frame 0) are skipped, so
            // three entries means 1, 2, 1 or 2, 1, 2: the movie came back to a frame, i.e. it
            // loops.
            if (frame && (frames.empty() || frames.back() != frame)) frames.push_back(frame);
            return frames.size() >= 3;
        },
        4000ms);
    EXPECT_GE(frames.size(), 3u) << "frames seen in order: " << ::testing::PrintToString(frames);
    EXPECT_FALSE(MessageBoxText(process_->pid()).has_value());
}

TEST_F(Settings, CaptionsCreditLineAndTitleComeFromTheTextFile) {
    struct Case {
        std::size_t count;
        const char *caption, *button, *credit, *title;
    };
    const Case cases[] = {
        {31, "Stars settings", "Close it", "Made with Glimmerframe by us", "Stars title"},
        {21, "Stars settings", "Close it", "Made with Glimmerframe ", "Stars title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " lines");
        // Index 19 sets the application title and indexes 20 and 21 frame the credit; with 21
        // lines index 21 is cut, which is why the second case's credit ends in a bare space.
        folder_.WriteLines(".c1", Lines({{19, "Stars title"}, {20, "Made with"}, {21, "by us"}}, c.count));
        HWND w = Start();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(TextOf(w), c.caption);
        HWND button = ChildOfClass(w, "Button");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(TextOf(button), c.button);
        HWND label = ChildOfClass(w, "TLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(TextOf(label), c.credit);
        // A label narrower than 40 pixels would mean it kept a default size rather than fitting
        // the credit.
        EXPECT_GT(WindowRectOf(label).right - WindowRectOf(label).left, 40) << "label not sized to its text";
        // The title goes to the single hidden TApplication window, not to the settings window.
        const auto app = FindWindows({process_->pid(), "TApplication", std::nullopt, false});
        ASSERT_EQ(app.size(), 1u);
        EXPECT_EQ(TextOf(app.front()), c.title);
        process_.reset();
    }
}

TEST_F(Settings, FixedWindowWithCloseBoxOnlyCentredOnTheScreen) {
    HWND w = Start();
    ASSERT_NE(w, nullptr);
    RECT client;
    GetClientRect(w, &client);
    // The client area is 400 x 453: the 400 x 400 picture box plus room below for the button and
    // credit.
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 453);
    const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    const RECT r = WindowRectOf(w);
    // Both centres must match the screen's within 2 pixels, allowing for integer halving.
    EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2);
    EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 2);
}

TEST_F(Settings, UnreadableTextFileIsReportedAfterThePictureIsLoaded) {
    folder_.Write(".bmp", BitmapFile(4, 4, [](int, int) { return kRed; }));
    // Held open without sharing: it exists, but the window cannot open it.
    HANDLE lock = CreateFileA(folder_.Path(".c1").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    process_ = std::make_unique<Process>(folder_.program(), std::vector<std::string>{"/c"});
    std::optional<std::string> box;
    // Each poll stores the box text, so box holds it as soon as one appears.
    WaitFor([&] { return (box = MessageBoxText(process_->pid())).has_value(); }, kStart);
    // The lock is released whether or not a box appeared, so the process is not left blocked on
    // the file.
    CloseHandle(lock);
    ASSERT_TRUE(box.has_value()) << "no error box; windows " << DescribeWindows(process_->pid());
    EXPECT_FALSE(box->empty());
    // Enter dismisses the box; the window then keeps its default caption since no text was read,
    // yet the 4 x 4 picture loaded first is drawn: (1, 1) red, (4, 4) white.
    PressKey(VK_RETURN);
    HWND w = WaitWindow({process_->pid(), "Tnastaveni", std::nullopt, true}, kStart);
    ASSERT_NE(w, nullptr) << "the window is not shown after the error";
    EXPECT_EQ(TextOf(w), "Screensaver");
    EXPECT_TRUE(WaitPixels(w, [](const auto& at) { return at(1, 1) == kRed && at(4, 4) == kWhite; }));
}

TEST_F(Settings, EveryWayOutEndsTheProcessWithExitCodeZero) {
    struct Case {
        const char* what;
        std::function<void(HWND)> close;
    };
    const Case cases[] = {
        {"Close button clicked",
         [](HWND w) {
             const POINT o = ClientOrigin(w);
             // Client point (344, 428) lies within the Close button's area, so the click lands on
             // it.
             Click(o.x + 304 + 40, o.y + 416 + 12);
         }},
        {"Enter", [](HWND) { PressKey(VK_RETURN); }},
        {"Esc", [](HWND) { PressKey(VK_ESCAPE); }},
        {"close box", [](HWND w) { PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Start();
        ASSERT_NE(w, nullptr);
        // Keys go to the foreground window, so the Enter and Esc cases need the settings window
        // there; the wait's result is not checked, and a miss shows up as a failed exit.
        SetForegroundWindow(w);
        WaitFor([&] { return GetForegroundWindow() == w; }, 1000ms);
        c.close(w);
        // Each way out must give exit code 0 within kEnd; a missing value means the process did
        // not exit in time.
        EXPECT_EQ(process_->WaitExit(kEnd), std::optional<DWORD>(0));
        process_.reset();
    }
}

TEST_F(Settings, UnreadableBitmapIsReportedAndTheLayoutPictureStays) {
    const std::string good = BitmapFile(8, 8, [](int, int) { return kRed; });
    const std::pair<const char*, std::string> cases[] = {
        {"not a bitmap", "this is text"},
        {"pixels cut short", good.substr(0, good.size() - 10)},
        {"empty file", ""},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        folder_.Write(".bmp", bytes);
        process_ = std::make_unique<Process>(folder_.program(), std::vector<std::string>{"/c"});
        std::optional<std::string> box;
        WaitFor([&] { return (box = MessageBoxText(process_->pid())).has_value(); }, kStart);
        ASSERT_TRUE(box.has_value()) << "no error box; windows " << DescribeWindows(process_->pid());
        EXPECT_EQ(*box, "Bitmap image is not valid");
        PressKey(VK_RETURN);
        HWND w = WaitWindow({process_->pid(), "Tnastaveni", std::nullopt, true}, kStart);
        ASSERT_NE(w, nullptr) << "the window is not shown after the error";
        // The rest of the creation was skipped: no text of the ".c1" file.
        EXPECT_EQ(TextOf(w), "Screensaver");
        EXPECT_EQ(TextOf(ChildOfClass(w, "Button")), "Close");
        // The layout picture: black type in its top-left corner, white elsewhere.
        std::optional<RECT> ink;
        WaitFor(
            [&] {
                const POINT o = ClientOrigin(w);
                // BoundsNot gives the bounding rectangle of non-white pixels in the 400 x 400 box
                // on screen, shifted back to client coordinates; the limits below require a short,
                // wide band of type near the top left.
                ink = Screenshot().BoundsNot({o.x, o.y, o.x + 400, o.y + 400}, kWhite);
                if (ink) OffsetRect(&*ink, -o.x, -o.y);
                return ink.has_value();
            },
            3000ms, 50ms);
        ASSERT_TRUE(ink.has_value()) << "no layout picture";
        EXPECT_LT(ink->left, 20);
        EXPECT_LT(ink->top, 12);
        EXPECT_LT(ink->bottom, 30);
        EXPECT_GT(ink->right, 150);
        EXPECT_LT(ink->right, 350);
        // The error must not end the program: the window stays open with its layout picture.
        EXPECT_TRUE(process_->Running());
        process_.reset();
    }
}

TEST_F(Settings, BrokenSecondMovieShowsNothingAndReportsNothing) {
    // The text starts like a movie header yet is not a movie; the window must neither show an
    // error box nor drop its ".c1" caption.
    folder_.Write(".c2", "FWS garbage, not a movie");
    HWND w = Start();
    ASSERT_NE(w, nullptr);
    // Gives an error box time to appear before checking that none did.
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(MessageBoxText(process_->pid()).has_value());
    EXPECT_EQ(TextOf(w), "Stars settings");
    PressKey(VK_ESCAPE);
    EXPECT_EQ(process_->WaitExit(kEnd), std::optional<DWORD>(0));
}

TEST_F(Settings, SaverModeCreatesTheWindowHiddenWithItsTitle) {
    folder_.Write(".c2", SecondMovie());
    folder_.WriteLines(".c1", Lines({{19, "Saver title"}}));
    // "/s" runs the saver; the settings window is still created, hidden, and the application still
    // takes its title from index 19.
    process_ = std::make_unique<Process>(folder_.program(), std::vector<std::string>{"/s"});
    ASSERT_NE(WaitWindow({process_->pid(), "Tsetric", std::nullopt, true}, kStart), nullptr)
        << DescribeWindows(process_->pid());
    const auto hidden = FindWindows({process_->pid(), "Tnastaveni", std::nullopt, false});
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_FALSE(IsWindowVisible(hidden.front()));
    EXPECT_EQ(TextOf(hidden.front()), "Stars settings");
    const auto app = FindWindows({process_->pid(), "TApplication", std::nullopt, false});
    ASSERT_EQ(app.size(), 1u);
    EXPECT_EQ(TextOf(app.front()), "Saver title");
    // After a further wait the settings window must still not have become visible.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(FindWindows({process_->pid(), "Tnastaveni", std::nullopt, true}).empty());
}

}  // namespace

}  // namespace e2e
