/*
 * Runs the password prompt owned by the saver window: it takes its captions from the side text
 * file when it activates and, on OK or Cancel, writes its verdict into the owner's Tag and closes.
 * The saver window reads that Tag once the modal prompt has ended.
 */
#include "engine/password_prompt.h"

#include "engine/forms/password.h"
#include "engine/password_store.h"
#include "engine/side_files.h"
#include "ui/application.h"

namespace engine {

TfrmPass::TfrmPass(ui::Form& saver)
    : Form(forms::kFrmPass, &saver),
      lblEnter(Find<ui::Label>("lblEnter")),
      txtPass(Find<ui::Edit>("txtPass")),
      btnOk(Find<ui::Button>("btnOk")),
      btnCancel(Find<ui::Button>("btnCancel")),
      saver_(saver) {
    OnActivate = [this] { FormActivate(); };
    btnOk.OnClick = [this] { btnOkClick(); };
    btnCancel.OnClick = [this] { btnCancelClick(); };
}

void TfrmPass::ApplyTextFile(bool withTitle) {
    ReadSaverTextFile([this, withTitle](int index, const std::string& line) {
        switch (index) {
            case 5: SetCaption(line); break;
            case 6: btnOk.SetCaption(line); break;
            case 7: btnCancel.SetCaption(line); break;
            case 9: lblEnter.SetCaption(line); break;
            case 19:
                if (withTitle) ui::App().SetTitle(line);
                break;
            default: break;
        }
    });
}

void TfrmPass::FormActivate() {
    // An unreadable ".c1" skips the rest, the cursor included.
    ApplyTextFile(true);
    ::ShowCursor(TRUE);
}

void TfrmPass::btnOkClick() {
    // Read at each OK: a password changed since the last prompt counts at once.
    const bool match = PasswordMatches(ReadProtectionString(PasswordIniPath()), txtPass.Text());
    // Any typed text other than the exact unscrambled stored form is refused; with no stored
    // password only an empty entry is accepted.
    saver_.Tag = match ? kPasswordAccepted : kPasswordRefused;
    Close();
}

void TfrmPass::btnCancelClick() {
    saver_.Tag = kPasswordRefused;
    Close();
}

}  // namespace engine
