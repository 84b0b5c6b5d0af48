/*
 * Wraps Win32 windows in Control objects and their subclasses: Panel, Label, Button, Edit and
 * CheckBox, plus the window-less Timer. Each window stores its Control under the kBindingProp
 * property, which FromHandle reads. Controls drawn by this code go through CreateOwnClass, whose
 * class procedure OwnClassProc also keeps the pointer in the window's extra bytes. Stock Windows
 * controls go through CreateSystemControl and are subclassed with SubclassProc. Both procedures
 * pass messages to Dispatch, which calls the virtual WndProc and turns any exception into the
 * application's error box. A parent's WndProc sends WM_COMMAND and WM_NOTIFY from a child to that
 * child's Reflected, and answers the colour messages with the child's font colour and brush.
 */
#include "ui/controls.h"

#include "ui/application.h"
#include "ui/screen.h"

#include <commctrl.h>
#include <windowsx.h>

namespace ui {

namespace {

// The property under which every window created here keeps its Control pointer, whichever way it
// was created.
const char kBindingProp[] = "GlimmerControl";

HINSTANCE Module() noexcept { return ::GetModuleHandleA(nullptr); }

// Button and Shift/Ctrl state come from the mouse message's flags. Alt is not among them, so it is
// read from the keyboard state, where the high bit, a negative value, means down.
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

}  // namespace

// ---------------------------------------------------------------- Control

Control::Control(Form* owner, Control* parent, const ControlLayout& layout)
    : Component(owner, layout.name),
      parent_(parent),
      bounds_(layout.bounds),
      visible_(layout.visible),
      tabStop_(layout.tabStop),
      color_(layout.color),
      font_(layout.font ? *layout.font : (parent ? parent->font_ : Font{})),
      initialCaption_(layout.caption) {
    // By this point font_ is the layout's font, or else a copy of the parent's font at
    // construction time. A later font change on the parent does not reach this control.
    Tag = layout.tag;
}

Control::~Control() {
    if (handle_) {
        // The handle is copied because DestroyWindow sends WM_NCDESTROY, and the window procedures
        // clear handle_ while handling it.
        HWND h = handle_;
        ::DestroyWindow(h);
        handle_ = nullptr;
    }
}

Control* Control::FromHandle(HWND window) noexcept {
    // A window that was not created by these classes has no property, and gives null.
    return window ? static_cast<Control*>(::GetPropA(window, kBindingProp)) : nullptr;
}

HWND Control::ParentHandle() const { return parent_ ? parent_->handle_ : nullptr; }

void Control::MakeFont() {
    LOGFONTA lf{};
    // The height goes to LOGFONT as it is, so by the usual GDI rule a negative value is a
    // character height and a positive one a cell height.
    lf.lfHeight = font_.height;
    lf.lfWeight = font_.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font_.italic;
    lf.lfUnderline = font_.underline;
    lf.lfCharSet = font_.charset;
    lf.lfQuality = DEFAULT_QUALITY;
    // The face name is cut to fit LF_FACESIZE, terminator included.
    lstrcpynA(lf.lfFaceName, font_.name, LF_FACESIZE);
    fontHandle_.Reset(::CreateFontIndirectA(&lf));
}

void Control::CreateOwnClass(const char* className, DWORD style, DWORD exStyle) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // Each class name is registered once per module. When the lookup succeeds, the earlier
    // registration is reused as it stands.
    if (!::GetClassInfoExA(Module(), className, &wc)) {
        wc = WNDCLASSEXA{};
        wc.cbSize = sizeof wc;
        // CS_DBLCLKS is what makes the double-click messages that WndProc handles reach the
        // window.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Control::OwnClassProc;
        // The extra bytes hold the Control pointer at offset 0, for OwnClassProc.
        wc.cbWndExtra = Control::kOwnClassExtra;
        wc.hInstance = Module();
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = className;
        ::RegisterClassExA(&wc);
    }
    MakeFont();
    if (visible_) style |= WS_VISIBLE;
    ::CreateWindowExA(exStyle, className, initialCaption_.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS,
                      bounds_.left, bounds_.top, bounds_.width, bounds_.height, ParentHandle(),
                      nullptr, Module(), this);
    // The return value of CreateWindowExA is not used. handle_ was set by OwnClassProc during
    // WM_NCCREATE, so it is null only when creation failed before that point.
    if (!handle_) throw std::runtime_error("Error creating window " + Name());
    ::SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.Get()), FALSE);
}

