// Layouts of the two wizard windows: with the Flash detection control and without it.
// At design time the two steps lie side by side; the start-up's size shows one.
#pragma once

#include "ui/layout.h"
#include "ui/listview.h"

namespace updater::forms {

using ui::ControlLayout;
using ui::Kind;

// Designated initializers leave every other field at Font's defaults, so this is Tahoma at height
// -11 with only the colour set.
inline constexpr ui::Font kTahoma11Black{.color = ui::clBlack};
inline constexpr ui::Font kTahoma11WindowText{.color = ui::clWindowText};
// Height -16 means a 16-pixel character height, in bold.
inline constexpr ui::Font kTahoma16BoldBlack{.height = -16, .color = ui::clBlack, .bold = true};
// Rgb puts 192 in the blue byte, giving the link's blue text, underlined.
inline constexpr ui::Font kLinkFont{.color = ui::Rgb(0, 0, 192), .underline = true};

// The title that both forms use.
inline constexpr char kCaption[] = "Glimmerframe | Legacy Screensaver Updater";
// The start-up caption shared by lblGUI2 and lblGUI3 in both layouts.
inline constexpr char kGuiDefault[] = "GF older than 1.5.3.0 has problems with detection...";

// Both windows' result columns; the captions are replaced by the texts of their tags.
inline constexpr ui::ListColumnLayout kResultColumns[] = {
    {.caption = "Screensaver filename", .width = 115, .fixedWidth = true, .tag = 5},
    {.caption = "Engine version", .width = 95, .fixedWidth = true, .alignment = ui::Alignment::Center, .tag = 6},
    {.caption = "Flash v. required", .width = 105, .fixedWidth = true, .alignment = ui::Alignment::Center, .tag = 7},
    {.caption = "Patch status", .width = 135, .tag = 8},
};

// Keeping the step-one controls in one macro makes both tables hold identical entries for them.
// The panel sits at 0,0, and each child names pnlStepOne as its parent. Continue carries tag 1.
#define GLIMMER_STEP_ONE_CONTROLS                                                                                     \
    {.kind = Kind::Panel, .name = "pnlStepOne", .bounds = {0, 0, 465, 273}, .font = &kTahoma11Black, .bevel = false}, \
    {.kind = Kind::Label, .name = "lblGUI1", .parent = "pnlStepOne", .bounds = {8, 8, 457, 73}, .caption = "welcome", \
     .font = &kTahoma16BoldBlack, .tag = 9, .wordWrap = true},                                                        \
    {.kind = Kind::Label, .name = "lblGUI2", .parent = "pnlStepOne", .bounds = {8, 40, 449, 73},                     \
     .caption = kGuiDefault, .font = &kTahoma11Black, .tag = 10, .wordWrap = true},                                   \
    {.kind = Kind::Label, .name = "lblGUI3", .parent = "pnlStepOne", .bounds = {8, 80, 449, 73},                     \
     .caption = kGuiDefault, .font = &kTahoma11Black, .tag = 11, .wordWrap = true},                                   \
    {.kind = Kind::Button, .name = "btnContinue", .parent = "pnlStepOne", .bounds = {376, 240, 80, 25},              \
     .caption = "Continue", .tabStop = true, .tag = 1}

// The layout for the window with the detection control. pnlStepTwo starts hidden at x 480 beside
// step one, and its Finish button is the default. swfDetect has no parent and sits on the form
// itself at 8,8, sized 25 by 25. Only this table has the two Flash version labels, with lblStatus
// placed below them at y 192.
inline constexpr ControlLayout kFrmMainControls[] = {
    GLIMMER_STEP_ONE_CONTROLS,
    {.kind = Kind::Panel, .name = "pnlStepTwo", .bounds = {480, 8, 465, 281}, .font = &kTahoma11Black,
     .visible = false, .bevel = false},
    {.kind = Kind::Button, .name = "btnFinish", .parent = "pnlStepTwo", .bounds = {376, 240, 80, 25},
     .caption = "Finish", .tabStop = true, .tag = 2, .isDefault = true},
    {.kind = Kind::ListView, .name = "lstResult", .parent = "pnlStepTwo", .bounds = {8, 8, 457, 161},
     .font = &kTahoma11Black, .tabStop = true},
    {.kind = Kind::Label, .name = "lblFlashVerLabel", .parent = "pnlStepTwo", .bounds = {8, 176, 183, 13},
     .caption = "Adobe Flash Player version detected: ", .tag = 4, .autoSize = true},
    {.kind = Kind::Label, .name = "lblFlashVer", .parent = "pnlStepTwo", .bounds = {192, 176, 12, 13},
     .caption = "00", .autoSize = true},
    {.kind = Kind::Label, .name = "lblStatus", .parent = "pnlStepTwo", .bounds = {8, 192, 449, 49},
     .wordWrap = true},
    {.kind = Kind::Label, .name = "lblLink", .parent = "pnlStepTwo", .bounds = {8, 237, 353, 28},
     .caption = "Click here to download Adobe Flash Player", .color = ui::clBtnFace, .font = &kLinkFont, .tag = 3,
     .alignment = ui::Alignment::Center, .wordWrap = true},
    {.kind = Kind::Memo, .name = "memLoad", .bounds = {0, 0, 17, 17}, .visible = false, .tabStop = true},
    {.kind = Kind::ShockwaveFlash, .name = "swfDetect", .bounds = {8, 8, 25, 25}, .tabStop = true},
};

// The design width of 952 holds pnlStepTwo's right edge at 480 + 465 = 945.
inline constexpr ui::FormLayout kFrmMain{
    .className = "TfrmMain",
    .name = "frmMain",
    .caption = kCaption,
    .bounds = {0, 0, 952, 302},
    .color = ui::clBtnFace,
    .font = kTahoma11Black,
    .borderStyle = ui::BorderStyle::Single,
    .borderIcons = ui::biSystemMenu,
    .controls = kFrmMainControls,
};

// The layout for the window without the detection control: it has no Flash control and no version
// labels. lblStatus moves up to y 176, pnlStepTwo starts at x 477, memLoad sits at 8,8, and Finish
// is not the default. The step-one controls come last in this table.
inline constexpr ControlLayout kFrmMainBlackControls[] = {
    {.kind = Kind::Memo, .name = "memLoad", .bounds = {8, 8, 17, 17}, .visible = false, .tabStop = true},
    {.kind = Kind::Panel, .name = "pnlStepTwo", .bounds = {477, 8, 465, 281}, .font = &kTahoma11Black,
     .visible = false, .bevel = false},
    {.kind = Kind::Button, .name = "btnFinish", .parent = "pnlStepTwo", .bounds = {376, 240, 80, 25},
     .caption = "Finish", .tabStop = true, .tag = 2},
    {.kind = Kind::ListView, .name = "lstResult", .parent = "pnlStepTwo", .bounds = {8, 8, 457, 161},
     .font = &kTahoma11Black, .tabStop = true},
    {.kind = Kind::Label, .name = "lblStatus", .parent = "pnlStepTwo", .bounds = {8, 176, 449, 49},
     .wordWrap = true},
    {.kind = Kind::Label, .name = "lblLink", .parent = "pnlStepTwo", .bounds = {8, 237, 353, 28},
     .caption = "Click here to download Adobe Flash Player", .color = ui::clBtnFace, .font = &kLinkFont, .tag = 3,
     .alignment = ui::Alignment::Center, .wordWrap = true},
    GLIMMER_STEP_ONE_CONTROLS,
};

#undef GLIMMER_STEP_ONE_CONTROLS

// At 948 by 334, the width holds pnlStepTwo's right edge at 477 + 465 = 942. The form font takes
// the window-text colour rather than black.
inline constexpr ui::FormLayout kFrmMainBlack{
    .className = "TfrmMainBlack",
    .name = "frmMainBlack",
    .caption = kCaption,
    .bounds = {0, 0, 948, 334},
    .color = ui::clBtnFace,
    .font = kTahoma11WindowText,
    .borderStyle = ui::BorderStyle::Single,
    .borderIcons = ui::biSystemMenu,
    .controls = kFrmMainBlackControls,
};

}  // namespace updater::forms
