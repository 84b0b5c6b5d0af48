#include "engine/preview.h"

#include "base/text.h"
#include "engine/forms/preview.h"
#include "engine/startup.h"
#include "ui/application.h"

namespace engine {

Tneviditelny2* neviditelny2 = nullptr;

Tneviditelny2::Tneviditelny2() : Form(forms::kNeviditelny2) { neviditelny2 = this; }

void RunPreview() {
    try {
        auto handle = base::TryStrToInt(PreviewHandleArg);
        if (!handle) ::ExitProcess(0);
        HWND host = reinterpret_cast<HWND>(static_cast<INT_PTR>(*handle));
        ui::App().Initialize();
        ui::App().CreateForm<Tneviditelny2>();
        if (!::IsWindow(host)) ::ExitProcess(0);
        // Drawing into the host needs the hosted control's picture; it comes with it.
    } catch (...) {
    }
    ::ExitProcess(0);
}

}  // namespace engine
