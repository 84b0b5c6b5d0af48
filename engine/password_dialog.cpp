#include "engine/password_dialog.h"

#include "engine/forms/password.h"

namespace engine {

Theslo* heslo = nullptr;

Theslo::Theslo() : Form(forms::kHeslo) {
    heslo = this;
    Find<ui::Button>("Button2").OnClick = [this] { Button2Click(); };
}

void Theslo::Button2Click() { Close(); }

}  // namespace engine
