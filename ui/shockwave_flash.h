// The wrapper of the Shockwave Flash control as both programs host it.
#pragma once

#include "ui/ole_control.h"

namespace ui {

// {D27CDB6E-AE6D-11CF-96B8-444553540000}
inline constexpr CLSID CLSID_ShockwaveFlash = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class TShockwaveFlash : public OleControl {
public:
    TShockwaveFlash(Form* owner, Control* parent, const ControlLayout& layout)
        : OleControl(owner, parent, layout, CLSID_ShockwaveFlash) {}
};

}  // namespace ui
