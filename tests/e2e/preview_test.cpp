// The preview as the display settings dialog meets it: the saver is started with the
// handle of a child window that this process owns, draws into it, and ends when that
// window goes away. This Wine drops drawing into another process's window, so the
// picture itself is checked on the engine's drawing loop run in this process.
#include <gtest/gtest.h>

#include "driver.h"
#include "player_suite.h"
#include "engine/preview.h"
#include "engine/side_files.h"
#include "tools/swfgen/swfwriter.h"
#include "ui/application.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace e2e {

namespace {

constexpr Millis kEnd = 3000ms;
constexpr Millis kCalm = 700ms;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;  // the dialog around the host
constexpr std::uint32_t kGrey = 0x808080;   // the host before the saver draws
constexpr std::uint32_t kBlue = 0x102060;   // the movies' stage
constexpr std::uint32_t kRed = 0xE02020;
constexpr std::uint32_t kGreen = 0x20C020;
constexpr int kControlWidth = 154, kControlHeight = 113;

swf::Rgba Rgb(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 255};
}

std::string Text(const swfgen::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// 800 x 600 blue stage with a red 200 x 150 block in its top-left corner: scaled to
// show all, the block sits at the picture's top-left; unscaled, the picture is the
// stage's blue middle.
std::string CornerMovie() {
    swfgen::MovieWriter movie(6, {0, 800 * 20, 0, 600 * 20}, 12.0f);
    movie.Background(Rgb(kBlue));
    swfgen::ShapeBuilder block(1);
    block.Rectangle(0, 0, 200 * 20, 150 * 20, block.SolidFill(Rgb(kRed)));
    movie.Shape(1, block);
    swfgen::Place place;
    place.character = 1;
    movie.Place(place);
    movie.ShowFrame();
    return Text(movie.Finish(false));
}

// Red with a stop on frame 1, green on frame 2, 4 frames a second: once stopped it
// stays red unless something plays it again.
std::string StoppingMovie() {
    swfgen::MovieWriter movie(6, {0, 800 * 20, 0, 600 * 20}, 4.0f);
    movie.Background(Rgb(kBlue));
    swfgen::ShapeBuilder red(1), green(1);
    red.Rectangle(0, 0, 800 * 20, 600 * 20, red.SolidFill(Rgb(kRed)));
    green.Rectangle(0, 0, 800 * 20, 600 * 20, green.SolidFill(Rgb(kGreen)));
    movie.Shape(1, red);
    movie.Shape(2, green);
    swfgen::Place place;
    place.character = 1;
    movie.Place(place);
    movie.Tag(12, {0x07, 0x00});  // DoAction: stop
    movie.ShowFrame();
    movie.Remove(1);
    place.character = 2;
    movie.Place(place);
    movie.ShowFrame();
    return Text(movie.Finish(false));
}

LRESULT CALLBACK PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A dialog-like top-level window with the host child inside, as the display settings
// dialog hands over its preview area.
class Host {
public:
    static constexpr POINT kDialogAt{120, 100};
    static constexpr POINT kHostAt{30, 30};

    Host(int width, int height, bool shown) {
        Register("PreviewTestDialog", white_);
        Register("PreviewTestHost", grey_);
        dialog_ = CreateWindowExA(WS_EX_TOOLWINDOW, "PreviewTestDialog", "Preview test", WS_POPUP | WS_CLIPCHILDREN,
                                  kDialogAt.x, kDialogAt.y, width + 2 * kHostAt.x, height + 2 * kHostAt.y, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        host_ = CreateWindowExA(0, "PreviewTestHost", "", WS_CHILD | (shown ? WS_VISIBLE : 0u), kHostAt.x, kHostAt.y,
                                width, height, dialog_, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(dialog_, SW_SHOWNOACTIVATE);
        UpdateWindow(dialog_);
        Pump();
    }
    ~Host() {
        if (IsWindow(dialog_)) DestroyWindow(dialog_);
        Pump();
        DeleteObject(white_);
        DeleteObject(grey_);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND host() const { return host_; }
    HWND dialog() const { return dialog_; }
    // The handle as the system passes it: decimal, or in the hexadecimal forms.
    std::string Handle(const char* prefix = "") const {
        const auto value = static_cast<unsigned long>(static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(host_)));
        char text[32];
        std::snprintf(text, sizeof text, *prefix ? "%s%lX" : "%s%lu", prefix, value);
        return text;
    }
    // The host's area on the screen.
    RECT Area() const { return WindowRectOf(host_); }
    std::uint32_t At(const Screenshot& shot, int x, int y) const {
        const RECT r = Area();
        return shot.At(r.left + x, r.top + y);
    }

    static void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // WaitFor with this thread's windows served meanwhile.
    static bool Wait(const std::function<bool()>& pred, Millis timeout) {
        return WaitFor([&] {
            Pump();
            return pred();
        }, timeout);
    }

private:
    static void Register(const char* name, HBRUSH brush) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &PlainWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = brush;
        wc.lpszClassName = name;
        UnregisterClassA(name, wc.hInstance);
        RegisterClassA(&wc);
    }

    HBRUSH white_ = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
    HBRUSH grey_ = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    HWND dialog_ = nullptr;
    HWND host_ = nullptr;
};

// The player control registered for the whole suite.
class WithPlayer : public PlayerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(registered_) << "pass --player=<path of the player control> (registration failed)";
    }

};

