/*
 * Builds a top-level window and its child components from a FormLayout, then manages its lifetime:
 * showing, maximising, closing, modal runs and teardown. The constructor registers the window
 * class, works out styles and size, creates the window with the form as creation data, builds the
 * components in layout order and starts any timers. Key messages go through KeyMessage, which asks
 * the window that got a key whether it wants it before DialogKey handles Tab, arrows, Return and
 * Escape. Destroy and NotifyDestroy are guarded by flags, so OnDestroy runs once and teardown
 * happens once, whether it comes from the destructor, FormDeleter or the end of the process.
 */
#include "ui/form.h"

#include "ui/application.h"
#include "ui/image.h"
#include "ui/listview.h"
#include "ui/memo.h"
#include "ui/screen.h"
#include "ui/shockwave_flash.h"

#include <stdexcept>

namespace ui {

namespace {

// Presents the form's layout as a Panel-kind layout for the Control base; visibility is forced
// false here, and the Form constructor copies the layout's visibility into visible_ only after the
// controls are built.
ControlLayout AsControl(const FormLayout& l) {
    ControlLayout c{.kind = Kind::Panel, .name = l.name};
    c.bounds = l.bounds;
    c.caption = l.caption;
    c.color = l.color;
    c.font = &l.font;
    c.visible = false;
    return c;
}

// GetKeyState is negative while a key is held, so holding Shift and Ctrl gives ssShift|ssCtrl.
unsigned KeyShift() noexcept {
    unsigned s = 0;
    if (::GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
    if (::GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    return s;
}

// Registration happens once per class name: if GetClassInfoExA finds the class, the existing
// registration is kept and reused. The extra window bytes hold the Control pointer that
// OwnClassProc reads, and MAINICON is loaded only when asked for.
void RegisterFormClass(const char* name, bool mainIcon) {
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExA(module, name, &wc)) return;
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Control::OwnClassProc;
    wc.cbWndExtra = Control::kOwnClassExtra;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    if (mainIcon) wc.hIcon = ::LoadIconA(module, "MAINICON");
    wc.lpszClassName = name;
    ::RegisterClassExA(&wc);
}

// EnumThreadWindows callback. The first vector entry is the modal form itself and is skipped;
// every other visible, enabled top-level window of the thread is collected, so ShowModal disables
// and later re-enables exactly these.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM data) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(data);
    if (window != list->front() && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) list->push_back(window);
    return TRUE;
}

}  // namespace

Form::Form(const FormLayout& layout, Form* ownerWindow)
    : Control(this, nullptr, AsControl(layout)),
      KeyPreview(layout.keyPreview),
      className_(layout.className),
      borderStyle_(layout.borderStyle),
      windowState_(layout.windowState),
      stayOnTop_(layout.stayOnTop) {
    // Registration comes first, so every failure path below must Unregister before it throws.
    App().Register(this);
    RegisterFormClass(layout.className, layout.mainIcon);

    DWORD style = WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    // The border style picks the frame. For example, Sizeable gives
    // WS_CLIPCHILDREN|WS_CAPTION|WS_THICKFRAME, and Dialog also adds the modal-frame extended
    // style.
    switch (borderStyle_) {
        case BorderStyle::None: style |= WS_POPUP; break;
        case BorderStyle::Single: style |= WS_CAPTION | WS_BORDER; break;
        case BorderStyle::Sizeable: style |= WS_CAPTION | WS_THICKFRAME; break;
        case BorderStyle::Dialog: style |= WS_CAPTION | DS_MODALFRAME; exStyle |= WS_EX_DLGMODALFRAME; break;
    }
    // Border icons apply only to framed windows, and a Dialog frame never gets minimise or
    // maximise boxes, even if the layout asks for them.
    if (borderStyle_ != BorderStyle::None) {
        if (layout.borderIcons & biSystemMenu) style |= WS_SYSMENU;
        if (borderStyle_ != BorderStyle::Dialog) {
            if (layout.borderIcons & biMinimize) style |= WS_MINIMIZEBOX;
            if (layout.borderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
        }
    }
    if (stayOnTop_) exStyle |= WS_EX_TOPMOST;
    // A negative alphaBlend means opaque. Any value of 0 or more makes the window layered, and
    // that value is set as its alpha after creation.
    if (layout.alphaBlend >= 0) exStyle |= WS_EX_LAYERED;

    // With clientSize, the layout's width and height describe the client area, so they are grown
    // by the frame these styles produce.
    if (layout.clientSize) {
        RECT r{0, 0, bounds_.width, bounds_.height};
        ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
        bounds_.width = r.right - r.left;
        bounds_.height = r.bottom - r.top;
    }
    // Centring uses the size after any client-size adjustment: an 800x600 window on a 1920x1080
    // screen is placed at (560, 240).
    if (layout.position == Position::ScreenCenter) {
        bounds_.left = (Screen::Width() - bounds_.width) / 2;
        bounds_.top = (Screen::Height() - bounds_.height) / 2;
    }
    MakeFont();
    ::CreateWindowExA(exStyle, layout.className, layout.caption, style, bounds_.left, bounds_.top,
                      bounds_.width, bounds_.height, ownerWindow ? ownerWindow->Handle() : nullptr,
                      nullptr, ::GetModuleHandleA(nullptr), static_cast<Control*>(this));
    // The return value is not stored, because handle_ is filled when OwnClassProc binds the
    // Control passed as creation data. A null handle_ here therefore means creation failed.
    if (!handle_) {
        App().Unregister(this);
        throw std::runtime_error(std::string("Error creating window ") + layout.className);
    }
    if (layout.alphaBlend >= 0)
        ::SetLayeredWindowAttributes(handle_, 0, static_cast<BYTE>(layout.alphaBlend), LWA_ALPHA);
    // If a component constructor throws, the components already built are released before the
    // window is destroyed, then the form unregisters and the exception propagates. Form's
    // destructor does not run for a partly constructed object.
    try {
        BuildControls(layout);
    } catch (...) {
        components_.clear();
        ::DestroyWindow(handle_);
        App().Unregister(this);
        throw;
    }
    // Timers start only now, once the window that receives WM_TIMER exists and every component is
    // built.
    for (auto& c : components_)
        if (auto* t = dynamic_cast<Timer*>(c.get())) t->Start();
    visible_ = layout.visible;
}

Form::~Form() {
    OnDestroy = nullptr;  // derived members are gone by now
    Destroy();
}

// Runs only once, guarded by destroyed_. OnDestroy runs first, while the components still exist.
// The components are then freed in reverse creation order, so children go before their parents,
// which were built earlier; the window goes last.
void Form::Destroy() noexcept {
    if (destroyed_) return;
    destroyed_ = true;
    NotifyDestroy();
    while (!components_.empty()) components_.pop_back();
    if (handle_) ::DestroyWindow(handle_);
    App().Unregister(this);
}

// This has its own flag separate from destroyed_, so a call at process end followed by a later
// Destroy still runs OnDestroy only once. Exceptions from the handler are reported to the
// application rather than propagated, which keeps the function noexcept.
void Form::NotifyDestroy() noexcept {
    if (destroyNotified_) return;
    destroyNotified_ = true;
    if (OnDestroy) {
        try {
            OnDestroy();
        } catch (const std::exception& error) {
            App().ShowException(error);
        } catch (...) {
            App().HandleException();
        }
    }
}

// Destroy runs before delete, so OnDestroy still sees derived-class members alive; the destructor
// then finds destroyed_ set.
void FormDeleter::operator()(Form* form) const noexcept {
    if (!form) return;
    form->Destroy();
    delete form;
}

// Rows are built in order, and a row's parent is looked up among the components built so far, so a
// parent row must come before its children; an empty parent means the form itself. A parent name
// that is missing or names a Timer throws logic_error.
void Form::BuildControls(const FormLayout& layout) {
    for (const ControlLayout& row : layout.controls) {
        Control* parent = row.parent ? ControlByName(row.parent) : this;
        if (!parent) throw std::logic_error(std::string("No parent ") + row.parent);
        std::unique_ptr<Component> c;
        switch (row.kind) {
            case Kind::Label: c = std::make_unique<Label>(this, parent, row); break;
            case Kind::Panel: c = std::make_unique<Panel>(this, parent, row); break;
            case Kind::Button: c = std::make_unique<Button>(this, parent, row); break;
            case Kind::Edit: c = std::make_unique<Edit>(this, parent, row); break;
            case Kind::CheckBox: c = std::make_unique<CheckBox>(this, parent, row); break;
            case Kind::Timer: c = std::make_unique<Timer>(this, row); break;
            case Kind::ShockwaveFlash: c = std::make_unique<TShockwaveFlash>(this, parent, row); break;
            case Kind::ListView: c = std::make_unique<ListView>(this, parent, row); break;
            case Kind::Memo: c = std::make_unique<Memo>(this, parent, row); break;
            case Kind::Image: c = std::make_unique<Image>(this, parent, row); break;
        }
        components_.push_back(std::move(c));
    }
}

// Returns the first component with this name. The result is null if nothing matches or if that
// first match is not a Control; a later duplicate is never reached.
Control* Form::ControlByName(std::string_view name) const {
    for (auto& c : components_)
        if (c->Name() == name) return dynamic_cast<Control*>(c.get());
    return nullptr;
}

// Throws logic_error instead of returning null. Find then dynamic_casts the reference, which
// throws std::bad_cast if the type differs.
Component& Form::FindComponent(std::string_view name) const {
    for (auto& c : components_)
        if (c->Name() == name) return *c;
    throw std::logic_error("No component " + std::string(name));
}

// Exceptions from OnCreate are passed to the application and not propagated.
void Form::DoCreate() noexcept {
    if (!OnCreate) return;
    try {
        OnCreate();
    } catch (const std::exception& error) {
        App().ShowException(error);
    } catch (...) {
        App().HandleException();
    }
}

void Form::SetVisible(bool visible) {
    visible_ = visible;
    if (!handle_) return;
    if (!visible) {
        ::ShowWindow(handle_, SW_HIDE);
        return;
    }
    // A borderless maximised form is sized to its monitor and shown normally: Wine on
    // a bare X display puts a zoomed window back to its old size once other windows
    // of the program come and go.
    bool fill = windowState_ == WindowState::Maximized && borderStyle_ == BorderStyle::None;
    if (fill) FitMaximized();
    // Other maximised forms are shown zoomed and then checked against the work area. Minimized
    // shows the form without activating it. For example, Maximized with a Single border gives
    // SW_SHOWMAXIMIZED followed by FitMaximized.
    int show = fill                                     ? SW_SHOWNORMAL
               : windowState_ == WindowState::Maximized ? SW_SHOWMAXIMIZED
               : windowState_ == WindowState::Minimized ? SW_SHOWMINNOACTIVE
                                                        : SW_SHOWNORMAL;
    ::ShowWindow(handle_, show);
    if (windowState_ == WindowState::Maximized && !fill) FitMaximized();
    // Initial focus is set only on the first show, and not for a minimised form; after that, focus
    // is restored by WM_ACTIVATE.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (windowState_ != WindowState::Minimized) FocusFirst();
    }
}

// Where no window manager answers the request (Wine on a bare X display), the
// maximised window is put on its monitor here.
void Form::FitMaximized() {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!::GetMonitorInfoA(::MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), &mi)) return;
    // The target is the whole monitor for a borderless form and the work area otherwise.
    RECT want = borderStyle_ == BorderStyle::None ? mi.rcMonitor : mi.rcWork;
    if (borderStyle_ != BorderStyle::None) {
        RECT client{0, 0, 0, 0};
        ::AdjustWindowRectEx(&client, static_cast<DWORD>(::GetWindowLongPtrA(handle_, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrA(handle_, GWL_EXSTYLE)));
        // AdjustWindowRectEx on an empty rect gives negative left/top and positive right/bottom
        // frame offsets, so the client area fills the target. For example, offsets of {-8,-31,8,8}
        // turn a 1920x1040 work area into a 1936x1079 window.
        want = {want.left + client.left, want.top + client.top, want.right + client.right,
                want.bottom + client.bottom};
    }
    RECT now;
    ::GetWindowRect(handle_, &now);
    // SetWindowPos is called only when the rect differs, which avoids needless WM_MOVE/WM_SIZE
    // messages.
    if (!::EqualRect(&now, &want))
        ::SetWindowPos(handle_, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

// Focuses the first component, in creation order, that is a tab stop with a visible, enabled
// window. If none qualifies, the form itself takes focus.
void Form::FocusFirst() {
    for (auto& c : components_) {
        auto* control = dynamic_cast<Control*>(c.get());
        if (control && control->TabStop() && control->Handle() && ::IsWindowVisible(control->Handle()) &&
            ::IsWindowEnabled(control->Handle())) {
            control->SetFocus();
            return;
        }
    }
    ::SetFocus(handle_);
}

// Nothing happens when the value is unchanged. Otherwise the flag is kept and, if the window
// exists, its topmost band is switched without moving, sizing or activating it.
void Form::SetStayOnTop(bool on) {
    if (stayOnTop_ == on) return;
    stayOnTop_ = on;
    if (handle_)
        ::SetWindowPos(handle_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The state is always stored, but applied only to a visible window; a hidden form picks it up in
// SetVisible. As in SetVisible, a borderless form is resized to its monitor and never zoomed.
void Form::SetWindowState(WindowState state) {
    windowState_ = state;
    if (handle_ && visible_) {
        if (state == WindowState::Maximized && borderStyle_ == BorderStyle::None) {
            FitMaximized();
            return;
        }
        ::ShowWindow(handle_, state == WindowState::Maximized   ? SW_MAXIMIZE
                              : state == WindowState::Minimized ? SW_MINIMIZE
                                                                : SW_RESTORE);
        if (state == WindowState::Maximized) FitMaximized();
    }
}

// Returns 0 without a window, since r stays zeroed. GetClientRect's left is 0, so right is the
// width.
int Form::ClientWidth() const {
    RECT r{};
    if (handle_) ::GetClientRect(handle_, &r);
    return r.right;
}

int Form::ClientHeight() const {
    RECT r{};
    if (handle_) ::GetClientRect(handle_, &r);
    return r.bottom;
}

// Keeps bounds_ in screen coordinates after every move or resize, so Left and Width follow changes
// the user makes.
void Form::SyncBounds() {
    RECT r;
    if (handle_ && ::GetWindowRect(handle_, &r)) bounds_ = {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// In a modal run, closing only sets ModalResult to 2 and leaves the close handlers to ShowModal.
// Otherwise OnCloseQuery can veto and OnClose can cancel with None. Any other action hides the
// form, or terminates the application if this is the main form.
void Form::Close() {
    if (modal_) {
        ModalResult = 2;  // cancel
        return;
    }
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(canClose);
    if (!canClose) return;
    CloseAction action = CloseAction::Hide;
    if (OnClose) OnClose(action);
    if (action == CloseAction::None) return;
    if (App().MainForm() == this)
        App().Terminate();
    else
        Hide();
}

int Form::ShowModal() {
    std::vector<HWND> disabled{handle_};
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
    // The seed entry is this form; it is removed so that it is not disabled.
    disabled.erase(disabled.begin());
    for (HWND w : disabled) ::EnableWindow(w, FALSE);
    Form* previous = App().ActiveForm();
    modal_ = true;
    ModalResult = 0;
    Show();
    MSG message;
    while (ModalResult == 0) {
        BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        // WM_QUIT (0) or an error (-1) ends the modal run. The quit is posted again so the outer
        // loop sees it too, and a result of 0 becomes 2.
        if (got == 0 || got == -1) {
            ::PostQuitMessage(0);
            if (ModalResult == 0) ModalResult = 2;
            break;
        }
        App().HandleMessage(message);
        // A non-zero result is a close request. If OnCloseQuery vetoes or OnClose picks None, the
        // result is reset to 0 and the loop continues. A std::exception from these handlers is
        // shown and leaves the result set, so the form closes.
        if (ModalResult != 0) {
            try {
                bool canClose = true;
                if (OnCloseQuery) OnCloseQuery(canClose);
                CloseAction action = CloseAction::Hide;
                if (canClose && OnClose) OnClose(action);
                if (!canClose || action == CloseAction::None) ModalResult = 0;
            } catch (const std::exception& error) {
                App().ShowException(error);
            }
        }
    }
    // The other windows are re-enabled first, so the previous form can be activated again.
    for (HWND w : disabled) ::EnableWindow(w, TRUE);
    // Back to the window that was active, without its activation event.
    App().SetActiveForm(previous);
    if (previous && previous->Handle()) ::SetActiveWindow(previous->Handle());
    Hide();
    modal_ = false;
    return ModalResult;
}

bool Form::DialogKey(WORD key, unsigned shift) {
    // OnDialogKey gets the key first and can consume it.
    if (OnDialogKey && OnDialogKey(key, shift)) return true;
    switch (key) {
        case VK_TAB: {
            // Alt+Tab and Ctrl+Tab are left alone; Shift reverses the order.
            if (shift & (ssAlt | ssCtrl)) return false;
            HWND next = ::GetNextDlgTabItem(handle_, ::GetFocus(), (shift & ssShift) != 0);
            if (next) ::SetFocus(next);
            return true;
        }
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            HWND focus = ::GetFocus();
            // Arrows move focus like Tab, with Left and Up going backwards, but only while a child
            // of the form has focus.
            if (!focus || focus == handle_ || !::IsChild(handle_, focus)) return false;
            HWND next = ::GetNextDlgTabItem(handle_, focus, key == VK_LEFT || key == VK_UP);
            if (next) ::SetFocus(next);
            return true;
        }
        case VK_RETURN:
        case VK_ESCAPE: {
            // Return or Escape with any modifier is passed on. Return prefers a focused Button of
            // this form, then the first visible, enabled Default button in creation order. Escape
            // takes the first such Cancel button.
            if (shift) return false;
            Button* chosen = nullptr;
            if (key == VK_RETURN) {
                chosen = dynamic_cast<Button*>(Control::FromHandle(::GetFocus()));
                if (chosen && chosen->Owner() != this) chosen = nullptr;
            }
            for (auto& c : components_) {
                if (chosen) break;
                auto* b = dynamic_cast<Button*>(c.get());
                if (b && (key == VK_RETURN ? b->Default() : b->Cancel()) && ::IsWindowVisible(b->Handle()) &&
                    ::IsWindowEnabled(b->Handle()))
                    chosen = b;
            }
            if (!chosen) return false;
            chosen->Click();
            return true;
        }
        default:
            return false;
    }
}

// Dialog keys are checked first, then the preview handler, then the target's handler. A handler
// consumes a key by setting it to 0.
bool Form::KeyMessage(const MSG& message) {
    WORD key = static_cast<WORD>(message.wParam);
    unsigned shift = KeyShift();
    Control* target = Control::FromHandle(message.hwnd);
    // A window that is not ours (a hosted control's) belongs to the nearest control above it.
    for (HWND w = message.hwnd; !target && w && w != handle_;) {
        w = ::GetParent(w);
        if (w != handle_) target = Control::FromHandle(w);
    }
    // A navigation key goes to DialogKey unless the window that got it answers WM_GETDLGCODE with
    // the matching flag. For example, a window returning only DLGC_WANTARROWS keeps its arrow
    // keys, but Tab still moves focus.
    if (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
        (key >= VK_LEFT && key <= VK_DOWN)) {
        UINT want = key == VK_TAB ? DLGC_WANTTAB
                    : (key == VK_RETURN || key == VK_ESCAPE) ? DLGC_WANTALLKEYS
                                                              : DLGC_WANTARROWS;
        UINT code = 0;
        if (target && target != this)
            code = static_cast<UINT>(::SendMessageA(message.hwnd, WM_GETDLGCODE, key,
                                                    reinterpret_cast<LPARAM>(&message)));
        if (!(code & want) && DialogKey(key, shift)) return true;
    }
    // With KeyPreview, the form sees every key first and can cancel it, and its handler is not
    // called a second time for keys aimed at the form itself.
    if (KeyPreview && OnKeyDown) {
        OnKeyDown(key, shift);
        if (!key) return true;
    }
    if (target == this) {
        if (!KeyPreview && OnKeyDown) {
            OnKeyDown(key, shift);
            if (!key) return true;
        }
    } else if (target && target->OnKeyDown) {
        target->OnKeyDown(key, shift);
        if (!key) return true;
    }
    return false;
}

LRESULT Form::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The close box goes through Close, so close handlers and modal handling apply, and
        // default processing does not destroy the window.
        case WM_CLOSE:
            Close();
            return 0;
        case WM_ERASEBKGND:
            FillBackground(reinterpret_cast<HDC>(wParam));
            return 1;
        // A timer id is matched against each component's address; an id that matches no Timer
        // falls through to default handling.
        case WM_TIMER:
            for (auto& c : components_)
                if (reinterpret_cast<UINT_PTR>(c.get()) == wParam)
                    if (auto* t = dynamic_cast<Timer*>(c.get())) {
                        t->Tick();
                        return 0;
                    }
            break;
        case WM_ACTIVATE:
            // On deactivation, the focused child is remembered. On activation, unless the form is
            // minimised (high word set), focus returns to that child if it is still a live child
            // of the form, or otherwise to the first tab stop.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = ::GetFocus();
                lastFocus_ = focus && ::IsChild(handle_, focus) ? focus : nullptr;
                return 0;
            }
            if (!HIWORD(wParam)) {
                if (lastFocus_ && ::IsWindow(lastFocus_) && ::IsChild(handle_, lastFocus_))
                    ::SetFocus(lastFocus_);
                else
                    FocusFirst();
            }
            App().FormActivated(this);
            return 0;
        case WM_GETMINMAXINFO:
            if (borderStyle_ == BorderStyle::None) {
                // A borderless maximised form covers its whole monitor.
                LRESULT r = DefaultProc(message, wParam, lParam);
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                MONITORINFO mi{};
                mi.cbSize = sizeof mi;
                if (::GetMonitorInfoA(::MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), &mi)) {
                    info->ptMaxPosition = {0, 0};
                    info->ptMaxSize = {mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top};
                    info->ptMaxTrackSize = info->ptMaxSize;
                }
                return r;
            }
            break;
        case WM_MOVE:
        case WM_SIZE:
            // Bounds are synced to the real window after every move or resize, and default
            // handling continues afterwards.
            SyncBounds();
            break;
        case WM_SIZING:
            break;
        default:
            break;
    }
    return Control::WndProc(message, wParam, lParam);
}

}  // namespace ui
