/*
 * Starts the program in the mode its first argument selects. EngineMain exits quietly unless the
 * side files are present, stores the arguments and hands over to a Run routine that never returns.
 * The saver and settings paths choose windows by the OS major version: below 6 they try the normal
 * forms and fall back to Tcernaobrazovka or Tcernenastaveni on an exception, and from 6 on they
 * check the control's registration first. An exception that escapes a mode ends in a message box
 * and exit code 1.
 */
#include "engine/startup.h"

#include "engine/modes.h"
#include "engine/no_player.h"
#include "engine/password_dialog.h"
#include "engine/preview.h"
#include "engine/registry_value.h"
#include "engine/saver_window.h"
#include "engine/settings_window.h"
#include "engine/side_files.h"
#include "ui/application.h"
#include "ui/handles.h"
#include "ui/screen.h"

#include <windows.h>

namespace engine {

namespace {

// The mutex stays open until the process ends.
ui::KernelHandle SaverMutex;

[[noreturn]] void EndProcess() { ui::App().Halt(0); }

void CreateSaverWindows() {
    ui::App().Initialize();
    ui::App().CreateForm<Tsetric>();
    if (ui::Screen::MonitorCount() > 1) {
        auto& mirror = ui::App().CreateForm<Tsetric2>();
        mirror.PlaceOnSecondMonitor();
    }
    ui::App().CreateForm<Tnastaveni>();
}

[[noreturn]] void RunPasswordChange() {
    ui::App().Initialize();
    ui::App().CreateForm<Theslo>();
    ui::App().CreateForm<Tneviditelny>();
    ui::App().Run();
    EndProcess();
}

[[noreturn]] void RunSettings() {
    DetectWindowsVersion();
    if (OsMajorVersion < 6) {
        try {
            ui::App().Initialize();
            ui::App().CreateForm<Tnastaveni>();
        } catch (...) {
            ui::App().CreateForm<Tcernenastaveni>();
        }
        ui::App().Run();
    } else {
        IsFlashControlRegistered();
        ui::App().Initialize();
        if (FlashRegistered)
            ui::App().CreateForm<Tnastaveni>();
        else
            ui::App().CreateForm<Tcernenastaveni>();
        ui::App().Run();
    }
    EndProcess();
}

[[noreturn]] void RunSaver() {
    // Only one saver runs: the last error is read straight after the mutex call, and a second
    // instance exits with code 0 before any window is made.
    SaverMutex.Reset(::CreateMutexA(nullptr, FALSE, "GlimmerframeScreensaver"));
    if (::GetLastError() == ERROR_ALREADY_EXISTS) ::ExitProcess(0);
    // OsMajorVersion stays 0 unless SaverReadsVersion agrees, and 0 sends the saver down the
    // below-6 branch.
    if (SaverReadsVersion(CommandLineArg)) DetectWindowsVersion();
    if (OsMajorVersion < 6) {
        try {
            CreateSaverWindows();
        } catch (...) {
            ui::App().CreateForm<Tcernaobrazovka>();
        }
        ui::App().Run();
    } else {
        IsFlashControlRegistered();
        // Returns at once when the control is registered; otherwise it runs its own forms, and
        // after its loop ends the saver windows are skipped.
        RunWithoutFlash();
        if (FlashRegistered) {
            CreateSaverWindows();
            ui::App().Run();
        }
    }
    EndProcess();
}

}  // namespace

void RunWithoutFlash() {
    if (FlashRegistered) return;
    ui::App().Initialize();
    ui::App().CreateForm<Tcernaobrazovka>();
    ui::App().CreateForm<Tcernenastaveni>();
    ui::App().Run();
}

void EngineMain(int argc, char** argv) {
    const std::string base = SideFileBase();
    if (!FileExists(base + ".c1") || !FileExists(base + ".swf") ||
        (!FileExists(base + ".bmp") && !FileExists(base + ".c2")))
        ::ExitProcess(0);
    CommandLineArg = argc > 1 ? argv[1] : "";
    if (argc > 2) PreviewHandleArg = argv[2];

    try {
        // Each Run routine is [[noreturn]], so the cases need no break.
        switch (ModeFromArgument(CommandLineArg)) {
            case EngineMode::Preview: RunPreview();
            case EngineMode::PasswordChange: RunPasswordChange();
            case EngineMode::Settings: RunSettings();
            case EngineMode::Saver: RunSaver();
        }
    } catch (const std::exception& error) {
        // Outside the guards: the run time's report, then the end.
        ::MessageBoxA(nullptr, error.what(), "Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        ::ExitProcess(1);
    } catch (...) {
        ::MessageBoxA(nullptr, "Unknown error", "Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        ::ExitProcess(1);
    }
    ::ExitProcess(0);
}

}  // namespace engine
