/*
 * Support code for end-to-end tests that drive the program on Windows as a user would. SaverFolder
 * builds a throwaway folder in the temp directory holding an engine copy and its data files, and
 * Process starts a program in it and kills the program when the Process goes out of scope. Window
 * queries, synthetic mouse and key input and full-desktop Screenshots then let a test watch and
 * steer what the program shows. WaitFor and WaitSteady poll a predicate for the conditions that
 * take time to appear. ProgramPath reads the arguments that SetArguments must have stored first.
 */
#include "driver.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// Command-line arguments without the program name, filled by SetArguments and searched by
// ProgramPath.
std::vector<std::string> g_args;

// Quotes an argument for a CreateProcess command line: "a b" becomes "\"a b\"", an empty argument
// becomes "\"\"" so it still counts as one argument, and embedded quotes get a backslash.
std::string Quote(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A movie of one frame on a dark blue stage (800 x 600 pixels, 12 frames a second).
std::string TinyMovie() {
    // The RECT needs 5 + 4 * 15 = 65 bits, so it packs into 9 bytes with 7 zero bits of padding.
    std::vector<std::uint8_t> rect;
    {
        // RECT: 5 bits of field width (15), then xmin, xmax, ymin, ymax in twips.
        const int values[] = {0, 800 * 20, 0, 600 * 20};
        std::uint64_t acc = 0;
        int bits = 0;
        // Writes the low n bits of v, highest bit first; acc never holds more than 7 pending bits,
        // because a full byte is flushed at once.
        auto put = [&](std::uint32_t v, int n) {
            for (int i = n - 1; i >= 0; --i) {
                acc = (acc << 1) | ((v >> i) & 1u);
                if (++bits == 8) {
                    rect.push_back(static_cast<std::uint8_t>(acc));
                    acc = 0;
                    bits = 0;
                }
            }
        };
        put(15, 5);
        for (int v : values) put(static_cast<std::uint32_t>(v), 15);
        // Left-aligns the last partial byte: with 1 bit pending, acc << 7 puts it in the top bit.
        if (bits) rect.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
    }
    std::vector<std::uint8_t> body(rect);
    const std::uint8_t tail[] = {0x00, 0x0C, 0x01, 0x00,        // 12 fps, 1 frame
                                 0x43, 0x02, 0x10, 0x20, 0x60,  // SetBackgroundColor
                                 0x40, 0x00,                    // ShowFrame
                                 0x00, 0x00};                   // End
    body.insert(body.end(), std::begin(tail), std::end(tail));
    // 8 bytes of header (signature, version byte and this 4-byte length) plus the body, written
    // low byte first below.
    const std::uint32_t length = static_cast<std::uint32_t>(8 + body.size());
    std::string out = "FWS";
    out += static_cast<char>(6);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
    out.append(reinterpret_cast<const char*>(body.data()), body.size());
    return out;
}

std::string TinyBitmap() {
    // 2 x 2 pixels, 24 bits, bottom-up.
    const std::uint8_t bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                                2,   0,   0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0,
                                0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
                                0, 0, 255, 255, 255, 255, 0, 0};
    // The explicit size keeps every byte, the many zeros included, which a C-string constructor
    // would cut at the first zero.
    return std::string(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

// Shared by EnumWindows and EnumChildWindows; param is the vector to fill, and returning TRUE
// keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND w, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(w);
    return TRUE;
}

// Absolute input with MOUSEEVENTF_VIRTUALDESK maps 0..65535 onto the whole virtual desktop; half
// the width is added to round. With vx = 0 and vw = 1920, x = 1919 gives (1919 * 65535 + 960) /
// 1919 = 65535.
INPUT MouseInput(int x, int y, DWORD flags) {
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>(((x - vx) * 65535LL + vw / 2) / (vw - 1));
    in.mi.dy = static_cast<LONG>(((y - vy) * 65535LL + vh / 2) / (vh - 1));
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return in;
}

}  // namespace

// Tests pred before the clock, so pred runs at least once and gets a last try after the final
// sleep before the wait gives up.
bool WaitFor(const std::function<bool()>& pred, Millis timeout, Millis step) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

void SetArguments(int argc, char** argv) { g_args.assign(argv + 1, argv + argc); }

