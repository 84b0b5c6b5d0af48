/*
 * Implements two wizard windows, one hosting a Flash control and one without, which share their
 * layout, list colouring and scan routines through free functions and the BindList template.
 * RunWizard creates one of them, sizes and positions it, fills captions from each control's Tag
 * and enters the message loop. Continue swaps the step panels, scans into the list and composes
 * the status from the shared Module state. The Flash window updates Module::DetectedFlashVersion
 * when its detection movie reports back.
 */
#include "updater/wizard.h"

#include <shellapi.h>

#include <span>

#include "ui/application.h"
#include "ui/screen.h"
#include "updater/forms/main.h"
#include "updater/logic.h"
#include "updater/module.h"
#include "updater/payload.h"
#include "updater/scan.h"
#include "updater/wizard_logic.h"

namespace updater {

void SetHandCursor(ui::Label& label) {
    // The cursor is loaded from the program's own module into screen slot 1; the label refers to
    // that slot by number.
    ui::Screen::SetCursor(1, LoadCursorA(GetModuleHandleA(nullptr), "RUKA"));
    label.Cursor = 1;
}

bool IsPlainWebAddress(const std::string& address) {
    const std::string_view a(address);
    const std::size_t rest = a.starts_with("http://") ? 7 : a.starts_with("https://") ? 8 : 0;
    if (rest == 0 || a.size() == rest) return false;
    for (char c : a.substr(rest)) {
        const auto u = static_cast<unsigned char>(c);
        // Blanks, control characters, non-ASCII bytes and the listed punctuation all refuse the
        // address.
        if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '|' || c == '{' || c == '}')
            return false;
    }
    return true;
}

