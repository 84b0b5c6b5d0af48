// Host of an ActiveX control inside a form.
#pragma once

#include "ui/controls.h"

#include <objbase.h>

namespace ui {

// The control is created with the form that holds it; a class that is not
// registered or cannot be created raises the OLE error there. In-place hosting
// (client site, activation, dispatch, events) is not built yet, so a control that
// could be created is released again and its creation fails the same way: the
// programs' no-player paths run for real until then.
class OleControl : public Control {
public:
    OleControl(Form* owner, Control* parent, const ControlLayout& layout, const CLSID& clsid);
};

// The raise of a failed COM call, worded by the system.
[[noreturn]] void RaiseOleError(HRESULT code);

}  // namespace ui