// ---- The saver program in preview mode, watched from outside.

class Preview : public WithPlayer {
protected:
    void SetUp() override {
        WithPlayer::SetUp();
        if (HasFatalFailure()) return;
        engine_ = ProgramPath("engine");
        ASSERT_FALSE(engine_.empty()) << "pass --engine=<path of saverbase.scr>";
        folder_.MakeComplete(engine_);
        folder_.Write(".swf", CornerMovie());
    }
    void TearDown() override { process_.reset(); }

    void Start(const std::vector<std::string>& args) {
        process_ = std::make_unique<Process>(folder_.program(), args);
    }
    // The movie host exists (hidden) once the start-up is through.
    bool MovieHostMade() const {
        return Host::Wait([&] { return !FindWindows({process_->pid(), "Tneviditelny2", std::nullopt, false}).empty(); },
                          kStart);
    }
    // Running after a while, with no window of its own on the screen.
    void KeepsRunningUnseen() const {
        Host::Wait([] { return false; }, kCalm);
        EXPECT_TRUE(process_->Running()) << "ended while its host was there";
        EXPECT_TRUE(FindWindows({process_->pid(), "", std::nullopt, true}).empty())
            << "the preview showed a window: " << Windows();
    }
    // The host's thread goes on serving its windows meanwhile, as a dialog does.
    bool EndsAtOnce() const {
        Host::Wait([&] { return !process_->Running(); }, kEnd);
        return process_->WaitExit(0ms) == std::optional<DWORD>(0);
    }
    std::string Windows() const { return DescribeWindows(process_->pid()); }

    static constexpr Millis kStart = 8000ms;
    std::string engine_;
    SaverFolder folder_;
    std::unique_ptr<Process> process_;
};

enum class End { DestroyHost, HideHost, HideDialog };

struct LifeCase {
    const char* prefix;  // the handle's form
    bool shownAtStart;
    End end;
};

TEST_F(Preview, WaitsForItsHostDrawsUnseenAndEndsWhenTheHostGoes) {
    const LifeCase cases[] = {
        {"", true, End::DestroyHost},
        {"$", false, End::HideHost},
        {"0x", true, End::HideDialog},
        {"", false, End::DestroyHost},  // destroyed before it ever showed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "handle form '" << c.prefix << "'"
                                          << (c.shownAtStart ? "" : ", host shown late") << ", end "
                                          << static_cast<int>(c.end));
        Host host(200, 150, c.shownAtStart);
        Start({"/p", host.Handle(c.prefix)});
        ASSERT_TRUE(MovieHostMade()) << "no movie host; running " << process_->Running() << ", windows "
                                     << Windows();
        KeepsRunningUnseen();
        if (!c.shownAtStart && c.end != End::DestroyHost) {
            ShowWindow(host.host(), SW_SHOWNA);
            KeepsRunningUnseen();
        }
        switch (c.end) {
            case End::DestroyHost: DestroyWindow(host.host()); break;
            case End::HideHost: ShowWindow(host.host(), SW_HIDE); break;
            case End::HideDialog: ShowWindow(host.dialog(), SW_HIDE); break;
        }
        EXPECT_TRUE(EndsAtOnce()) << "the preview outlived its host; windows " << Windows();
    }
}

