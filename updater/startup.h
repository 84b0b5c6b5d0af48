// The updater's start-up: the build mode, or the wizard's preparation in its fixed order.
#pragma once

#include <functional>

namespace updater {

// The wizard's pieces that the start-up calls in its order.
struct WizardParts {
    // Sets Module::FlashControlUsable from the registered control.
    std::function<void()> detectFlashControl;
    // Creates the one window (with the control when usable), fills its texts, sets
    // the fonts when windows6, runs the message loop. Answers the exit code.
    std::function<int(bool withFlashControl, bool windows6)> runWizard;
};

// Reads the process's command line; "-append" runs the build mode, which ends the
// process. Otherwise prepares the shared state and runs the wizard; answers its exit code.
int UpdaterMain(const WizardParts& parts);

}  // namespace updater