// The stock window is created without the binding. Property, subclass and handle are attached
// afterwards, so messages sent during creation go only to the stock procedure. Unlike
// CreateOwnClass, this path adds WS_TABSTOP when tabStop_ is set.
void Control::CreateSystemControl(const char* className, DWORD style, DWORD exStyle) {
    MakeFont();
    if (visible_) style |= WS_VISIBLE;
    if (tabStop_) style |= WS_TABSTOP;
    HWND h = ::CreateWindowExA(exStyle, className, initialCaption_.c_str(),
                               style | WS_CHILD | WS_CLIPSIBLINGS, bounds_.left, bounds_.top,
                               bounds_.width, bounds_.height, ParentHandle(), nullptr, Module(),
                               nullptr);
    if (!h) throw std::runtime_error("Error creating window " + Name());
    handle_ = h;
    ::SetPropA(h, kBindingProp, this);
    ::SetWindowSubclass(h, &Control::SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // subclassed_ makes DefaultProc forward through DefSubclassProc, so the stock procedure still
    // does its own work.
    subclassed_ = true;
    ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.Get()), FALSE);
}

LRESULT CALLBACK Control::OwnClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* self;
    // WM_NCCREATE carries the `this` passed as the creation parameter, and binds the window before
    // any handler can run.
    if (message == WM_NCCREATE) {
        self = static_cast<Control*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->handle_ = window;
        ::SetPropA(window, kBindingProp, self);
        ::SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(self));
    } else {
        // The window's own bytes, not its property: this runs for every message, and a
        // property lookup is a round trip to the window server under some systems.
        self = reinterpret_cast<Control*>(::GetWindowLongPtrA(window, 0));
    }
    // Messages with no bound object get default handling. That covers a message arriving before
    // WM_NCCREATE and any message after the unbinding below.
    if (!self) return ::DefWindowProcA(window, message, wParam, lParam);
    LRESULT result = self->Dispatch(message, wParam, lParam);
    // The unbinding happens after Dispatch, so a handler still sees handle_ while WM_NCDESTROY is
    // handled.
    if (message == WM_NCDESTROY) {
        ::RemovePropA(window, kBindingProp);
        ::SetWindowLongPtrA(window, 0, 0);
        self->handle_ = nullptr;
    }
    return result;
}

LRESULT CALLBACK Control::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Control*>(data);
    // WM_NCDESTROY is not passed to WndProc. The subclass and property are removed, and the stock
    // procedure finishes the window.
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, &Control::SubclassProc, 1);
        ::RemovePropA(window, kBindingProp);
        self->handle_ = nullptr;
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    return self->Dispatch(message, wParam, lParam);
}

// The boundary: whatever a handler raises is shown in the error box here.
LRESULT Control::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // WndProc is virtual, so the most derived class handles the message first.
    try {
        return WndProc(message, wParam, lParam);
    } catch (const std::exception& error) {
        App().ShowException(error);
    } catch (...) {
        App().HandleException();
    }
    // After a handler throws, the message is answered with 0 and gets no default processing.
    return 0;
}

LRESULT Control::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Stock controls pass through to their own procedure, and controls of this code's own classes
    // pass to DefWindowProcA.
    return subclassed_ ? ::DefSubclassProc(handle_, message, wParam, lParam)
                       : ::DefWindowProcA(handle_, message, wParam, lParam);
}

