// The mirror on the second monitor: the stretching copy between the two pictures, the
// window on its monitor, and the tick with our player control, timed.
#include "engine/mirror_window.h"
#include "tools/swfgen/swfwriter.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/screen.h"
#include "ui/shockwave_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

constexpr std::uint32_t kRed = 0xE03030, kGreen = 0x30C040, kBlue = 0x3050E0, kYellow = 0xF0D020;
constexpr std::uint32_t kMarker = 0x808080;

void Fill(ui::Bitmap& b, const RECT& r, std::uint32_t rgb) {
    HBRUSH brush = ::CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    ::FillRect(b.Canvas(), &r, brush);
    ::DeleteObject(brush);
}

// Red, green / blue, yellow quadrants split at (splitX, splitY).
void Quadrants(ui::Bitmap& b, int splitX, int splitY) {
    const int w = b.Width(), h = b.Height();
    Fill(b, {0, 0, splitX, splitY}, kRed);
    Fill(b, {splitX, 0, w, splitY}, kGreen);
    Fill(b, {0, splitY, splitX, h}, kBlue);
    Fill(b, {splitX, splitY, w, h}, kYellow);
}

// The colour of each quadrant of a w x h picture, probed 3 pixels from the split
// point and at the corners.
void ExpectQuadrants(const ui::Bitmap& b, int splitX, int splitY, const std::string& what) {
    const int w = b.Width() - 1, h = b.Height() - 1;
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    const Probe probes[] = {
        {0, 0, kRed},          {splitX - 3, splitY - 3, kRed},   {w, 0, kGreen},  {splitX + 3, splitY - 3, kGreen},
        {0, h, kBlue},         {splitX - 3, splitY + 3, kBlue},  {w, h, kYellow}, {splitX + 3, splitY + 3, kYellow},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(b.Pixel(p.x, p.y), p.colour) << what << " at " << p.x << "," << p.y << std::hex << " got "
                                                << b.Pixel(p.x, p.y);
}

struct StretchCase {
    int sourceW, sourceH;  // the saver's picture
    int targetW, targetH;  // the mirror window
};

TEST(StretchPicture, ScalesEachDirectionOnItsOwnToTheMirrorsSize) {
    const StretchCase cases[] = {
        {1024, 768, 800, 600},    // the test display's second monitor
        {800, 600, 1920, 1080},   // a lowered primary screen on a large monitor
        {1280, 1024, 1280, 720},  // squeezed vertically only
        {1024, 768, 1024, 768},   // same size
        {640, 480, 333, 777},     // odd sizes, the aspect turned round
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.sourceW) + "x" + std::to_string(c.sourceH) + " to " +
                                 std::to_string(c.targetW) + "x" + std::to_string(c.targetH);
        ui::Bitmap from, to;
        from.SetSize(c.sourceW, c.sourceH);
        to.SetSize(c.targetW, c.targetH);
        // The split at 3/4 across and 1/4 down shows that each direction has its own scale.
        Quadrants(from, c.sourceW * 3 / 4, c.sourceH / 4);
        engine::StretchPicture(from, {0, 0, c.sourceW, c.sourceH}, to, {0, 0, c.targetW, c.targetH});
        ExpectQuadrants(to, c.targetW * 3 / 4, c.targetH / 4, what);
    }
}

TEST(StretchPicture, CopiesOnlyTheSourceRectangleAndNothingForAnEmptyOne) {
    ui::Bitmap from, to;
    from.SetSize(400, 300);
    to.SetSize(200, 100);
    Quadrants(from, 200, 150);

    // The saver's picture smaller than the hidden one (a lowered screen): only its part.
    engine::StretchPicture(from, {0, 0, 200, 150}, to, {0, 0, 200, 100});
    EXPECT_EQ(to.Pixel(0, 0), kRed);
    EXPECT_EQ(to.Pixel(199, 99), kRed);

    const RECT empties[][2] = {
        {{0, 0, 0, 150}, {0, 0, 200, 100}},
        {{0, 0, 200, 0}, {0, 0, 200, 100}},
        {{0, 0, 200, 150}, {0, 0, 0, 100}},
        {{50, 50, 10, 10}, {0, 0, 200, 100}},
    };
    for (const auto& e : empties) {
        Fill(to, {0, 0, 200, 100}, kMarker);
        engine::StretchPicture(from, e[0], to, e[1]);
        EXPECT_EQ(to.Pixel(100, 50), kMarker);
    }
    ui::Bitmap none;
    engine::StretchPicture(none, {0, 0, 200, 150}, to, {0, 0, 200, 100});
    EXPECT_EQ(to.Pixel(100, 50), kMarker);
    engine::StretchPicture(from, {0, 0, 200, 150}, none, {0, 0, 200, 100});  // must not crash
}

