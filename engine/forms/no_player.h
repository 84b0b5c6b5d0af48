// Layouts of the no-player screen, the no-player box and the hidden companion.
#pragma once

#include "engine/forms/fonts.h"
#include "ui/layout.h"

namespace engine::forms {

using ui::ControlLayout;
using ui::Kind;

// Two labels sit inside Panel1 with 8 on each side of the 313-wide panel, lblHlaska at 5 to 57 and
// Label1 at 64 to 89 of its 97 height; lblHlaska has no caption in the layout.
inline constexpr ControlLayout kCernaobrazovkaControls[] = {
    {.kind = Kind::Panel, .name = "Panel1", .bounds = {240, 264, 313, 97}, .color = ui::clBlack, .bevel = false},
    {.kind = Kind::Label, .name = "lblHlaska", .parent = "Panel1", .bounds = {8, 5, 297, 52},
     .color = ui::clBlack, .font = &kTahoma11WhiteBold, .alignment = ui::Alignment::Center, .wordWrap = true},
    {.kind = Kind::Label, .name = "Label1", .parent = "Panel1", .bounds = {8, 64, 297, 25}, .caption = kPlayerAddress,
     .color = ui::clBlack, .font = &kTahoma11WhiteBold, .alignment = ui::Alignment::Center},
    {.kind = Kind::Timer, .name = "tmrCas", .interval = 100},
    {.kind = Kind::Timer, .name = "tmrPrvni", .interval = 10},
    {.kind = Kind::Timer, .name = "tmrMove", .interval = 3000},
};

// Maximized and borderless, so the black form covers the screen; 630 by 421 is only its restored
// size.
inline constexpr ui::FormLayout kCernaobrazovka{
    .className = "Tcernaobrazovka",
    .name = "cernaobrazovka",
    .caption = "Screensaver",
    .bounds = {0, 0, 630, 421},
    .color = ui::clBlack,
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::None,
    .windowState = ui::WindowState::Maximized,
    .controls = kCernaobrazovkaControls,
};

// The same panel and labels as the black screen, in reversed colours, with a close button at 128,
// below the panel's bottom edge at 105.
inline constexpr ControlLayout kCernenastaveniControls[] = {
    {.kind = Kind::Button, .name = "cmdClose", .bounds = {232, 128, 81, 25}, .caption = "cmd_Flaus_ blasc settynk",
     .font = &kTahoma11Black, .tabStop = true},
    {.kind = Kind::Panel, .name = "Panel1", .bounds = {8, 8, 313, 97}, .color = ui::clWhite, .bevel = false},
    {.kind = Kind::Label, .name = "lblHlaska", .parent = "Panel1", .bounds = {8, 5, 297, 52},
     .color = ui::clWhite, .font = &kTahoma11BlackBold, .alignment = ui::Alignment::Center, .wordWrap = true},
    {.kind = Kind::Label, .name = "Label1", .parent = "Panel1", .bounds = {8, 64, 297, 25}, .caption = kPlayerAddress,
     .color = ui::clWhite, .font = &kTahoma11BlackBold, .alignment = ui::Alignment::Center},
    {.kind = Kind::Timer, .name = "Timer1", .interval = 10},
};

// A captionless box with only the system menu icon and no main icon.
inline constexpr ui::FormLayout kCernenastaveni{
    .className = "Tcernenastaveni",
    .name = "cernenastaveni",
    .caption = "",
    .bounds = {485, 384, 331, 171},
    .color = ui::clWhite,
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::Single,
    .borderIcons = ui::biSystemMenu,
    .mainIcon = false,
    .controls = kCernenastaveniControls,
};

// Has no control list; only its caption, size, colour and centred position are set.
inline constexpr ui::FormLayout kNeviditelny{
    .className = "Tneviditelny",
    .name = "neviditelny",
    .caption = "Screensaver",
    .bounds = {0, 0, 474, 215},
    .clientSize = false,
    .color = ui::clBtnFace,
    .font = kTahoma11,
    .position = ui::Position::ScreenCenter,
};

}  // namespace engine::forms
