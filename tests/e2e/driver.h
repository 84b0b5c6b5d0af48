// End-to-end driver: runs the programs under test as a user would meet them and
// observes them from outside: windows, texts, pixels, exit codes and files.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Polls until pred holds or the time is up; never waits unbounded.
bool WaitFor(const std::function<bool()>& pred, Millis timeout, Millis step = 20ms);

// Path of a program under test, from "--name=path" on the command line or the
// environment variable of the same name in capitals (GLIMMER_ENGINE for --engine).
std::string ProgramPath(const char* name);
void SetArguments(int argc, char** argv);

// A temporary folder holding one screensaver: the engine under a name plus side files.
class SaverFolder {
public:
    explicit SaverFolder(const std::string& name = "Stars");
    ~SaverFolder();
    SaverFolder(const SaverFolder&) = delete;
    SaverFolder& operator=(const SaverFolder&) = delete;

    const std::string& dir() const { return dir_; }
    std::string Path(const std::string& suffix) const { return dir_ + "\\" + name_ + suffix; }
    std::string program() const { return Path(".scr"); }

    void InstallEngine(const std::string& enginePath);
    void Write(const std::string& suffix, const std::string& bytes);
    void WriteLines(const std::string& suffix, const std::vector<std::string>& lines);
    void Remove(const std::string& suffix);
    std::optional<std::string> Read(const std::string& suffix) const;

    // A complete screensaver: engine, 31-line ".c1", a tiny ".swf" and a ".bmp".
    void MakeComplete(const std::string& enginePath);

private:
    std::string name_;
    std::string dir_;
};

// The standard ".c1" lines of the fixtures (31 lines, indexes 0 to 30).
std::vector<std::string> DefaultC1();

// A program started under test; killed on destruction if still running.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD pid() const { return info_.dwProcessId; }
    bool Running() const;
    // The exit code once the process has ended within the timeout.
    std::optional<DWORD> WaitExit(Millis timeout) const;
    void Kill();

private:
    PROCESS_INFORMATION info_{};
};

struct WindowQuery {
    DWORD pid = 0;              // 0: any process
    std::string className;      // empty: any class
    std::optional<std::string> caption;
    bool visibleOnly = true;
};

std::vector<HWND> FindWindows(const WindowQuery& q);
HWND WaitWindow(const WindowQuery& q, Millis timeout);
std::string ClassOf(HWND w);
std::string TextOf(HWND w);
RECT WindowRectOf(HWND w);
std::vector<HWND> Children(HWND w);
// Every top-level window of a process, for failure messages: class, caption, shown or not.
std::string DescribeWindows(DWORD pid);

// The text of a message box (class "#32770", static 0xFFFF) of a process, if one is open.
std::optional<std::string> MessageBoxText(DWORD pid);

// Input as a user gives it: absolute mouse positions, clicks, keys.
void MoveMouse(int x, int y);
void Click(int x, int y);
void PressKey(WORD vk);
POINT CursorPos();
// The cursor comes to the spot and is still there after calm: the system may catch up
// late with a pointer that a mode change moved.
bool CursorSettlesAt(POINT spot, Millis calm);

// The whole virtual screen as 32-bit pixels.
class Screenshot {
public:
    Screenshot();
    int width() const { return w_; }
    int height() const { return h_; }
    int left() const { return x0_; }
    int top() const { return y0_; }
    // 0x00RRGGBB at screen coordinates.
    std::uint32_t At(int x, int y) const;
    // Bounding box of the pixels inside r that are not of colour c.
    std::optional<RECT> BoundsNot(const RECT& r, std::uint32_t c) const;
    bool SaveBmp(const std::string& path) const;

private:
    int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;
    std::vector<std::uint32_t> px_;
};

int MonitorCount();

// The player control's own registration (DllRegisterServer / DllUnregisterServer of
// the server at path); true when the call gave S_OK.
bool RegisterPlayer(const std::string& path);
bool UnregisterPlayer(const std::string& path);

// The primary display's mode as the system reports it now.
struct DisplayMode {
    DWORD width = 0, height = 0, frequency = 0;
    bool operator==(const DisplayMode&) const = default;
};
DisplayMode CurrentDisplayMode();
// The same as a newly started process sees it (the probe program of --probe=path);
// an empty mode when the probe cannot tell.
DisplayMode ObservedDisplayMode();
// Puts the primary display back to mode (for a test that failed half-way).
bool ChangeDisplayMode(const DisplayMode& mode);

// Polls until pred has held for `hold` without a break, or the time is up: for a
// picture that must have settled rather than just passed by.
bool WaitSteady(const std::function<bool()>& pred, Millis hold, Millis timeout, Millis step = 20ms);
// A 24-bit Windows bitmap file (rows bottom-up, as most writers store them); pixel(x, y)
// gives 0x00RRGGBB with y counted from the top.
std::string BitmapFile(int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel);

// Screen position of a window's client area's top-left corner.
POINT ClientOrigin(HWND w);


}  // namespace e2e
