#include "ui/ole_control.h"

#include "ui/application.h"
#include "ui/screen.h"
#include "ui/types.h"

#include <ole2.h>
#include <windowsx.h>

#include <vector>

namespace ui {

namespace {

// The controls' windows we hook, each with the procedure it had before. Kept here, not in
// a window property: the hook sees every message of the control (each frame's timer), and a
// property lookup is a trip to the window system each time. A process has a few at most.
struct Hook {
    HWND window;
    OleControl* control;  // nullptr once the control let go while another hook sat above ours
    WNDPROC previous;
};
std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}

Hook* FindHook(HWND window) noexcept {
    for (Hook& h : Hooks())
        if (h.window == window) return &h;
    return nullptr;
}

void DropHook(HWND window) noexcept {
    auto& hooks = Hooks();
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        if (it->window == window) {
            hooks.erase(it);
            return;
        }
}

unsigned MouseShift(WPARAM w) noexcept {
    unsigned s = 0;
    if (w & MK_SHIFT) s |= ssShift;
    if (w & MK_CONTROL) s |= ssCtrl;
    if (w & MK_LBUTTON) s |= ssLeft;
    if (w & MK_RBUTTON) s |= ssRight;
    if (w & MK_MBUTTON) s |= ssMiddle;
    if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

void ShowError(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        App().ShowException(e);
    } catch (...) {
        App().HandleException();
    }
}

}  // namespace

void RaiseOleError(HRESULT code) { throw EOleSysError(SysErrorMessage(static_cast<DWORD>(code)), code); }

OleControl::OleControl(Form* owner, Control* parent, const ControlLayout& layout, const CLSID& clsid)
    : Control(owner, parent, layout) {
    CreateOwnClass("GlimmerOleContainer", WS_CLIPCHILDREN | (tabStop_ ? WS_TABSTOP : 0u), 0);
    // A failure here leaves through ~Control, which takes the container window.
    site_ = std::make_unique<ActiveXSite>(handle_, clsid, RECT{0, 0, bounds_.width, bounds_.height}, true);
    site_->SetErrorHandler(&ShowError);
    if (HWND window = site_->ControlWindow(); window && !FindHook(window)) {
        Hooks().push_back(Hook{window, this, nullptr});
        auto previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OleControl::ControlWindowProc)));
        if (previous) {
            FindHook(window)->previous = previous;
            hooked_ = window;
        } else {
            DropHook(window);
        }
    }
}

OleControl::~OleControl() {
    Unhook();
    site_.reset();  // deactivates the control while its container still exists
}

void OleControl::Unhook() noexcept {
    if (!hooked_) return;
    if (Hook* h = FindHook(hooked_)) {
        // Our procedure comes out of the chain only while it is on top; below another
        // hook it stays and passes every message on.
        if (::GetWindowLongPtrW(hooked_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&OleControl::ControlWindowProc)) {
            ::SetWindowLongPtrW(hooked_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(h->previous));
            DropHook(hooked_);
        } else {
            h->control = nullptr;
        }
    }
    hooked_ = nullptr;
}

void OleControl::SetVisible(bool visible) {
    Control::SetVisible(visible);
    if (site_) site_->SetVisible(visible);
}

void OleControl::PaintTo(HDC dc, int x, int y) { site_->PaintTo(dc, x, y); }

void OleControl::Update() {
    Control::Update();
    site_->Update();
}

void OleControl::Repaint() {
    Control::Repaint();
    site_->Repaint();
}

LRESULT OleControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            if (site_) site_->SetBounds(RECT{0, 0, LOWORD(lParam), HIWORD(lParam)});
            return 0;
        case WM_SETFOCUS:
            if (HWND window = site_ ? site_->ControlWindow() : nullptr) {
                ::SetFocus(window);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            if (site_ && site_->ControlWindow()) return 1;  // covered by the control
            FillBackground(reinterpret_cast<HDC>(wParam));
            return 1;
        default:
            break;
    }
    return Control::WndProc(message, wParam, lParam);
}

LRESULT CALLBACK OleControl::ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Hook* hook = FindHook(window);
    if (!hook) return ::DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC previous = hook->previous;
    OleControl* self = hook->control;
    if (message == WM_NCDESTROY) {
        if (self && self->hooked_ == window) self->hooked_ = nullptr;
        DropHook(window);
        return ::CallWindowProcW(previous, window, message, wParam, lParam);
    }
    if (!self) return ::CallWindowProcW(previous, window, message, wParam, lParam);
    try {
        return self->ControlWindowMessage(window, message, wParam, lParam, previous);
    } catch (const std::exception& error) {
        App().ShowException(error);
    } catch (...) {
        App().HandleException();
    }
    return 0;
}

LRESULT OleControl::ControlWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC previous) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Keys that came through the application's loop have had the form's key step;
            // keys sent straight to the window get it here.
            if (!App().KeyStepDone(window, message, wParam, lParam)) {
                MSG m{};
                m.hwnd = window;
                m.message = message;
                m.wParam = wParam;
                m.lParam = lParam;
                m.time = static_cast<DWORD>(::GetMessageTime());
                if (Owner() && Owner()->KeyMessage(m)) return 0;
            }
            break;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == window && Cursor != 0) {
                if (HCURSOR c = Screen::Cursor(Cursor)) {
                    ::SetCursor(c);
                    return TRUE;
                }
            }
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::MapWindowPoints(window, handle_, &p, 1);
            if (message == WM_MOUSEMOVE) {
                if (OnMouseMove) OnMouseMove(MouseShift(wParam), p.x, p.y);
                break;
            }
            if (!OnMouseDown) break;
            MouseButton b = (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)   ? MouseButton::Left
                            : (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) ? MouseButton::Right
                                                                                         : MouseButton::Middle;
            LRESULT r = ::CallWindowProcW(previous, window, message, wParam, lParam);
            OnMouseDown(b, MouseShift(wParam), p.x, p.y);
            return r;
        }
        default:
            break;
    }
    return ::CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace ui
