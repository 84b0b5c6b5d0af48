// The saver's mirror on the second monitor as a user sees it: the movie's picture
// stretched over monitor 2, nothing of it with one monitor, and the saver's ways out
// taking the mirror along.
#include <gtest/gtest.h>

#include "driver.h"
#include "player_suite.h"
#include "tools/swfgen/swfwriter.h"

#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

// Bounds for the saver's window to appear and for it to exit after being told to end.
constexpr Millis kStart = 8000ms;
constexpr Millis kEnd = 8000ms;
// Pause for windows and picture to settle before something is checked for being absent or
// unchanged.
constexpr Millis kCalm = 700ms;

// Four solid colours, all distinct from each other and from the 0x101010 background, so any probe
// can tell them apart.
constexpr std::uint32_t kRed = 0xE03030, kGreen = 0x30C040, kBlue = 0x3050E0, kYellow = 0xF0D020;

// Splits 0x00RRGGBB into bytes with full alpha; the casts keep the low 8 bits, e.g. 0xE03030 >> 8
// is 0xE030, giving green 0x30.
swf::Rgba Swf(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
            255};
}

// The screen's 1024 x 768 stage in four solid quadrants split at 3/4 across and 1/4 down,
// so that a copy that is not stretched in either direction puts the split elsewhere.
std::string QuadrantMovie() {
    // Stage in twips, 20 per pixel: W = 20480, H = 15360, and the split at X = 15360 (pixel 768),
    // Y = 3840 (pixel 192).
    constexpr int W = 1024 * 20, H = 768 * 20, X = W * 3 / 4, Y = H / 4;
    swfgen::MovieWriter movie(6, {0, W, 0, H}, 12.0f);
    movie.Background(Swf(0x101010));
    // Shape id 1 is what the Place below puts on the stage.
    swfgen::ShapeBuilder shape(1);
    shape.Rectangle(0, 0, X, Y, shape.SolidFill(Swf(kRed)));
    shape.Rectangle(X, 0, W, Y, shape.SolidFill(Swf(kGreen)));
    shape.Rectangle(0, Y, X, H, shape.SolidFill(Swf(kBlue)));
    shape.Rectangle(X, Y, W, H, shape.SolidFill(Swf(kYellow)));
    movie.Shape(1, shape);
    swfgen::Place place;
    place.character = 1;
    movie.Place(place);
    movie.ShowFrame();
    const auto bytes = movie.Finish(false);
    return {bytes.begin(), bytes.end()};
}

// Appends each monitor's full rectangle in enumeration order; a monitor whose info cannot be read
// is skipped, and TRUE keeps the enumeration going.
BOOL CALLBACK CollectMonitor(HMONITOR m, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(m, &info)) reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
    return TRUE;
}

// Every monitor as the system lists it, in its order.
std::vector<RECT> MonitorRects() {
    std::vector<RECT> list;
    EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

// The four quadrants inside r: 3 pixels either side of the split and at the corners.
std::string QuadrantMismatch(const Screenshot& shot, const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int sx = r.left + w * 3 / 4, sy = r.top + h / 4;
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    const Probe probes[] = {
        {r.left + 1, r.top + 1, kRed},       {sx - 3, sy - 3, kRed},   {r.right - 2, r.top + 1, kGreen},
        {sx + 3, sy - 3, kGreen},           {r.left + 1, r.bottom - 2, kBlue}, {sx - 3, sy + 3, kBlue},
        {r.right - 2, r.bottom - 2, kYellow}, {sx + 3, sy + 3, kYellow},
    };
    std::ostringstream out;
    for (const Probe& p : probes)
        if (shot.At(p.x, p.y) != p.colour)
            out << std::hex << " (" << std::dec << p.x << "," << p.y << ")=" << std::hex << shot.At(p.x, p.y)
                << " not " << p.colour;
    return out.str();
}

// Needs the player control registered by PlayerSuite; the folder's ".swf" is replaced by the
// quadrant movie after MakeComplete.
class MirrorBase : public PlayerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(registered_) << "pass --player=<path of the player control> (registration failed)";
        engine_ = ProgramPath("engine");
        ASSERT_FALSE(engine_.empty()) << "pass --engine=<path of saverbase.scr>";
        folder_.MakeComplete(engine_);
        folder_.Write(".swf", QuadrantMovie());
        MoveMouse(600, 500);
    }
    // Destroying the Process kills a saver that is still running, so none carries over into the
    // next case.
    void TearDown() override { process_.reset(); }

    // Each entry of changes replaces one ".c1" line by index, which must lie in 0 to 30; the saver
    // is then started with "/s".
    HWND Start(const std::map<int, std::string>& changes = {}) {
        auto lines = DefaultC1();
        for (const auto& [index, text] : changes) lines[static_cast<std::size_t>(index)] = text;
        folder_.WriteLines(".c1", lines);
        process_ = std::make_unique<Process>(folder_.program(), std::vector<std::string>{"/s"});
        HWND w = WaitWindow({process_->pid(), "Tsetric", std::nullopt, true}, kStart);
        if (!w) ADD_FAILURE() << "no saver window; windows " << DescribeWindows(process_->pid());
        return w;
    }
    // visibleOnly is false, so hidden mirror windows are counted as well.
    std::vector<HWND> Mirrors() const { return FindWindows({process_->pid(), "Tsetric2", std::nullopt, false}); }
    // True only for exit code 0 within kEnd; a timeout gives no value and so compares unequal.
    bool Ends() const { return process_->WaitExit(kEnd) == std::optional<DWORD>(0); }

    std::string engine_;
    SaverFolder folder_;
    std::unique_ptr<Process> process_;
};