// ---------------------------------------------------------------- the tick with the control

constexpr char kServerKey[] = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";

std::string WinePath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::optional<std::string> RegisteredServer() {
    char value[MAX_PATH] = {};
    LONG size = sizeof value;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, kServerKey, value, &size) != ERROR_SUCCESS) return std::nullopt;
    return std::string(value);
}

bool CallServer(const std::string& path, const char* entry) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (!module) return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(module, entry)));
    HRESULT hr = fn ? fn() : E_FAIL;
    ::FreeLibrary(module);
    return SUCCEEDED(hr);
}

void Pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ui::App().ProcessMessages();
        ::Sleep(5);
    }
}

swf::Rgba Swf(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
            255};
}

// A 1024 x 768 stage of four solid quadrants split at 3/4 across and 1/4 down; with
// `swapped` the left and right colours change places.
std::vector<std::uint8_t> QuadrantMovie(bool swapped) {
    constexpr int W = 1024 * 20, H = 768 * 20, X = W * 3 / 4, Y = H / 4;
    swfgen::MovieWriter movie(6, {0, W, 0, H}, 12.0f);
    movie.Background(Swf(0x101010));
    swfgen::ShapeBuilder shape(1);
    shape.Rectangle(0, 0, X, Y, shape.SolidFill(Swf(swapped ? kGreen : kRed)));
    shape.Rectangle(X, 0, W, Y, shape.SolidFill(Swf(swapped ? kRed : kGreen)));
    shape.Rectangle(0, Y, X, H, shape.SolidFill(Swf(swapped ? kYellow : kBlue)));
    shape.Rectangle(X, Y, W, H, shape.SolidFill(Swf(swapped ? kBlue : kYellow)));
    movie.Shape(1, shape);
    swfgen::Place place;
    place.character = 1;
    movie.Place(place);
    movie.ShowFrame();
    return movie.Finish(false);
}

constexpr ui::ControlLayout kMovieControls[] = {
    {.kind = ui::Kind::ShockwaveFlash, .name = "swfFlash", .bounds = {0, 0, 1024, 768}, .menu = false,
     .scale = "ExactFit"},
};
constexpr ui::FormLayout kMovieForm{
    .className = "TMirrorTestSaver",
    .name = "saver",
    .caption = "Saver",
    .bounds = {0, 0, 1024, 768},
    .borderStyle = ui::BorderStyle::None,
    .controls = kMovieControls,
};

class MirrorTick : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::App().Initialize();
        before_ = RegisteredServer();
        const auto dir = std::filesystem::temp_directory_path();
        const auto stem = "glimmer_mirror_" + std::to_string(::GetCurrentProcessId());
        for (bool swapped : {false, true}) {
            auto& path = swapped ? swappedMovie_ : movie_;
            path = dir / (stem + (swapped ? "_b.swf" : "_a.swf"));
            const auto bytes = QuadrantMovie(swapped);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
    }
    static void TearDownTestSuite() {
        CallServer(WinePath(PLAYER_CONTROL_PATH), "DllUnregisterServer");
        if (before_) CallServer(*before_, "DllRegisterServer");
        std::error_code ignored;
        std::filesystem::remove(movie_, ignored);
        std::filesystem::remove(swappedMovie_, ignored);
    }

    static inline std::optional<std::string> before_;
    static inline std::filesystem::path movie_, swappedMovie_;
};

