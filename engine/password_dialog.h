// The password-change dialog.
#pragma once

#include "ui/form.h"

namespace engine {

class Theslo : public ui::Form {
public:
    Theslo();
    void Button2Click();
};

extern Theslo* heslo;

}  // namespace engine
