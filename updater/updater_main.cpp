// saverfix: the engine updater, its build mode or its wizard.
#include <windows.h>

#include <exception>

#include "ui/application.h"
#include "updater/detect.h"
#include "updater/startup.h"
#include "updater/wizard.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int code = 0;
    try {
        code = updater::UpdaterMain({updater::DetectFlashControl, updater::RunWizard});
    } catch (const std::exception& error) {
        // A window that cannot be built (the Flash control refused) ends the start-up.
        MessageBoxA(nullptr, error.what(), "Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        code = 1;
    } catch (...) {
        MessageBoxA(nullptr, "Unknown error", "Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        code = 1;
    }
    // The windows go with the process; destroying them one by one only costs time.
    ui::App().Halt(code);
}