HBRUSH Control::BackgroundBrush() {
    Color c = GetColor();
    // The brush is kept and rebuilt only when the effective colour differs. GetColor resolves
    // clParent on each call, so a change of a parent's colour is picked up here too.
    if (!brush_ || brushColor_ != c) {
        brush_.Reset(::CreateSolidBrush(ToColorRef(c)));
        brushColor_ = c;
    }
    return static_cast<HBRUSH>(brush_.Get());
}

void Control::FillBackground(HDC dc) {
    RECT r;
    ::GetClientRect(handle_, &r);
    ::FillRect(dc, &r, BackgroundBrush());
}

Color Control::GetColor() const noexcept {
    // clParent walks up the parents. A label and its panel both set to clParent inside a parent
    // coloured clWindow give clWindow, and a chain that ends without a real colour gives
    // clBtnFace.
    if (color_ != clParent) return color_;
    return parent_ ? parent_->GetColor() : clBtnFace;
}

void Control::SetColor(Color color) {
    color_ = color;
    // Invalidating with erase set makes WM_ERASEBKGND fill again with the new brush.
    if (handle_) ::InvalidateRect(handle_, nullptr, TRUE);
}

// false means the parent goes on with its default processing of the message.
bool Control::Reflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void Control::Click() {
    if (OnClick) OnClick();
}