class Mirror : public MirrorBase {
protected:
    void SetUp() override {
        monitors_ = MonitorRects();
        // A failed ASSERT in SetUp stops the case before MirrorBase::SetUp runs.
        ASSERT_EQ(monitors_.size(), 2u) << "these cases need the second monitor (scripts/testenv monitor2 on)";
        MirrorBase::SetUp();
    }
    std::vector<RECT> monitors_;
};

TEST_F(Mirror, CoversMonitorTwoWithTheMovieStretchedAndGoesWhenTheMouseEndsTheSaver) {
    HWND saver = Start();
    ASSERT_NE(saver, nullptr);
    HWND mirror = WaitWindow({process_->pid(), "Tsetric2", std::nullopt, true}, 3000ms);
    ASSERT_NE(mirror, nullptr) << DescribeWindows(process_->pid());
    EXPECT_EQ(Mirrors().size(), 1u);
    const RECT m = monitors_[1];
    const RECT r = WindowRectOf(mirror);
    EXPECT_TRUE(EqualRect(&r, &m)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // The mirror must have neither caption nor sizing frame and must not be topmost.
    EXPECT_EQ(GetWindowLongPtrA(mirror, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    EXPECT_EQ(GetWindowLongPtrA(mirror, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    // 1024 x 768 onto 800 x 600: the split moves from (768, 192) to (600, 150).
    std::string mismatch = "no screenshot";
    // Each poll takes a new screenshot; mismatch keeps the last result for the failure message.
    EXPECT_TRUE(WaitFor([&] { return (mismatch = QuadrantMismatch(Screenshot(), m)).empty(); }, 3000ms))
        << "mirror:" << mismatch;
    // Monitor 1 must show the same quadrants at its own size.
    EXPECT_EQ(QuadrantMismatch(Screenshot(), monitors_[0]), "") << "the saver's own picture";

    // From (600, 500), where SetUp parked the pointer, to (1, 0).
    MoveMouse(1, 0);
    EXPECT_TRUE(Ends()) << "a mouse move did not end the saver";
    // Process id 0 matches any process, so no visible mirror of any process may remain.
    EXPECT_TRUE(FindWindows({0, "Tsetric2", std::nullopt, true}).empty()) << "a mirror stayed on monitor 2";
    // (10, 10) inside monitor 2 lies in the red quadrant while the mirror shows.
    EXPECT_NE(Screenshot().At(m.left + 10, m.top + 10), kRed) << "the mirror's picture stayed";
}

TEST_F(Mirror, AClickOnTheMirrorLeavesItThereAndEscStillEndsTheSaver) {
    ASSERT_NE(Start({{24, "0"}}), nullptr);  // the mouse ends nothing
    HWND mirror = WaitWindow({process_->pid(), "Tsetric2", std::nullopt, true}, 3000ms);
    ASSERT_NE(mirror, nullptr);
    const RECT m = monitors_[1];
    Click(m.left + 300, m.top + 300);
    std::this_thread::sleep_for(kCalm);
    ASSERT_TRUE(process_->Running());
    const RECT r = WindowRectOf(mirror);
    EXPECT_TRUE(EqualRect(&r, &m)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    std::string mismatch = "no screenshot";
    EXPECT_TRUE(WaitFor([&] { return (mismatch = QuadrantMismatch(Screenshot(), m)).empty(); }, 2000ms))
        << "mirror after the click:" << mismatch;
    // The key goes to whichever of the saver's windows is active.
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Ends()) << "Esc did not end the saver after a click on the mirror";
}

// Run with the second monitor switched off (its own ctest entry does that).
class OneMonitor : public MirrorBase {
protected:
    void SetUp() override {
        ASSERT_EQ(MonitorRects().size(), 1u) << "this case needs one monitor (scripts/testenv monitor2 off)";
        MirrorBase::SetUp();
    }
};

TEST_F(OneMonitor, NoMirrorWindowAndTheSaverRunsAndEndsAsUsual) {
    HWND saver = Start();
    ASSERT_NE(saver, nullptr);
    std::this_thread::sleep_for(kCalm);
    EXPECT_TRUE(Mirrors().empty()) << DescribeWindows(process_->pid());
    // The saver's own picture on a primary monitor of 1024 x 768 at (0, 0).
    EXPECT_EQ(QuadrantMismatch(Screenshot(), RECT{0, 0, 1024, 768}), "");
    MoveMouse(1, 0);
    EXPECT_TRUE(Ends()) << "a mouse move did not end the saver";
}

}  // namespace

}  // namespace e2e