TEST_F(Preview, BadOrMissingHandleEndsAtOnce) {
    Host host(200, 150, true);
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    char goneText[32];
    std::snprintf(goneText, sizeof goneText, "%lu",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(gone))));
    DestroyWindow(gone);
    const std::vector<std::vector<std::string>> cases = {
        {"/p"},
        {"-P", "host"},
        {"p", host.Handle() + " "},
        {"/p", "4294967296"},
        {"/p", goneText},  // names no window
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::Message() << "arguments '" << args[0] << "' '" << (args.size() > 1 ? args[1] : "")
                                          << "'");
        Start(args);
        EXPECT_TRUE(EndsAtOnce()) << "still running; windows " << Windows();
    }
}

TEST_F(Preview, UnreadableC1IsReportedAndThePreviewGoesOn) {
    // Held open with no sharing: it exists, but the saver cannot read it.
    HANDLE lock = CreateFileA(folder_.Path(".c1").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    Host host(200, 150, true);
    Start({"/p", host.Handle()});
    std::optional<std::string> text;
    Host::Wait([&] { return (text = MessageBoxText(process_->pid())).has_value(); }, kStart);
    CloseHandle(lock);
    ASSERT_TRUE(text.has_value()) << "no error box; windows " << Windows();
    EXPECT_FALSE(text->empty());
    for (HWND box : FindWindows({process_->pid(), "#32770", std::nullopt, true})) PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Host::Wait([&] { return !MessageBoxText(process_->pid()); }, kEnd));
    KeepsRunningUnseen();
    DestroyWindow(host.host());
    EXPECT_TRUE(EndsAtOnce());
}

// ---- The engine's drawing loop in this process, where the host's pixels can be read.

// The host's client area as it shows now.
class Picture {
public:
    explicit Picture(HWND window) {
        RECT r{};
        GetClientRect(window, &r);
        w_ = r.right;
        h_ = r.bottom;
        px_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w_;
        bi.bmiHeader.biHeight = -h_;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        HDC dc = GetDC(window);
        HDC mem = CreateCompatibleDC(dc);
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w_, h_, dc, 0, 0, SRCCOPY);
        GdiFlush();
        if (bits) std::memcpy(px_.data(), bits, px_.size() * 4);
        SelectObject(mem, old);
        DeleteObject(dib);
        DeleteDC(mem);
        ReleaseDC(window, dc);
    }
    int width() const { return w_; }
    int height() const { return h_; }
    std::uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0xFFFFFFFF;
        return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)] & 0xFFFFFF;
    }
    // Bounding box of the pixels that are not of colour c (right and bottom exclusive).
    std::optional<RECT> BoundsNot(std::uint32_t c) const {
        std::optional<RECT> box;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (At(x, y) != c) {
                    if (!box) box = RECT{x, y, x + 1, y + 1};
                    box->left = std::min<LONG>(box->left, x);
                    box->top = std::min<LONG>(box->top, y);
                    box->right = std::max<LONG>(box->right, x + 1);
                    box->bottom = std::max<LONG>(box->bottom, y + 1);
                }
        return box;
    }

private:
    int w_ = 0, h_ = 0;
    std::vector<std::uint32_t> px_;
};

class PreviewDrawing : public WithPlayer {
protected:
    void SetUp() override {
        WithPlayer::SetUp();
        if (HasFatalFailure()) return;
        base_ = engine::SideFileBase();
        Write(".swf", CornerMovie());
        WriteC1("ShowAll");
        ui::App().Initialize();
    }
    void TearDown() override {
        DeleteFileA((base_ + ".c1").c_str());
        DeleteFileA((base_ + ".swf").c_str());
    }

    void Write(const char* suffix, const std::string& bytes) const {
        std::ofstream((base_ + suffix).c_str(), std::ios::binary) << bytes;
    }
    void WriteC1(const std::string& scale) const {
        auto lines = DefaultC1();
        lines[11] = scale;
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        Write(".c1", text);
    }