LRESULT Control::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETCURSOR:
            // Only the control's own client area counts, and Cursor 0 keeps the class cursor. When
            // Screen::Cursor has no cursor for the value, default handling sets the cursor.
            if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == handle_ && Cursor != 0) {
                if (HCURSOR c = Screen::Cursor(Cursor)) {
                    ::SetCursor(c);
                    return TRUE;
                }
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            if (OnMouseDown) {
                MouseButton b = (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) ? MouseButton::Left
                                : (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) ? MouseButton::Right
                                                                                             : MouseButton::Middle;
                // Default processing runs first, so a stock control has taken focus or capture
                // before OnMouseDown runs. A double-click is reported as a press of the same
                // button.
                LRESULT r = DefaultProc(message, wParam, lParam);
                OnMouseDown(b, MouseShift(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                return r;
            }
            break;
        case WM_MOUSEMOVE:
            if (OnMouseMove) OnMouseMove(MouseShift(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case WM_COMMAND:
            // lParam is the sending control's window. It is 0 for menu and accelerator commands,
            // which have no child to ask.
            if (lParam) {
                // The child != this check keeps a control from reflecting its own messages back to
                // itself.
                if (Control* child = FromHandle(reinterpret_cast<HWND>(lParam)); child && child != this) {
                    LRESULT r = 0;
                    if (child->Reflected(message, wParam, lParam, r)) return r;
                }
            }
            break;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (Control* child = FromHandle(header->hwndFrom); child && child != this) {
                LRESULT r = 0;
                if (child->Reflected(message, wParam, lParam, r)) return r;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
        // The parent paints for the child: the child's font colour, its effective background and
        // its cached brush. Returning the brush hands it to the system for this paint only, and it
        // stays owned by the child.
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
            if (Control* child = FromHandle(reinterpret_cast<HWND>(lParam)); child && child != this) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                ::SetTextColor(dc, ToColorRef(child->font_.color));
                ::SetBkColor(dc, ToColorRef(child->GetColor()));
                return reinterpret_cast<LRESULT>(child->BackgroundBrush());
            }
            break;
        case WM_SETTEXT: {
            LRESULT r = DefaultProc(message, wParam, lParam);
            // The default procedure has already stored the new text, so TextChanged sees it. Label
            // refits and repaints at this point.
            TextChanged();
            return r;
        }
        default:
            break;
    }
    return DefaultProc(message, wParam, lParam);
}

void Control::SetBounds(int left, int top, int width, int height) {
    // The bounds are kept even before a window exists, and creation uses them.
    bounds_ = {left, top, width, height};
    if (handle_)
        ::SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    if (handle_) ::ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

std::string Control::Caption() const {
    if (!handle_) return initialCaption_;
    int n = ::GetWindowTextLengthA(handle_);
    // One more char is reserved for the terminator. The length call may report more than
    // GetWindowTextA copies, so the string is cut to the count actually copied.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    n = ::GetWindowTextA(handle_, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return text;
}

void Control::SetCaption(const std::string& text) {
    if (!handle_) {
        // Before creation the text is only stored, and it becomes the window's caption when the
        // window is created.
        initialCaption_ = text;
        return;
    }
    // Equal text sends nothing, which saves a WM_SETTEXT and, for a label, a refit and repaint.
    if (Caption() != text) ::SetWindowTextA(handle_, text.c_str());
}

void Control::SetFont(const Font& font) {
    font_ = font;
    MakeFont();
    if (!handle_) return;
    ::SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.Get()), TRUE);
    // TRUE redraws the control in the new font. TextChanged lets an auto-sized label measure
    // again.
    TextChanged();
}

void Control::SetFocus() {
    if (handle_) ::SetFocus(handle_);
}

// ---------------------------------------------------------------- Panel

Panel::Panel(Form* owner, Control* parent, const ControlLayout& layout)
    : Control(owner, parent, layout), bevel_(layout.bevel) {
    // WS_CLIPCHILDREN keeps the panel's painting off its children. WS_EX_CONTROLPARENT lets Tab
    // move into the children.
    CreateOwnClass("TPanel", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

LRESULT Panel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            FillBackground(reinterpret_cast<HDC>(wParam));
            // Returning 1 tells the system the background is already filled, with the effective
            // colour.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(handle_, &ps);
            if (bevel_) {
                RECT r;
                ::GetClientRect(handle_, &r);
                ::DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
            }
            ::EndPaint(handle_, &ps);
            return 0;
        }
        default:
            return Control::WndProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- Label

Label::Label(Form* owner, Control* parent, const ControlLayout& layout)
    : Control(owner, parent, layout),
      alignment_(layout.alignment),
      wordWrap_(layout.wordWrap),
      transparent_(layout.transparent),
      autoSize_(layout.autoSize) {
    // The label is created with no extra style, and sizing to the text waits until the window
    // exists.
    CreateOwnClass("TLabel", 0, 0);
    if (autoSize_) FitToText();
}

void Label::FitToText() {
    if (!handle_) return;
    WindowDC dc(handle_);
    SelectGuard font(dc.Get(), FontHandle());
    std::string text = Caption();
    // With word wrap the width is fixed and only the height is measured. Without it, both come
    // from the text.
    RECT r{0, 0, wordWrap_ ? bounds_.width : 0, 0};
    UINT flags = DT_CALCRECT | (wordWrap_ ? DT_WORDBREAK : 0);
    // An empty caption is measured as one space, so the label keeps one line's height instead of
    // collapsing to 0.
    if (text.empty()) text = " ";
    ::DrawTextA(dc.Get(), text.c_str(), static_cast<int>(text.size()), &r, flags);
    // For example, a wrapped label 100 wide whose text takes three lines of 16 pixels becomes 100
    // by 48.
    SetBounds(bounds_.left, bounds_.top, wordWrap_ ? bounds_.width : r.right, r.bottom);
}

void Label::TextChanged() {
    if (autoSize_) FitToText();
    ::InvalidateRect(handle_, nullptr, TRUE);
}

LRESULT Label::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            // Clicks fall through to the parent unless this label uses them.
            return (OnClick || OnMouseDown || Cursor != 0) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONUP:
            // A click fires on button release, and only when a click handler exists. Otherwise the
            // message goes on to default handling.
            if (OnClick) {
                Click();
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            // Erasing is skipped, and WM_PAINT fills the whole client area itself.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(handle_, &ps);
            RECT r;
            ::GetClientRect(handle_, &r);
            // A transparent label fills with its parent's background colour.
            if (transparent_ && parent_) {
                ::FillRect(dc, &r, parent_->BackgroundBrush());
            } else {
                ::FillRect(dc, &r, BackgroundBrush());
            }
            SelectGuard font(dc, FontHandle());
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, ToColorRef(font_.color));
            std::string text = Caption();
            // Without word wrap the text is one line, drawn at the top of the label.
            UINT flags = (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE) |
                         (alignment_ == Alignment::Center ? DT_CENTER
                          : alignment_ == Alignment::Right ? DT_RIGHT
                                                           : DT_LEFT);
            ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
            ::EndPaint(handle_, &ps);
            return 0;
        }
        default:
            break;
    }
    return Control::WndProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- Button

Button::Button(Form* owner, Control* parent, const ControlLayout& layout)
    : Control(owner, parent, layout), default_(layout.isDefault), cancel_(layout.isCancel) {
    // A default button gets the default push style. The enabled state is applied after creation,
    // because the window must exist first.
    CreateSystemControl("BUTTON", default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 0);
    if (!layout.enabled) ::EnableWindow(handle_, FALSE);
}

bool Button::Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // BN_CLICKED reaches this code through the parent's WM_COMMAND reflection in Control::WndProc.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        Click();
        result = 0;
        return true;
    }
    return Control::Reflected(message, wParam, lParam, result);
}

