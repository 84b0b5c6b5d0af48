// The password-change dialog.
#pragma once

#include "ui/form.h"

#include <string>

namespace engine {

class Theslo : public ui::Form {
public:
    Theslo();

    void FormCreate();
    void nacist();
    void ulozit();
    void Button1Click();
    void Button2Click();

    ui::CheckBox& chk;
    ui::Label& Label1;
    ui::Edit& passwrdlabel;
    ui::Label& Label2;
    ui::Edit& Edit1;
    ui::Label& Label3;
    ui::Edit& Edit2;
    ui::Button& Button1;
    ui::Button& Button2;
};

extern Theslo* heslo;

// The dialog unit's texts: the stored form read at creation and lines 17 and 18.
extern std::string StoredProtectionString;
extern std::string WrongOldPasswordMessage;
extern std::string PasswordMismatchMessage;

// Shown when the new password's stored form would not read back the same.
inline constexpr char kUnstorablePasswordMessage[] =
    "This password cannot be stored. Please choose another one.";

}  // namespace engine
