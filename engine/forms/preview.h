// Layout of the preview's hidden movie host.
#pragma once

#include "engine/forms/fonts.h"
#include "ui/layout.h"

namespace engine::forms {

// One Flash control with its menu turned off.
inline constexpr ui::ControlLayout kNeviditelny2Controls[] = {
    {.kind = ui::Kind::ShockwaveFlash, .name = "swfFlash", .bounds = {8, 8, 154, 113}, .menu = false},
};

// Borderless, with no border icons, starting minimized at left 1280 with alphaBlend 0.
inline constexpr ui::FormLayout kNeviditelny2{
    .className = "Tneviditelny2",
    .name = "neviditelny2",
    .caption = "Screensaver",
    .bounds = {1280, 0, 170, 129},
    .font = kTahoma11,
    .borderStyle = ui::BorderStyle::None,
    .borderIcons = 0,
    .windowState = ui::WindowState::Minimized,
    .alphaBlend = 0,
    .controls = kNeviditelny2Controls,
};

}  // namespace engine::forms