    // Creates the movie host, then runs the drawing loop until `done` holds for the
    // host's picture (looked at every 30 ms) or 5 s have passed; then hides the host,
    // which ends the loop. Gives the last picture looked at.
    Picture Draw(Host& host, const std::function<bool(const Picture&)>& done) {
        auto form = ui::App().MakeForm<engine::Tneviditelny2>();
        current_ = {&host, done, Picture(host.host()), GetTickCount()};
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, &PreviewDrawing::LookAtHost);
        drew_ = engine::WaitUntilVisible(host.host()) && engine::DrawUntilHidden(host.host());
        KillTimer(nullptr, timer);
        return current_.last;
    }

    struct Watch {
        Host* host;
        std::function<bool(const Picture&)> done;
        Picture last;
        DWORD since;
    };
    static void CALLBACK LookAtHost(HWND, UINT, UINT_PTR, DWORD) {
        if (!IsWindowVisible(current_.host->host())) return;
        current_.last = Picture(current_.host->host());
        if (current_.done(current_.last) || GetTickCount() - current_.since > 5000)
            ShowWindow(current_.host->host(), SW_HIDE);
    }

    static inline Watch current_{nullptr, {}, Picture(nullptr), 0};
    std::string base_;
    bool drew_ = false;
};

bool ShowsStage(const Picture& p) { return p.At(60, 40) == kBlue; }

struct SizeCase {
    int width, height;
};

TEST_F(PreviewDrawing, ControlsPictureSitsUnscaledAtTheHostsCornerOnBlack) {
    for (const SizeCase c : {SizeCase{200, 150}, SizeCase{100, 60}, SizeCase{154, 113}}) {
        SCOPED_TRACE(::testing::Message() << "host " << c.width << "x" << c.height);
        Host host(c.width, c.height, true);
        const Picture p = Draw(host, &ShowsStage);
        ASSERT_TRUE(drew_);
        ASSERT_TRUE(ShowsStage(p)) << "no movie in the host: " << std::hex << p.At(60, 40);
        // One pixel more than the host, as the size is taken.
        EXPECT_EQ(engine::PreviewWidth, c.width + 1);
        EXPECT_EQ(engine::PreviewHeight, c.height + 1);
        // The whole stage in the control's 154 x 113 pixels, the red block at its corner.
        EXPECT_EQ(p.At(20, 14), kRed);
        const auto drawn = p.BoundsNot(kBlack);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(drawn->left, 0);
        EXPECT_EQ(drawn->top, 0);
        EXPECT_EQ(drawn->right, std::min(c.width, kControlWidth));
        EXPECT_EQ(drawn->bottom, std::min(c.height, kControlHeight));
        EXPECT_EQ(p.At(c.width - 1, c.height - 1), c.width > kControlWidth ? kBlack : kBlue);
    }
}

TEST_F(PreviewDrawing, ScaleLineNoscaleShowsTheWholeStageOtherSpellingsPassUnchanged) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"noscale", kRed},   // read as show-all: the corner block is in the picture
        {"NoScale", kBlue},  // unscaled: the stage's middle
        {"ShowAll", kRed},
    };
    for (const auto& [scale, corner] : cases) {
        SCOPED_TRACE(scale);
        WriteC1(scale);
        Host host(200, 150, true);
        const Picture p = Draw(host, &ShowsStage);
        ASSERT_TRUE(ShowsStage(p)) << "no movie in the host";
        EXPECT_EQ(p.At(20, 14), corner);
    }
}

TEST_F(PreviewDrawing, StoppedMovieIsPlayedAgain) {
    Write(".swf", StoppingMovie());
    Host host(200, 150, true);
    // Red is the stop; each return to green is a new start.
    int greens = 0;
    std::uint32_t last = 0;
    Draw(host, [&](const Picture& p) {
        const std::uint32_t now = p.At(60, 40);
        if (now == kGreen && last != kGreen) ++greens;
        if (now == kRed || now == kGreen) last = now;
        return greens >= 3;
    });
    EXPECT_GE(greens, 3) << "the movie stayed stopped";
}

TEST_F(PreviewDrawing, HostGoneBeforeItShowedDrawsNothing) {
    Host host(200, 150, false);
    auto form = ui::App().MakeForm<engine::Tneviditelny2>();
    DestroyWindow(host.host());
    EXPECT_FALSE(engine::WaitUntilVisible(host.host()));
}

}  // namespace
}  // namespace e2e
