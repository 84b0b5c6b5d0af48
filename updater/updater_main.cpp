// saverfix: the engine updater. The wizard windows join the start-up through WizardParts.
#include <windows.h>

#include "updater/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return updater::UpdaterMain({});
}
