/*
 * Builds the settings window and fills it from the side files. The constructor binds the layout's
 * controls, stores itself in nastaveni, puts a picture made by ui::Image::TextPicture from the
 * layout constants into the image, and wires the create, click and close handlers. On create,
 * ChooseSettingsContent picks the second movie or the picture, and each ".c1" line goes through
 * SettingsLine, whose result names the caption it sets. The button and closing the window both
 * halt the process.
 */
#include "engine/settings_window.h"

#include "engine/forms/settings.h"
#include "engine/side_files.h"
#include "ui/application.h"

namespace engine {

Tnastaveni* nastaveni = nullptr;

// The second movie wins whenever base + ".c2" is an existing file; otherwise Picture is chosen
// without checking that the ".bmp" exists.
SettingsContent ChooseSettingsContent(const std::string& base) {
    return FileExists(base + ".c2") ? SettingsContent::SecondMovie : SettingsContent::Picture;
}

SettingsLineEffect SettingsLine(int index, const std::string& line, const std::string& credit) {
    switch (index) {
        case 3: return {SettingsTarget::Caption, line};
        case 4: return {SettingsTarget::ButtonCaption, line};
        case 19: return {SettingsTarget::ApplicationTitle, line};
        case 20: return {SettingsTarget::CreditLine, line + kCreditWord};
        case 21: return {SettingsTarget::CreditLine, credit + line};
        default: return {};
    }
}

Tnastaveni::Tnastaveni()
    : Form(forms::kNastaveni),
      picturebox(Find<ui::Image>("picturebox")),
      swfVoverev(Find<ui::TShockwaveFlash>("swfVoverev")),
      lblCreated(Find<ui::Label>("lblCreated")),
      Button1(Find<ui::Button>("Button1")) {
    nastaveni = this;
    picturebox.SetPicture(ui::Image::TextPicture(forms::kLayoutPictureSize, forms::kLayoutPictureSize,
                                                 forms::kLayoutPictureTextX, forms::kLayoutPictureTextY,
                                                 forms::kLayoutPictureText, forms::kLayoutPictureFont));
    OnCreate = [this] { FormCreate(); };
    Button1.OnClick = [this] { Button1Click(); };
    OnClose = [this](ui::CloseAction& action) { FormClose(action); };
}

void Tnastaveni::FormCreate() {
    const std::string base = SideFileBase();
    if (ChooseSettingsContent(base) == SettingsContent::SecondMovie) {
        swfVoverev.Show();
        picturebox.Hide();
        // Play and Loop are on in the layout: the movie starts once loaded and repeats.
        swfVoverev.SetMovie(base + ".c2");
        swfVoverev.SetMenu(false);
    } else {
        picturebox.LoadFromFile(base + ".bmp");
    }
    ReadSaverTextFile([this](int index, const std::string& line) {
        SettingsLineEffect effect = SettingsLine(index, line, lblCreated.Caption());
        switch (effect.target) {
            case SettingsTarget::Caption: SetCaption(effect.text); break;
            case SettingsTarget::ButtonCaption: Button1.SetCaption(effect.text); break;
            case SettingsTarget::ApplicationTitle: ui::App().SetTitle(effect.text); break;
            case SettingsTarget::CreditLine: lblCreated.SetCaption(effect.text); break;
            case SettingsTarget::None: break;
        }
    });
}

// Every way out of the settings ends the process at once; nothing is saved.
void Tnastaveni::Button1Click() { ui::App().Halt(0); }

void Tnastaveni::FormClose(ui::CloseAction&) { ui::App().Halt(0); }

}  // namespace engine
