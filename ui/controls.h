// Components of a form: windowed controls over Win32 and the message-loop timer.
#pragma once

#include "ui/handles.h"
#include "ui/layout.h"

#include <windows.h>

#include <functional>
#include <string>

namespace ui {

class Form;

class Component {
public:
    Component(Form* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;
    const std::string& Name() const noexcept { return name_; }
    Form* Owner() const noexcept { return owner_; }
    int Tag = 0;

private:
    Form* owner_;
    std::string name_;
};

using KeyEvent = std::function<void(WORD& key, unsigned shift)>;
using MouseEvent = std::function<void(MouseButton button, unsigned shift, int x, int y)>;
using MouseMoveEvent = std::function<void(unsigned shift, int x, int y)>;

// A windowed control. Our own window classes bind the object on WM_NCCREATE; the
// system's controls are subclassed. Either way one procedure forwards to WndProc,
// and no exception leaves it.
class Control : public Component {
public:
    Control(Form* owner, Control* parent, const ControlLayout& layout);
    ~Control() override;

    HWND Handle() const noexcept { return handle_; }
    Control* Parent() const noexcept { return parent_; }
    static Control* FromHandle(HWND window) noexcept;

    int Left() const noexcept { return bounds_.left; }
    int Top() const noexcept { return bounds_.top; }
    int Width() const noexcept { return bounds_.width; }
    int Height() const noexcept { return bounds_.height; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, bounds_.top, bounds_.width, bounds_.height); }
    void SetTop(int v) { SetBounds(bounds_.left, v, bounds_.width, bounds_.height); }
    void SetWidth(int v) { SetBounds(bounds_.left, bounds_.top, v, bounds_.height); }
    void SetHeight(int v) { SetBounds(bounds_.left, bounds_.top, bounds_.width, v); }

    bool Visible() const noexcept { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    std::string Caption() const;
    void SetCaption(const std::string& text);

    Color GetColor() const noexcept;  // clParent resolved
    void SetColor(Color color);
    const Font& GetFont() const noexcept { return font_; }
    // A new font for this control alone (its children keep theirs).
    void SetFont(const Font& font);

    // Index into the screen's cursor table; 0 is the default arrow.
    int Cursor = 0;

    void SetFocus();
    bool Focused() const noexcept { return handle_ && ::GetFocus() == handle_; }
    bool TabStop() const noexcept { return tabStop_; }

    void Update() { if (handle_) ::UpdateWindow(handle_); }
    void Repaint() { if (handle_) { ::InvalidateRect(handle_, nullptr, TRUE); ::UpdateWindow(handle_); } }

    std::function<void()> OnClick;
    KeyEvent OnKeyDown;
    MouseEvent OnMouseDown;
    MouseMoveEvent OnMouseMove;

    // A message the parent got on behalf of this control (WM_COMMAND, WM_NOTIFY,
    // WM_CTLCOLOR...); true when answered.
    virtual bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void Click();
    HBRUSH BackgroundBrush();  // of GetColor(), kept until the colour changes

protected:
    // For constructors of derived classes: makes the window.
    void CreateOwnClass(const char* className, DWORD style, DWORD exStyle);
    void CreateSystemControl(const char* className, DWORD style, DWORD exStyle);
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void TextChanged() {}
    HWND ParentHandle() const;
    HFONT FontHandle() const noexcept { return static_cast<HFONT>(fontHandle_.Get()); }
    void MakeFont();
    void FillBackground(HDC dc);

    HWND handle_ = nullptr;
    Control* parent_;
    Bounds bounds_;
    bool visible_;
    bool tabStop_;
    Color color_;
    Font font_;
    std::string initialCaption_;

public:
    // The one procedure of our own window classes; their windows keep their control
    // in the first kOwnClassExtra bytes of the window.
    static LRESULT CALLBACK OwnClassProc(HWND, UINT, WPARAM, LPARAM);
    static constexpr int kOwnClassExtra = sizeof(LONG_PTR);

private:
    friend class Form;
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    bool subclassed_ = false;
    GdiObject fontHandle_;
    GdiObject brush_;
    Color brushColor_ = clParent;
};

class Panel : public Control {
public:
    Panel(Form* owner, Control* parent, const ControlLayout& layout);

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool bevel_;
};

// Static text drawn by ourselves, so that colours, centring, word wrap and bold
// look the same everywhere; clicks fall through to the parent unless the label has
// a click or mouse handler or a cursor of its own.
class Label : public Control {
public:
    Label(Form* owner, Control* parent, const ControlLayout& layout);

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void TextChanged() override;

private:
    void FitToText();
    Alignment alignment_;
    bool wordWrap_;
    bool transparent_;
    bool autoSize_;
};

class Button : public Control {
public:
    Button(Form* owner, Control* parent, const ControlLayout& layout);
    bool Default() const noexcept { return default_; }
    bool Cancel() const noexcept { return cancel_; }
    bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    bool default_;
    bool cancel_;
};

class Edit : public Control {
public:
    Edit(Form* owner, Control* parent, const ControlLayout& layout);
    std::string Text() const { return Caption(); }
    void SetText(const std::string& text) { SetCaption(text); }
};

class CheckBox : public Control {
public:
    CheckBox(Form* owner, Control* parent, const ControlLayout& layout);
    bool Checked() const noexcept;
    void SetChecked(bool checked);
    bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// A message-loop timer; its ticks arrive on the owner form's window.
class Timer : public Component {
public:
    Timer(Form* owner, const ControlLayout& layout);
    ~Timer() override;
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const noexcept { return interval_; }
    void SetInterval(unsigned ms);
    std::function<void()> OnTimer;

    void Start();  // once the owner's window exists
    void Tick();

private:
    void Apply();
    unsigned interval_;
    bool enabled_;
    bool started_ = false;
};

}  // namespace ui
