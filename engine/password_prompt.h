// The password prompt that the saver window shows before it closes with the lock on.
#pragma once

#include "ui/form.h"

namespace engine {

// The verdict goes into the owner's Tag: 0 accepted, 1 refused (also when the
// prompt closes any other way than by its buttons).
class TfrmPass : public ui::Form {
public:
    explicit TfrmPass(ui::Form& saver);

    void FormActivate();
    void btnOkClick();
    void btnCancelClick();
    // Lines 5, 6, 7 and 9 of ".c1", and 19 as the application title when withTitle.
    void ApplyTextFile(bool withTitle);

    ui::Label& lblEnter;
    ui::Edit& txtPass;
    ui::Button& btnOk;
    ui::Button& btnCancel;

private:
    ui::Form& saver_;
};

inline constexpr int kPasswordAccepted = 0;
inline constexpr int kPasswordRefused = 1;

}  // namespace engine
