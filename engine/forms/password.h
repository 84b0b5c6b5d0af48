// Layouts of the password-change dialog and of the saver's password prompt.
#pragma once

#include "engine/forms/fonts.h"
#include "ui/layout.h"

namespace engine::forms {

using ui::ControlLayout;
using ui::Kind;

// The checkbox is followed by three label and edit pairs spaced 40 apart (labels at 33, 73 and
// 113, edits at 49, 89 and 129); the zero-sized labels take their size from their captions.
inline constexpr ControlLayout kHesloControls[] = {
    {.kind = Kind::CheckBox, .name = "chk", .bounds = {16, 8, 177, 17}, .caption = "Enable password protection",
     .tabStop = true},
    {.kind = Kind::Label, .name = "Label1", .bounds = {16, 33, 0, 0}, .caption = "Old password:", .autoSize = true},
    {.kind = Kind::Edit, .name = "passwrdlabel", .bounds = {16, 49, 185, 21}, .font = &kWingdings9, .tabStop = true,
     .passwordChar = 'l'},
    {.kind = Kind::Label, .name = "Label2", .bounds = {16, 73, 0, 0}, .caption = "New password:", .autoSize = true},
    {.kind = Kind::Edit, .name = "Edit1", .bounds = {16, 89, 185, 21}, .font = &kWingdings9, .tabStop = true,
     .passwordChar = 'l'},
    {.kind = Kind::Label, .name = "Label3", .bounds = {16, 113, 0, 0}, .caption = "Confirm new password:",
     .autoSize = true},
    {.kind = Kind::Edit, .name = "Edit2", .bounds = {16, 129, 185, 21}, .font = &kWingdings9, .tabStop = true,
     .passwordChar = 'l'},
    {.kind = Kind::Button, .name = "Button1", .bounds = {32, 161, 73, 25}, .caption = "Save changes", .tabStop = true,
     .isDefault = true},
    {.kind = Kind::Button, .name = "Button2", .bounds = {112, 161, 73, 25}, .caption = "Cancel", .tabStop = true,
     .isCancel = true},
};

// A fixed-border dialog with only the system menu icon, centred on the screen.
inline constexpr ui::FormLayout kHeslo{
    .className = "Theslo",
    .name = "heslo",
    .caption = "Glimmerframe Screensaver",
    .bounds = {0, 0, 217, 198},
    .color = ui::clBtnFace,
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::Single,
    .borderIcons = ui::biSystemMenu,
    .position = ui::Position::ScreenCenter,
    .controls = kHesloControls,
};

// The edit spans 8 to 177, leaving 8 on each side of the form's 185 width.
inline constexpr ControlLayout kFrmPassControls[] = {
    {.kind = Kind::Label, .name = "lblEnter", .bounds = {8, 8, 0, 0}, .caption = "Password:", .autoSize = true},
    {.kind = Kind::Edit, .name = "txtPass", .bounds = {8, 24, 169, 21}, .font = &kWingdings9, .tabStop = true,
     .passwordChar = 'l'},
    {.kind = Kind::Button, .name = "btnOk", .bounds = {16, 56, 73, 25}, .caption = "OK", .tabStop = true,
     .isDefault = true},
    {.kind = Kind::Button, .name = "btnCancel", .bounds = {94, 56, 73, 25}, .caption = "Cancel", .tabStop = true,
     .isCancel = true},
};

// No border icons at all, and it stays above other windows.
inline constexpr ui::FormLayout kFrmPass{
    .className = "TfrmPass",
    .name = "frmPass",
    .caption = "Screensaver",
    .bounds = {0, 0, 185, 93},
    .color = ui::clBtnFace,
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::Single,
    .borderIcons = 0,
    .stayOnTop = true,
    .position = ui::Position::ScreenCenter,
    .controls = kFrmPassControls,
};

}  // namespace engine::forms
