/*
 * Builds the no-player box shown in place of the settings window, and the hidden window beside the
 * password dialog. The box reads its button and message texts from the side text file at creation
 * but puts them on its controls only at its timer's first tick; its button ends the application
 * with code 0.
 */
#include "engine/forms/no_player.h"
#include "engine/no_player.h"
#include "engine/side_files.h"
#include "ui/application.h"

namespace engine {

Tcernenastaveni* cernenastaveni = nullptr;
Tneviditelny* neviditelny = nullptr;

namespace {

// The no-player box's own copies, apart from the screen's.
std::string NoPlayerMessage;
std::string NoPlayerButtonText;

}  // namespace

Tcernenastaveni::Tcernenastaveni()
    : Form(forms::kCernenastaveni),
      cmdClose(Find<ui::Button>("cmdClose")),
      lblHlaska(Find<ui::Label>("lblHlaska")),
      Timer1(Find<ui::Timer>("Timer1")) {
    cernenastaveni = this;
    OnCreate = [this] { FormCreate(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    cmdClose.OnClick = [this] { cmdCloseClick(); };
}

void Tcernenastaveni::FormCreate() {
    SetCaption(ui::ProgramFileName());
    // Without the side text file the box closes at once and no text is read.
    if (!FileExists(SideFileBase() + ".c1")) {
        Close();
        return;
    }
    ReadSaverTextFile([](int index, const std::string& line) {
        if (index == 4) NoPlayerButtonText = line;
        if (index == 30) NoPlayerMessage = line;
    });
}

void Tcernenastaveni::Timer1Timer() {
    lblHlaska.SetCaption(NoPlayerMessage);
    cmdClose.SetCaption(NoPlayerButtonText);
    // One tick is enough, as the captions never change afterwards.
    Timer1.SetEnabled(false);
}

void Tcernenastaveni::cmdCloseClick() { ui::App().Halt(0); }

Tneviditelny::Tneviditelny() : Form(forms::kNeviditelny) {
    neviditelny = this;
    OnCreate = [this] { FormCreate(); };
}

void Tneviditelny::FormCreate() { SetVisible(false); }

}  // namespace engine
