/*
 * Reads the first command-line argument and runs start-up in a fixed order: "-append" build mode,
 * Flash detection, required version, language, system check, "-compile" disabling the control,
 * then the wizard's exit code.
 */
#include "updater/startup.h"

#include <windows.h>

#include "updater/logic.h"
#include "updater/module.h"
#include "updater/payload.h"

namespace updater {

int UpdaterMain(const WizardParts& parts) {
    CommandLineArg = ParamStr(GetCommandLineA(), 1);
    if (BeginsWith(CommandLineArg, "-append")) BuildMode();
    if (parts.detectFlashControl) parts.detectFlashControl();
    Module::RequiredFlashVersion = "5";
    SelectLanguage();
    const bool windows6 = IsWindows6OrLater();
    if (BeginsWith(CommandLineArg, "-compile")) Module::FlashControlUsable = false;
    if (!parts.runWizard) return 0;
    return parts.runWizard(Module::FlashControlUsable, windows6);
}

}  // namespace updater