// Looks first for "--name=path" among the arguments, where the first match wins, then for an
// environment variable made of a fixed prefix and the upper-cased name; an empty result means
// neither is set.
std::string ProgramPath(const char* name) {
    const std::string prefix = std::string("--") + name + "=";
    for (const auto& a : g_args)
        if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
    std::string env = "GLIMMER_";
    for (const char* p = name; *p; ++p) env += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    char buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(env.c_str(), buffer, sizeof buffer);
    // GetEnvironmentVariableA returns 0 when the variable is missing and the needed size, at least
    // the buffer size, when it does not fit; both cases give an empty string.
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

SaverFolder::SaverFolder(const std::string& name) : name_(name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // Shared by every folder in this process, so two folders made in one run never share a name.
    static unsigned counter = 0;
    for (;;) {
        dir_ = std::string(temp) + "glimmer-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++counter);
        // A name left over from an earlier run with the same process id makes it try the next
        // counter; any other failure throws.
        if (CreateDirectoryA(dir_.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + dir_);
    }
}

// Removes only the folder's direct entries; a subfolder goes only if it is already empty, and
// anything left makes the last RemoveDirectoryA fail without notice.
SaverFolder::~SaverFolder() {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(fd.cFileName, ".") && std::strcmp(fd.cFileName, "..")) {
                const std::string p = dir_ + "\\" + fd.cFileName;
                // Clears read-only and other attributes so that DeleteFileA does not refuse the
                // file.
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryA(p.c_str());
                else
                    DeleteFileA(p.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(dir_.c_str());
}

void SaverFolder::InstallEngine(const std::string& enginePath) {
    // FALSE lets the copy overwrite an engine that is already there.
    if (!CopyFileA(enginePath.c_str(), program().c_str(), FALSE))
        throw std::runtime_error("cannot copy the engine from " + enginePath);
}

void SaverFolder::Write(const std::string& suffix, const std::string& bytes) {
    std::ofstream out(Path(suffix), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed, so this single check covers both open and write
    // errors.
    if (!out) throw std::runtime_error("cannot write " + Path(suffix));
}

void SaverFolder::WriteLines(const std::string& suffix, const std::vector<std::string>& lines) {
    std::string text;
    // Each line, the last included, ends with CRLF.
    for (const auto& l : lines) text += l + "\r\n";
    Write(suffix, text);
}

// Errors are ignored, so removing a file that is absent is not a failure.
void SaverFolder::Remove(const std::string& suffix) { DeleteFileA(Path(suffix).c_str()); }

std::optional<std::string> SaverFolder::Read(const std::string& suffix) const {
    std::ifstream in(Path(suffix), std::ios::binary);
    // A missing file gives nullopt, unlike an existing empty file, which gives an empty string.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SaverFolder::MakeComplete(const std::string& enginePath) {
    // The engine goes first, so a failed copy throws before any data file is written.
    InstallEngine(enginePath);
    WriteLines(".c1", DefaultC1());
    Write(".swf", TinyMovie());
    Write(".bmp", TinyBitmap());
}

// Thirty-one lines whose positions matter; lines not set here stay empty.
std::vector<std::string> DefaultC1() {
    std::vector<std::string> lines(31);
    lines[3] = "Stars settings";
    lines[4] = "Close it";
    lines[5] = "Stars password";
    lines[6] = "Save";
    lines[7] = "Cancel";
    lines[11] = "ShowAll";
    lines[13] = "0";
    lines[19] = "Stars";
    lines[23] = "7";
    lines[24] = "1";
    lines[25] = "0";
    lines[26] = "1";
    lines[27] = "1024";
    lines[28] = "768";
    lines[29] = "0";
    lines[30] = "No player here";
    return lines;
}

Process::Process(const std::string& program, const std::vector<std::string>& args) {
    std::string cmd = Quote(program);
    for (const auto& a : args) cmd += " " + Quote(a);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // CreateProcessA may write into its command line, so it gets a modifiable, zero-terminated
    // copy instead of cmd's buffer.
    std::vector<char> buffer(cmd.begin(), cmd.end());
    buffer.push_back('\0');
    // Wine now and then fails to spawn the host process and says "internal error" before the
    // program has run at all: that says nothing about the program, so it gets two more tries
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessA(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_)) break;
        const DWORD error = GetLastError();
        // Attempts 0, 1 and 2 give three tries in all, 500 ms apart.
        if (error != ERROR_INTERNAL_ERROR || attempt == 2)
            throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
        Sleep(500);
    }
}

// Kill runs first, so a test that drops its Process never leaves the child running.
Process::~Process() {
    Kill();
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

// A zero timeout only polls; a failed wait counts as not running.
bool Process::Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitExit(Millis timeout) const {
    // nullopt means the process was still running at the timeout, or the wait failed.
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

void Process::Kill() {
    if (Running()) {
        // A killed process reports exit code 99 to WaitExit.
        TerminateProcess(info_.hProcess, 99);
        // TerminateProcess only starts the end, so this waits up to 5 s for it to finish.
        WaitForSingleObject(info_.hProcess, 5000);
    }
}

// Looks at top-level windows only; a zero pid, an empty class name or no caption means that filter
// matches any window.
std::vector<HWND> FindWindows(const WindowQuery& q) {
    std::vector<HWND> all, found;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
    for (HWND w : all) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (q.pid && pid != q.pid) continue;
        if (q.visibleOnly && !IsWindowVisible(w)) continue;
        if (!q.className.empty() && ClassOf(w) != q.className) continue;
        if (q.caption && TextOf(w) != *q.caption) continue;
        found.push_back(w);
    }
    return found;
}

// The first match from FindWindows, or null once the timeout passes with none.
HWND WaitWindow(const WindowQuery& q, Millis timeout) {
    HWND hit = nullptr;
    WaitFor([&] {
        auto w = FindWindows(q);
        hit = w.empty() ? nullptr : w.front();
        return hit != nullptr;
    }, timeout);
    return hit;
}

std::string ClassOf(HWND w) {
    char name[256] = {};
    // GetClassNameA returns 0 on failure, which gives an empty string.
    int n = GetClassNameA(w, name, sizeof name);
    return std::string(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string TextOf(HWND w) {
    char text[4096] = {};
    DWORD_PTR got = 0;
    // The 2 s timeout and SMTO_ABORTIFHUNG keep a hung window from stalling the test; failure
    // gives an empty string, and longer text is cut to 4095 characters.
    if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &got))
        return {};
    return std::string(text, static_cast<std::size_t>(got));
}

RECT WindowRectOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

std::vector<HWND> Children(HWND w) {
    std::vector<HWND> out;
    EnumChildWindows(w, CollectWindow, reinterpret_cast<LPARAM>(&out));
    return out;
}

// Lists every window of pid, hidden ones included, as for example "[Button 'OK' shown
// 10,20-110,50] ", for failure messages.
std::string DescribeWindows(DWORD pid) {
    std::string out;
    for (HWND w : FindWindows({pid, "", std::nullopt, false})) {
        const RECT r = WindowRectOf(w);
        out += "[" + ClassOf(w) + " '" + TextOf(w) + "' " + (IsWindowVisible(w) ? "shown" : "hidden") + " " +
               std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + "] ";
    }
    return out.empty() ? "(no windows)" : out;
}

// Text of the child with id 0xFFFF in the first visible window of the "#32770" dialog class that
// has such a child.
std::optional<std::string> MessageBoxText(DWORD pid) {
    for (HWND box : FindWindows({pid, "#32770", std::nullopt, true})) {
        if (HWND text = GetDlgItem(box, 0xFFFF)) return TextOf(text);
    }
    return std::nullopt;
}

void MoveMouse(int x, int y) {
    INPUT in = MouseInput(x, y, MOUSEEVENTF_MOVE);
    SendInput(1, &in, sizeof in);
    // SendInput only queues the move, so this polls every 5 ms for up to 1 s until the cursor
    // reports the spot; if it never does, the function returns anyway.
    WaitFor([&] {
        POINT p = CursorPos();
        return p.x == x && p.y == y;
    }, 1000ms, 5ms);
}

void Click(int x, int y) {
    MoveMouse(x, y);
    // Both events go in one SendInput call, so no other input can come between the press and the
    // release.
    INPUT in[2] = {MouseInput(x, y, MOUSEEVENTF_LEFTDOWN), MouseInput(x, y, MOUSEEVENTF_LEFTUP)};
    SendInput(2, in, sizeof(INPUT));
}

void PressKey(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

POINT CursorPos() {
    POINT p{};
    GetCursorPos(&p);
    return p;
}

// True only if the cursor reaches spot within 2 s and is still there after calm, which catches
// something moving it away again.
bool CursorSettlesAt(POINT spot, Millis calm) {
    const auto at = [&] {
        const POINT p = CursorPos();
        return p.x == spot.x && p.y == spot.y;
    };
    if (!WaitFor(at, 2000ms)) return false;
    std::this_thread::sleep_for(calm);
    return at();
}

// Captures the whole virtual desktop, every monitor, into px_ with row 0 at the top.
Screenshot::Screenshot() {
    x0_ = GetSystemMetrics(SM_XVIRTUALSCREEN);
    y0_ = GetSystemMetrics(SM_YVIRTUALSCREEN);
    w_ = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    h_ = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    px_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w_;
    // A negative height makes the DIB top-down, so rows in px_ run in screen order.
    bi.bmiHeader.biHeight = -h_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w_, h_, screen, x0_, y0_, SRCCOPY);
    // Makes sure the BitBlt has finished writing before the bits are copied.
    GdiFlush();
    std::memcpy(px_.data(), bits, px_.size() * 4);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    // Clears the alpha byte so pixels compare as 0x00RRGGBB whatever GDI left in it.
    for (auto& p : px_) p &= 0x00FFFFFF;
}

// Takes screen coordinates: with x0_ = -1920, screen x -1920 is column 0. Points outside the
// capture read 0, the same as black.
std::uint32_t Screenshot::At(int x, int y) const {
    x -= x0_;
    y -= y0_;
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
}

// Smallest box, with right and bottom exclusive, around every pixel in r that differs from c;
// nullopt if all of them equal c. One differing pixel at (5, 7) gives {5, 7, 6, 8}.
std::optional<RECT> Screenshot::BoundsNot(const RECT& r, std::uint32_t c) const {
    std::optional<RECT> box;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (At(x, y) != c) {
                if (!box) box = RECT{x, y, x + 1, y + 1};
                box->left = std::min<LONG>(box->left, x);
                box->top = std::min<LONG>(box->top, y);
                box->right = std::max<LONG>(box->right, x + 1);
                box->bottom = std::max<LONG>(box->bottom, y + 1);
            }
    return box;
}

bool Screenshot::SaveBmp(const std::string& path) const {
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = w_;
    // Negative height marks the pixels as top-down, matching px_; 0x4D42 is "BM" written low byte
    // first.
    ih.biHeight = -h_;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    const DWORD bytes = static_cast<DWORD>(px_.size() * 4);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + bytes;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    out.write(reinterpret_cast<const char*>(&ih), sizeof ih);
    out.write(reinterpret_cast<const char*>(px_.data()), bytes);
    return static_cast<bool>(out);
}

int MonitorCount() { return GetSystemMetrics(SM_CMONITORS); }

namespace {

// Loads the library, calls its no-argument export and unloads it; a missing library or export
// counts as failure, and only S_OK counts as success.
bool CallServer(const std::string& path, const char* entry) {
    HMODULE server = LoadLibraryA(path.c_str());
    if (!server) return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto* fn = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(server, entry)));
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(server);
    return hr == S_OK;
}

}  // namespace

bool RegisterPlayer(const std::string& path) { return CallServer(path, "DllRegisterServer"); }
bool UnregisterPlayer(const std::string& path) { return CallServer(path, "DllUnregisterServer"); }

DisplayMode CurrentDisplayMode() {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // Returns a default DisplayMode when the current settings cannot be read.
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return {};
    return {mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency};
}

// Runs the probe program with a fresh temp file as its only argument and expects it to exit with 0
// within 10 s after writing "width height frequency" there; any failure gives a default
// DisplayMode.
DisplayMode ObservedDisplayMode() {
    const std::string probe = ProgramPath("probe");
    if (probe.empty()) return {};
    char dir[MAX_PATH], file[MAX_PATH];
    if (!GetTempPathA(sizeof dir, dir) || !GetTempFileNameA(dir, "mod", 0, file)) return {};
    DisplayMode mode;
    {
        Process run(probe, {file});
        if (run.WaitExit(10000ms) == std::optional<DWORD>(0)) {
            if (FILE* in = std::fopen(file, "r")) {
                unsigned long w = 0, h = 0, f = 0;
                if (std::fscanf(in, "%lu %lu %lu", &w, &h, &f) == 3) mode = {w, h, f};
                std::fclose(in);
            }
        }
    }
    DeleteFileA(file);
    return mode;
}

bool ChangeDisplayMode(const DisplayMode& wanted) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode.dmPelsWidth = wanted.width;
    mode.dmPelsHeight = wanted.height;
    mode.dmDisplayFrequency = wanted.frequency;
    // Flags 0 change the mode for now only, without storing it.
    return ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
}

