// The settings window.
#pragma once

#include "ui/form.h"

namespace engine {

class Tnastaveni : public ui::Form {
public:
    Tnastaveni();
    void Button1Click();
    void FormClose(ui::CloseAction& action);
};

extern Tnastaveni* nastaveni;

}  // namespace engine
