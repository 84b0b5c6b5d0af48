#include "engine/settings_window.h"

#include "engine/forms/settings.h"
#include "ui/application.h"

namespace engine {

Tnastaveni* nastaveni = nullptr;

Tnastaveni::Tnastaveni() : Form(forms::kNastaveni) {
    nastaveni = this;
    Find<ui::Button>("Button1").OnClick = [this] { Button1Click(); };
    OnClose = [this](ui::CloseAction& action) { FormClose(action); };
}

// Every way out of the settings ends the process at once.
void Tnastaveni::Button1Click() { ui::App().Halt(0); }

void Tnastaveni::FormClose(ui::CloseAction&) { ui::App().Halt(0); }

}  // namespace engine
