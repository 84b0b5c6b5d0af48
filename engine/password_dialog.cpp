/*
 * Runs the password-change dialog. At creation it takes its captions and two error texts from the
 * side text file, then loads the lock switch and the stored password form from the ini file.
 * Saving checks the typed old, new and confirming passwords against that stored form and, when
 * accepted, writes both keys and ends the application; each refused change leaves the dialog open
 * with a message.
 */
#include "engine/password_dialog.h"

#include "engine/forms/password.h"
#include "engine/password_store.h"
#include "engine/side_files.h"
#include "ui/application.h"
#include "ui/dialogs.h"

#include <exception>

namespace engine {

Theslo* heslo = nullptr;
std::string StoredProtectionString;
std::string WrongOldPasswordMessage;
std::string PasswordMismatchMessage;

Theslo::Theslo()
    : Form(forms::kHeslo),
      chk(Find<ui::CheckBox>("chk")),
      Label1(Find<ui::Label>("Label1")),
      passwrdlabel(Find<ui::Edit>("passwrdlabel")),
      Label2(Find<ui::Label>("Label2")),
      Edit1(Find<ui::Edit>("Edit1")),
      Label3(Find<ui::Label>("Label3")),
      Edit2(Find<ui::Edit>("Edit2")),
      Button1(Find<ui::Button>("Button1")),
      Button2(Find<ui::Button>("Button2")) {
    heslo = this;
    OnCreate = [this] { FormCreate(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
}

void Theslo::FormCreate() {
    // A broken ".c1" still leaves a working dialog: the stored form is loaded
    // before its error goes to the error box.
    std::exception_ptr error;
    try {
        ReadSaverTextFile([this](int index, const std::string& line) {
            switch (index) {
                case 5: SetCaption(line); break;
                case 6: Button1.SetCaption(line); break;
                case 7: Button2.SetCaption(line); break;
                case 8: chk.SetCaption(line); break;
                case 14: Label1.SetCaption(line); break;
                case 15: Label2.SetCaption(line); break;
                case 16: Label3.SetCaption(line); break;
                case 17: WrongOldPasswordMessage = line; break;
                case 18: PasswordMismatchMessage = line; break;
                case 19: ui::App().SetTitle(line); break;
                default: break;
            }
        });
    } catch (...) {
        error = std::current_exception();
    }
    nacist();
    if (error) std::rethrow_exception(error);
}

void Theslo::nacist() {
    const std::string ini = PasswordIniPath();
    chk.SetChecked(ReadProtectionEnabled(ini));
    // Read only here, so a stored form changed elsewhere while the dialog is open is not what
    // ulozit compares against.
    StoredProtectionString = ReadProtectionString(ini);
}

void Theslo::ulozit() {
    const std::string newPassword = Edit1.Text();
    // With no ini file the stored form is empty, and since the empty password scrambles to itself,
    // only an empty old password is accepted then.
    switch (CheckPasswordChange(StoredProtectionString, passwrdlabel.Text(), newPassword, Edit2.Text())) {
        case PasswordChange::WrongOldPassword: ui::ShowMessageBox(WrongOldPasswordMessage); return;
        case PasswordChange::Mismatch: ui::ShowMessageBox(PasswordMismatchMessage); return;
        case PasswordChange::Unstorable: ui::ShowMessageBox(kUnstorablePasswordMessage); return;
        case PasswordChange::Accepted: break;
    }
    // If a key cannot be written the error leaves from here and the application is not halted.
    WriteProtection(PasswordIniPath(), chk.Checked(), newPassword);
    ui::App().Halt(0);
}

void Theslo::Button1Click() { ulozit(); }

void Theslo::Button2Click() { Close(); }

}  // namespace engine
