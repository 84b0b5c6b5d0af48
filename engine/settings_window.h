// The settings window: the screensaver's picture or second movie, a credit line and
// a Close button; every way out ends the process.
#pragma once

#include "ui/form.h"
#include "ui/image.h"
#include "ui/shockwave_flash.h"

#include <string>

namespace engine {

// What the window shows: the ".c2" movie wins over the ".bmp" picture when it is a file.
enum class SettingsContent { SecondMovie, Picture };
SettingsContent ChooseSettingsContent(const std::string& base);

// The word between the two ".c1" parts of the credit line.
inline constexpr char kCreditWord[] = " Glimmerframe ";

// Where a ".c1" line goes in the settings window, and the text it sets there.
enum class SettingsTarget { None, Caption, ButtonCaption, ApplicationTitle, CreditLine };
struct SettingsLineEffect {
    SettingsTarget target = SettingsTarget::None;
    std::string text;
};
// credit: the credit line's caption before this line.
SettingsLineEffect SettingsLine(int index, const std::string& line, const std::string& credit);

class Tnastaveni : public ui::Form {
public:
    Tnastaveni();
    void FormCreate();
    void Button1Click();
    void FormClose(ui::CloseAction& action);

    ui::Image& picturebox;
    ui::TShockwaveFlash& swfVoverev;
    ui::Label& lblCreated;
    ui::Button& Button1;
};

extern Tnastaveni* nastaveni;

}  // namespace engine
