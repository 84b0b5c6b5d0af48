// Host of an ActiveX control inside a form.
#pragma once

#include "ui/controls.h"
#include "ui/ole_site.h"

#include <objbase.h>

#include <memory>

namespace ui {

// A plain child window at the layout's bounds with the control activated in place
// inside it. The control is created with the form that holds it; a class that is not
// registered, a file that cannot be loaded or any failed step raises the OLE error
// there, and nothing of the control is left behind.
//
// Keys to the control's own window still pass the form's key step (KeyPreview first),
// and its mouse and cursor messages count as this control's, as for any windowed control.
class OleControl : public Control {
public:
    OleControl(Form* owner, Control* parent, const ControlLayout& layout, const CLSID& clsid);
    ~OleControl() override;

    void SetVisible(bool visible) override;
    // The control's current picture at (x, y) of `dc`, also while hidden.
    void PaintTo(HDC dc, int x, int y);
    void Update();
    void Repaint();

    ActiveXSite& Site() noexcept { return *site_; }

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT ControlWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC previous);
    void Unhook() noexcept;

    std::unique_ptr<ActiveXSite> site_;
    HWND hooked_ = nullptr;  // the control's window while our procedure sits in its chain
};

// The raise of a failed COM call, worded by the system.
[[noreturn]] void RaiseOleError(HRESULT code);

}  // namespace ui
