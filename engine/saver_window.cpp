#include "engine/saver_window.h"

#include "engine/forms/saver.h"
#include "ui/screen.h"

namespace engine {

Tsetric* setric = nullptr;
Tsetric2* setric2 = nullptr;

Tsetric::Tsetric() : Form(forms::kSetric) { setric = this; }

Tsetric2::Tsetric2() : Form(forms::kSetric2) {
    setric2 = this;
    OnCreate = [this] { FormCreate(); };
}

void Tsetric2::PlaceOnSecondMonitor() {
    auto monitors = ui::Screen::Monitors();
    if (monitors.size() < 2) return;
    const ui::Monitor& m = monitors[1];
    SetHeight(m.height);
    SetWidth(m.width);
    SetTop(m.top);
    SetLeft(m.left);
}

void Tsetric2::FormCreate() {
    PlaceOnSecondMonitor();
    Show();
}

}  // namespace engine
