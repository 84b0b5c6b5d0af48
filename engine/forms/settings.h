// Layout of the settings window.
#pragma once

#include "engine/forms/fonts.h"
#include "ui/layout.h"

namespace engine::forms {

using ui::ControlLayout;
using ui::Kind;

// Button1 is both the default and the cancel button; it sits at 416, below the 401-high picture,
// and lblCreated sits at 440.
inline constexpr ControlLayout kNastaveniControls[] = {
    {.kind = Kind::Button, .name = "Button1", .bounds = {304, 416, 81, 25}, .caption = "Close", .font = &kTahoma11,
     .tabStop = true, .isDefault = true, .isCancel = true},
    {.kind = Kind::Image, .name = "picturebox", .bounds = {0, 0, 401, 401}},
    {.kind = Kind::ShockwaveFlash, .name = "swfVoverev", .bounds = {0, 0, 400, 400}, .visible = false, .scale = "ExactFit"},
    {.kind = Kind::Label, .name = "lblCreated", .bounds = {4, 440, 0, 0}, .caption = "Created with Glimmerframe",
     .font = &kTahoma9Silver, .autoSize = true},
};

// The picture the window shows until a ".bmp" file replaces it: white, one bit a
// pixel, this sentence at its top left.
inline constexpr int kLayoutPictureSize = 400;
// The text is placed at 9, 5 within the 400-pixel square picture.
inline constexpr int kLayoutPictureTextX = 9;
inline constexpr int kLayoutPictureTextY = 5;
inline constexpr char kLayoutPictureText[] = "Bitmap file not found. Please reinstall this screensaver.";
// Has the same fields as kTahoma11Black in fonts.h.
inline constexpr ui::Font kLayoutPictureFont{.name = "Tahoma", .height = -11, .charset = EASTEUROPE_CHARSET,
                                             .color = ui::clBlack};

// 400 wide, while picturebox is 401 wide, so the picture runs one pixel past it.
inline constexpr ui::FormLayout kNastaveni{
    .className = "Tnastaveni",
    .name = "nastaveni",
    .caption = "Screensaver",
    .bounds = {0, 0, 400, 453},
    .color = ui::clWhite,
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::Single,
    .borderIcons = ui::biSystemMenu,
    .position = ui::Position::ScreenCenter,
    .controls = kNastaveniControls,
};

}  // namespace engine::forms
