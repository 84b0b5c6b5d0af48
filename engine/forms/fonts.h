// Fonts of the engine's layouts.
#pragma once

#include "ui/types.h"

namespace engine::forms {

// Every font here is Tahoma with the Central European charset, except the Wingdings one, which
// uses the symbol charset; they differ in size, colour and weight.
inline constexpr ui::Font kTahoma11{.name = "Tahoma", .height = -11, .charset = EASTEUROPE_CHARSET, .color = ui::clWindowText};
inline constexpr ui::Font kTahoma11Black{.name = "Tahoma", .height = -11, .charset = EASTEUROPE_CHARSET, .color = ui::clBlack};
inline constexpr ui::Font kTahoma11WhiteBold{
    .name = "Tahoma", .height = -11, .charset = EASTEUROPE_CHARSET, .color = ui::clWhite, .bold = true};
inline constexpr ui::Font kTahoma11BlackBold{
    .name = "Tahoma", .height = -11, .charset = EASTEUROPE_CHARSET, .color = ui::clBlack, .bold = true};
inline constexpr ui::Font kTahoma9Silver{.name = "Tahoma", .height = -9, .charset = EASTEUROPE_CHARSET, .color = ui::clSilver};
// The password edits pair this font with the mask character 'l'.
inline constexpr ui::Font kWingdings9{.name = "Wingdings", .height = -9, .charset = SYMBOL_CHARSET, .color = ui::clWindowText};

#ifndef GLIMMER_SITE_HOST
// A build may define the host beforehand; kPlayerAddress is that host followed by the page path.
#define GLIMMER_SITE_HOST "www.example.org"
#endif
// The download page of the player, named on the no-player windows.
inline constexpr char kPlayerAddress[] = GLIMMER_SITE_HOST "/go/player_1.5";

}  // namespace engine::forms
