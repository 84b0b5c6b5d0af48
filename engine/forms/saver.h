// Layouts of the saver window and its mirror on the second monitor.
#pragma once

#include "engine/forms/fonts.h"
#include "ui/layout.h"

namespace engine::forms {

using ui::ControlLayout;
using ui::Kind;

// Button1 spans 144 to 201, so it ends at the Flash control's right edge; the hidden buttons and
// edits carry their own names as captions.
inline constexpr ControlLayout kSetricControls[] = {
    {.kind = Kind::ShockwaveFlash, .name = "swfFlash", .bounds = {0, 0, 201, 113}, .tabStop = true},
    {.kind = Kind::Button, .name = "Button1", .bounds = {144, 0, 57, 25}, .caption = "Button1", .tabStop = true},
    {.kind = Kind::Button, .name = "Button2pryc", .bounds = {0, 0, 75, 25}, .caption = "Button2pryc", .visible = false},
    {.kind = Kind::Button, .name = "cmdRozlis", .bounds = {0, 0, 75, 25}, .caption = "cmdRozlis", .visible = false},
    {.kind = Kind::Edit, .name = "txtExitOnMouse", .bounds = {0, 0, 121, 21}, .caption = "txtExitOnMouse", .visible = false},
    {.kind = Kind::Edit, .name = "txtExitOnKeyb", .bounds = {0, 0, 121, 21}, .caption = "txtExitOnKeyb", .visible = false},
    {.kind = Kind::Edit, .name = "txtExitOnFScmd", .bounds = {0, 0, 121, 21}, .caption = "txtExitOnFScmd", .visible = false},
    {.kind = Kind::CheckBox, .name = "CheckBox1", .bounds = {0, 0, 1, 1}, .caption = "CheckBox1", .color = ui::clBlack,
     .tabStop = true},
    {.kind = Kind::Timer, .name = "tmrOutside", .interval = 10},
    {.kind = Kind::Timer, .name = "tmrStopctrl", .enabled = false, .interval = 1000},
    {.kind = Kind::Timer, .name = "tmrVykreslovac", .enabled = false, .interval = 10},
};

// Maximized, borderless and on top, with keyPreview on, over a grey background.
inline constexpr ui::FormLayout kSetric{
    .className = "Tsetric",
    .name = "setric",
    .caption = "Screensaver",
    .bounds = {0, 0, 640, 480},
    .color = ui::clGray,
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::None,
    .stayOnTop = true,
    .windowState = ui::WindowState::Maximized,
    .keyPreview = true,
    .controls = kSetricControls,
};

// Both images start at 105 square; Tsetric2 later sizes imgKreslit to the window and imgPrechodne
// to the source picture.
inline constexpr ControlLayout kSetric2Controls[] = {
    {.kind = Kind::Image, .name = "imgKreslit", .bounds = {0, 0, 105, 105}, .stretch = true},
    {.kind = Kind::Image, .name = "imgPrechodne", .bounds = {0, 0, 105, 105}, .visible = false},
};

// Visible from the start, black and borderless; Tsetric2 moves it onto the monitor at index 1.
inline constexpr ui::FormLayout kSetric2{
    .className = "Tsetric2",
    .name = "setric2",
    .caption = "Screensaver",
    .bounds = {0, 0, 640, 480},
    .color = ui::clBlack,
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::None,
    .position = ui::Position::ScreenCenter,
    .visible = true,
    .controls = kSetric2Controls,
};

}  // namespace engine::forms