TEST_F(MirrorTick, CopiesTheMoviesPictureStretchedOntoTheSecondMonitorWithinItsInterval) {
    ASSERT_TRUE(CallServer(WinePath(PLAYER_CONTROL_PATH), "DllRegisterServer"));
    ui::FormPtr<ui::Form> saver(new ui::Form(kMovieForm));
    auto& flash = saver->Find<ui::TShockwaveFlash>("swfFlash");
    flash.SetMovie(movie_.string());
    flash.Play();
    saver->Show();  // the tick redraws the movie on its own screen too
    Pump(100);

    auto mirror = ui::App().MakeForm<engine::Tsetric2>();
    ASSERT_EQ(engine::setric2, mirror.get());
    const auto monitors = ui::Screen::Monitors();
    if (monitors.size() > 1) {
        // On the monitor at index 1, whatever the layout's centring did.
        const ui::Monitor& m = monitors[1];
        RECT r;
        ::GetWindowRect(mirror->Handle(), &r);
        EXPECT_EQ(r.left, m.left);
        EXPECT_EQ(r.top, m.top);
        EXPECT_EQ(r.right - r.left, m.width);
        EXPECT_EQ(r.bottom - r.top, m.height);
        EXPECT_TRUE(::IsWindowVisible(mirror->Handle()));
        EXPECT_EQ(::GetWindowLongPtrA(mirror->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    }
    const int w = mirror->Width(), h = mirror->Height();
    EXPECT_EQ(mirror->imgKreslit.Width(), w);
    EXPECT_EQ(mirror->imgKreslit.Height(), h);
    EXPECT_EQ(mirror->imgKreslit.Picture().Width(), w);
    EXPECT_EQ(mirror->imgKreslit.Picture().Height(), h);

    // What the saver window's activation gives the mirror.
    mirror->SetSourceSize(1024, 768);
    EXPECT_FALSE(::IsWindowVisible(mirror->imgPrechodne.Handle()));
    const RECT source{0, 0, 1024, 768};

    // The best of a few rounds: the machine's other work only ever adds to a round.
    double perTick = 1e9;
    for (int round = 0; round < 5; ++round) {
        constexpr int kTicks = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) {
            engine::MirrorTick(flash, *mirror, source);
            ::UpdateWindow(mirror->imgKreslit.Handle());  // the redraw the tick asks for
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        perTick = std::min(perTick, took.count() / kTicks);
    }
    std::printf("mirror tick: %.2f ms (1024x768 to %dx%d)\n", perTick, w, h);
    RecordProperty("mirror_tick_ms", std::to_string(perTick));
    EXPECT_EQ(engine::MirrorTargetRect.right, w);
    EXPECT_EQ(engine::MirrorTargetRect.bottom, h);
    ExpectQuadrants(mirror->imgKreslit.Picture(), w * 3 / 4, h / 4, "first movie");
    // Longer than its 10 ms interval, the timer would hold the UI thread all the time.
    EXPECT_LT(perTick, 10.0);

    // A new picture reaches the mirror at the next tick.
    flash.SetMovie(swappedMovie_.string());
    Pump(100);
    engine::MirrorTick(flash, *mirror, source);
    EXPECT_EQ(mirror->imgKreslit.Picture().Pixel(0, 0), kGreen);
    EXPECT_EQ(mirror->imgKreslit.Picture().Pixel(w - 1, h - 1), kBlue);

    // Activated, the window stays where it shows.
    if (monitors.size() > 1) {
        mirror->SetBounds(0, 0, 300, 200);
        mirror->FormActivate();
        EXPECT_EQ(mirror->Left(), monitors[1].left);
        EXPECT_EQ(mirror->Width(), monitors[1].width);
        EXPECT_EQ(mirror->imgKreslit.Picture().Width(), monitors[1].width);
    }
    mirror.reset();
    EXPECT_EQ(engine::setric2, nullptr) << "a destroyed mirror must not stay the mirror";
}

}  // namespace
