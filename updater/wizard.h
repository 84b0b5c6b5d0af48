// The two wizard windows, their shared routines and the wizard's run.
#pragma once

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/listview.h"
#include "ui/memo.h"
#include "ui/shockwave_flash.h"

#include <string>

namespace updater {

// The Flash Player download page; nothing from outside the program takes part in it.
inline constexpr const char kDownloadAddress[] = "http://" GLIMMER_SITE_HOST "/go/player_2.0";

// The hand cursor "RUKA" of the program into the screen's slot 1, and the label onto it.
void SetHandCursor(ui::Label& label);

// Opens a web address through the shell. Only an http or https address of printable
// characters without blanks or quotes is handed over; anything else is dropped.
void OpenUrl(const std::string& address);
// The test OpenUrl applies.
bool IsPlainWebAddress(const std::string& address);

// The window with the Flash control, which detects the player's version.
class TfrmMain : public ui::Form {
public:
    TfrmMain();

    void swfDetectFSCommand(const std::string& command, const std::string& args);
    void FormActivate();
    void lstResultCustomDrawSubItem(const ui::ListItem& item, int subItem, bool& defaultDraw);
    void lstResultCustomDrawItem(const ui::ListItem& item, bool& defaultDraw);
    void btnContinueClick();
    void btnFinishClick();
    void lblLinkClick();

    ui::Panel& pnlStepOne;
    ui::Button& btnContinue;
    ui::Panel& pnlStepTwo;
    ui::Memo& memLoad;
    ui::TShockwaveFlash& swfDetect;
    ui::Label& lblGUI1;
    ui::Label& lblGUI2;
    ui::Label& lblFlashVerLabel;
    ui::Label& lblFlashVer;
    ui::Button& btnFinish;
    ui::Label& lblStatus;
    ui::ListView& lstResult;
    ui::Label& lblGUI3;
    ui::Label& lblLink;
};

// The window without a Flash control.
class TfrmMainBlack : public ui::Form {
public:
    TfrmMainBlack();

    void FormCreate();
    void lblLinkClick();
    void btnFinishClick();
    void btnContinueClick();
    void lstResultCustomDrawItem(const ui::ListItem& item, bool& defaultDraw);
    void lstResultCustomDrawSubItem(const ui::ListItem& item, int subItem, bool& defaultDraw);
    void FormActivate();

    ui::Memo& memLoad;
    ui::Panel& pnlStepTwo;
    ui::Label& lblStatus;
    ui::Button& btnFinish;
    ui::Label& lblLink;
    ui::ListView& lstResult;
    ui::Panel& pnlStepOne;
    ui::Label& lblGUI1;
    ui::Label& lblGUI2;
    ui::Label& lblGUI3;
    ui::Button& btnContinue;
};

inline TfrmMain* frmMain = nullptr;
inline TfrmMainBlack* frmMainBlack = nullptr;

// Creates the one window, sizes and centres it, fills its texts by tag, sets the
// fonts on newer systems and runs the message loop. Answers the exit code.
int RunWizard(bool withFlashControl, bool windows6);

}  // namespace updater