// ---------------------------------------------------------------- Edit

Edit::Edit(Form* owner, Control* parent, const ControlLayout& layout) : Control(owner, parent, layout) {
    // An edit box left to follow its parent's colour gets the window colour instead, before
    // creation, so WM_CTLCOLOREDIT paints it that way.
    if (color_ == clParent) color_ = clWindow;
    DWORD style = ES_AUTOHSCROLL | ES_LEFT;
    if (layout.passwordChar) style |= ES_PASSWORD;
    CreateSystemControl("EDIT", style, WS_EX_CLIENTEDGE);
    if (layout.passwordChar)
        ::SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(layout.passwordChar), 0);
}

// ---------------------------------------------------------------- CheckBox

CheckBox::CheckBox(Form* owner, Control* parent, const ControlLayout& layout) : Control(owner, parent, layout) {
    // BS_AUTOCHECKBOX toggles itself on click. Click only reports the click afterwards.
    CreateSystemControl("BUTTON", BS_AUTOCHECKBOX, 0);
}

bool CheckBox::Checked() const noexcept {
    // Without a window the box reads as unchecked, and SetChecked does nothing, so no state is
    // kept.
    return handle_ && ::SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::SetChecked(bool checked) {
    if (handle_) ::SendMessageA(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        Click();
        result = 0;
        return true;
    }
    return Control::Reflected(message, wParam, lParam, result);
}

// ---------------------------------------------------------------- Timer

Timer::Timer(Form* owner, const ControlLayout& layout)
    : Component(owner, layout.name),
      interval_(static_cast<unsigned>(layout.interval)),
      enabled_(layout.enabled) {
    Tag = layout.tag;
}

Timer::~Timer() {
    // The Timer's address is its timer id, one per Timer on the owner's window. The timer is
    // stopped only while that window exists.
    if (Owner() && Owner()->Handle()) ::KillTimer(Owner()->Handle(), reinterpret_cast<UINT_PTR>(this));
}

void Timer::Start() {
    // Nothing is scheduled until Start. Before it, SetEnabled and SetInterval only store their
    // values.
    started_ = true;
    Apply();
}

void Timer::Apply() {
    if (!started_ || !Owner() || !Owner()->Handle()) return;
    HWND h = Owner()->Handle();
    auto id = reinterpret_cast<UINT_PTR>(this);
    ::KillTimer(h, id);
    if (enabled_ && interval_ > 0) ::SetTimer(h, id, interval_, nullptr);
}

void Timer::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Apply();
}

void Timer::SetInterval(unsigned ms) {
    if (interval_ == ms) return;
    interval_ = ms;
    Apply();
}

void Timer::Tick() {
    // enabled_ is checked again, so a tick delivered after disabling does nothing.
    if (enabled_ && OnTimer) OnTimer();
}

}  // namespace ui