void OpenUrl(const std::string& address) {
    if (!IsPlainWebAddress(address)) return;
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {

// Continue's first three steps, the same in both windows: step two takes step
// one's place, then the scan fills the list (the rows made before an error stay).
void ShowResults(ui::Panel& stepOne, ui::Panel& stepTwo, ui::ListView& list) {
    // Step two takes step one's position before the panels switch visibility.
    stepTwo.SetLeft(stepOne.Left());
    stepTwo.SetTop(stepOne.Top());
    stepOne.SetVisible(false);
    stepTwo.SetVisible(true);
    ResultRows rows;
    auto fill = [&] {
        for (const ResultRow& row : rows) list.AddItem({row.caption, row.subItems});
    };
    // Rows scanned before an exception still reach the list; the exception then goes on to the
    // Continue handler, which leaves the status unset.
    try {
        ScanAndPatch(rows);
    } catch (...) {
        fill();
        throw;
    }
    fill();
}

void DrawItem(ui::ListView& list, const ui::ListItem& item) {
    // Starts from the canvas's current colours, which RowColors may replace with gray text.
    CellColors c{list.Canvas.FontColor, list.Canvas.BrushColor};
    // Text 12 is what sub-item 0 is compared against as the up-to-date value.
    RowColors(item.SubItems, LoadText(12), c);
    list.Canvas = {c.font, c.brush};
}

void DrawSubItem(ui::ListView& list, const ui::ListItem& item, int subItem) {
    CellColors c{list.Canvas.FontColor, list.Canvas.BrushColor};
    // Column 2 is judged against the detected version; the window without Flash keeps it at "0".
    CellColorsFor(item.SubItems, subItem, LoadText(12), Module::DetectedFlashVersion, c);
    list.Canvas = {c.font, c.brush};
}

// Labels paint on their parent's surface in the class library: below every windowed
// sibling, and a later label over an earlier one where they overlap.
void StackLabels(ui::Form& form, std::span<const ui::ControlLayout> rows) {
    // Sending each label to the bottom in reverse order leaves the first row lowest and each later
    // one above it.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->kind != ui::Kind::Label) continue;
        HWND h = form.Find<ui::Label>(row->name).Handle();
        SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Both windows expose the same member names; the lambdas hold w by reference, so the window must
// outlive its controls' events.
template <class Window>
void BindList(Window& w) {
    w.lstResult.SetColumns(forms::kResultColumns);
    w.lstResult.OnCustomDrawItem = [&w](const ui::ListItem& item, bool& d) { w.lstResultCustomDrawItem(item, d); };
    w.lstResult.OnCustomDrawSubItem = [&w](const ui::ListItem& item, int sub, bool& d) {
        w.lstResultCustomDrawSubItem(item, sub, d);
    };
    w.btnContinue.OnClick = [&w] { w.btnContinueClick(); };
    w.btnFinish.OnClick = [&w] { w.btnFinishClick(); };
    w.lblLink.OnClick = [&w] { w.lblLinkClick(); };
    w.OnActivate = [&w] { w.FormActivate(); };
}

}  // namespace

// ---------------------------------------------------------------- TfrmMain

TfrmMain::TfrmMain()
    : Form(forms::kFrmMain),
      pnlStepOne(Find<ui::Panel>("pnlStepOne")),
      btnContinue(Find<ui::Button>("btnContinue")),
      pnlStepTwo(Find<ui::Panel>("pnlStepTwo")),
      memLoad(Find<ui::Memo>("memLoad")),
      swfDetect(Find<ui::TShockwaveFlash>("swfDetect")),
      lblGUI1(Find<ui::Label>("lblGUI1")),
      lblGUI2(Find<ui::Label>("lblGUI2")),
      lblFlashVerLabel(Find<ui::Label>("lblFlashVerLabel")),
      lblFlashVer(Find<ui::Label>("lblFlashVer")),
      btnFinish(Find<ui::Button>("btnFinish")),
      lblStatus(Find<ui::Label>("lblStatus")),
      lstResult(Find<ui::ListView>("lstResult")),
      lblGUI3(Find<ui::Label>("lblGUI3")),
      lblLink(Find<ui::Label>("lblLink")) {
    // The global pointer lets other code reach this window.
    frmMain = this;
    StackLabels(*this, forms::kFrmMainControls);
    BindList(*this);
    swfDetect.OnFSCommand = [this](const std::string& command, const std::string& args) {
        swfDetectFSCommand(command, args);
    };
}

void TfrmMain::FormActivate() {
    // Reset first, so a movie that cannot be extracted leaves "0" shown.
    Module::DetectedFlashVersion = "0";
    if (ExtractDetectionMovie()) {
        swfDetect.LoadMovie(0, GetTempDir() + kDetectionMovieName);
        swfDetect.Play();
    }
    // Shows the current value; the movie's report replaces it later through swfDetectFSCommand.
    lblFlashVer.SetCaption(Module::DetectedFlashVersion);
    SetHandCursor(lblLink);
}

void TfrmMain::swfDetectFSCommand(const std::string& command, const std::string&) {
    Module::DetectedFlashVersion = VersionFromReport(command);
    lblFlashVer.SetCaption(Module::DetectedFlashVersion);
    // Keeps the version 4 pixels right of its caption label after the text changes width.
    lblFlashVer.SetLeft(lblFlashVerLabel.Left() + lblFlashVerLabel.Width() + 4);
}

void TfrmMain::lstResultCustomDrawSubItem(const ui::ListItem& item, int subItem, bool&) {
    DrawSubItem(lstResult, item, subItem);
}

void TfrmMain::lstResultCustomDrawItem(const ui::ListItem& item, bool&) { DrawItem(lstResult, item); }

void TfrmMain::btnContinueClick() {
    ShowResults(pnlStepOne, pnlStepTwo, lstResult);
    // Clearing first, then setting, changes the caption even when the new text matches the old.
    lblStatus.SetCaption("");
    // Compares required and detected versions and adds the scan's outcome.
    lblStatus.SetCaption(ComposeStatus(WizardWindow::WithPlayer, Module::RequiredFlashVersion,
                                       Module::DetectedFlashVersion, Module::ScanStatus, LoadText));
}

// Ends the application's message loop.
void TfrmMain::btnFinishClick() { ui::App().Terminate(); }

void TfrmMain::lblLinkClick() { OpenUrl(kDownloadAddress); }

// ---------------------------------------------------------------- TfrmMainBlack

TfrmMainBlack::TfrmMainBlack()
    : Form(forms::kFrmMainBlack),
      memLoad(Find<ui::Memo>("memLoad")),
      pnlStepTwo(Find<ui::Panel>("pnlStepTwo")),
      lblStatus(Find<ui::Label>("lblStatus")),
      btnFinish(Find<ui::Button>("btnFinish")),
      lblLink(Find<ui::Label>("lblLink")),
      lstResult(Find<ui::ListView>("lstResult")),
      pnlStepOne(Find<ui::Panel>("pnlStepOne")),
      lblGUI1(Find<ui::Label>("lblGUI1")),
      lblGUI2(Find<ui::Label>("lblGUI2")),
      lblGUI3(Find<ui::Label>("lblGUI3")),
      btnContinue(Find<ui::Button>("btnContinue")) {
    // The global pointer lets other code reach this window.
    frmMainBlack = this;
    StackLabels(*this, forms::kFrmMainBlackControls);
    BindList(*this);
    OnCreate = [this] { FormCreate(); };
}

// No detection runs here, so the version stays "0"; the status for this window does not compare
// it.
void TfrmMainBlack::FormCreate() { Module::DetectedFlashVersion = "0"; }

void TfrmMainBlack::lblLinkClick() { OpenUrl(kDownloadAddress); }

void TfrmMainBlack::btnFinishClick() { ui::App().Terminate(); }

void TfrmMainBlack::btnContinueClick() {
    ShowResults(pnlStepOne, pnlStepTwo, lstResult);
    lblStatus.SetCaption("");
    lblStatus.SetCaption(ComposeStatus(WizardWindow::WithoutPlayer, Module::RequiredFlashVersion,
                                       Module::DetectedFlashVersion, Module::ScanStatus, LoadText));
}

void TfrmMainBlack::lstResultCustomDrawItem(const ui::ListItem& item, bool&) { DrawItem(lstResult, item); }

void TfrmMainBlack::lstResultCustomDrawSubItem(const ui::ListItem& item, int subItem, bool&) {
    DrawSubItem(lstResult, item, subItem);
}

void TfrmMainBlack::FormActivate() { SetHandCursor(lblLink); }

// ---------------------------------------------------------------- the run

namespace {

template <class Window>
void FillTexts(Window& w, bool windows6, ui::Label* flashVerLabel) {
    // Caption order: Continue, the three texts, Finish, the optional Flash caption label, the
    // link, the status.
    std::vector<ui::Control*> controls{&w.btnContinue, &w.lblGUI1, &w.lblGUI2, &w.lblGUI3, &w.btnFinish};
    if (flashVerLabel) controls.push_back(flashVerLabel);
    controls.push_back(&w.lblLink);
    controls.push_back(&w.lblStatus);
    // Each caption comes from text number Tag.
    for (ui::Control* c : controls) c->SetCaption(LoadText(c->Tag));
    for (int i = 0; i < w.lstResult.ColumnCount(); ++i)
        w.lstResult.SetColumnCaption(i, LoadText(w.lstResult.ColumnTag(i)));
    // Fonts change only on newer systems, and only there does the list join the controls.
    if (!windows6) return;
    controls.push_back(&w.lstResult);
    for (ui::Control* c : controls) {
        ui::Font font = c->GetFont();
        font.name = "Segoe UI";
        c->SetFont(font);
    }
}

template <class Window>
int Run(Window& w, bool windows6, ui::Label* flashVerLabel) {
    // A fixed 479 by 314 size; WizardWindowBounds then places it while the size stays.
    w.SetHeight(314);
    w.SetWidth(479);
    const WindowBounds b = WizardWindowBounds(ui::Screen::Width(), ui::Screen::Height());
    w.SetBounds(b.left, b.top, w.Width(), w.Height());
    FillTexts(w, windows6, flashVerLabel);
    // Blocks in the message loop; the answer is 0 once it ends.
    ui::App().Run();
    return 0;
}

}  // namespace

int RunWizard(bool withFlashControl, bool windows6) {
    // The application must be initialized before any form is created.
    ui::App().Initialize();
    ui::App().SetTitle("Glimmerframe Updater");
    if (withFlashControl) {
        TfrmMain& w = ui::App().CreateForm<TfrmMain>();
        return Run(w, windows6, &w.lblFlashVerLabel);
    }
    TfrmMainBlack& w = ui::App().CreateForm<TfrmMainBlack>();
    return Run(w, windows6, nullptr);
}

}  // namespace updater
