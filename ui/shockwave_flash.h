// The wrapper of the Shockwave Flash control as both programs host it.
#pragma once

#include "ui/ole_control.h"

#include <functional>
#include <string>

namespace ui {

// {D27CDB6E-AE6D-11CF-96B8-444553540000}
inline constexpr CLSID CLSID_ShockwaveFlash = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {D27CDB6D-AE6D-11CF-96B8-444553540000}: the control's events
inline constexpr IID DIID_ShockwaveFlashEvents = {
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Late-bound: the ids the control is known by, everything else by name. Texts are
// converted with the system code page. A put or call the control refuses raises the
// OLE error in the caller.
class TShockwaveFlash : public OleControl {
public:
    TShockwaveFlash(Form* owner, Control* parent, const ControlLayout& layout);

    void SetMovie(const std::string& path);
    void SetScale(const std::string& text);
    void SetMenu(bool on);
    void Play();
    bool IsPlaying();
    void LoadMovie(int layer, const std::string& url);

    // From the message loop, on the UI thread. A handler must not destroy the form
    // that holds this control; an exception it raises goes to the standard error box.
    std::function<void(const std::string& command, const std::string& args)> OnFSCommand;
};

}  // namespace ui