// True once pred has held on every check for at least hold; a single false restarts the count.
// With hold 500 ms and step 100 ms, checks that pass from t = 0 return at t = 500. A timeout
// shorter than hold can never succeed.
bool WaitSteady(const std::function<bool()>& pred, Millis hold, Millis timeout, Millis step) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::optional<std::chrono::steady_clock::time_point> since;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!pred())
            since.reset();
        else if (!since)
            since = now;
        else if (now - *since >= hold)
            return true;
        if (now >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

std::string BitmapFile(int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel) {
    // Rows pad to 4 bytes: width 5 needs 15 bytes, so the stride is 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t bitsSize = stride * static_cast<std::size_t>(height);
    std::string out;
    auto u16 = [&](std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header.
    u32(static_cast<std::uint32_t>(54 + bitsSize));
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(static_cast<std::uint32_t>(bitsSize));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // A positive height means bottom-up, so the last row is written first; pixel returns
    // 0x00RRGGBB, stored as blue, green, red.
    for (int row = height - 1; row >= 0; --row) {
        std::size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, row);
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>((c >> 8) & 0xFF);
            out += static_cast<char>((c >> 16) & 0xFF);
        }
        // Pads the row with zeros up to the stride.
        out.resize(start + stride, '\0');
    }
    return out;
}

// Screen position of the client area's top-left corner.
POINT ClientOrigin(HWND w) {
    POINT p{0, 0};
    ClientToScreen(w, &p);
    return p;
}


}  // namespace e2e
