// A top-level window built from a FormLayout, with the class library's events.
#pragma once

#include "ui/controls.h"

#include <memory>
#include <string_view>
#include <vector>

namespace ui {

class Form : public Control {
public:
    // ownerWindow: a form that owns this one (stays below it, e.g. a prompt's saver window).
    explicit Form(const FormLayout& layout, Form* ownerWindow = nullptr);
    ~Form() override;

    // Runs OnDestroy and destroys the window; the destructor calls it too.
    void Destroy() noexcept;
    // Runs OnDestroy only (once): for the end of the process, which takes the
    // windows with it.
    void NotifyDestroy() noexcept;

    template <class T>
    T& Find(std::string_view name) const {
        return dynamic_cast<T&>(FindComponent(name));
    }
    Component& FindComponent(std::string_view name) const;

    void SetVisible(bool visible) override;
    void Close();
    int ShowModal();
    int ModalResult = 0;

    bool StayOnTop() const noexcept { return stayOnTop_; }
    void SetStayOnTop(bool on);
    WindowState GetWindowState() const noexcept { return windowState_; }
    void SetWindowState(WindowState state);
    int ClientWidth() const;
    int ClientHeight() const;

    bool KeyPreview;
    const std::string& ClassName() const noexcept { return className_; }

    std::function<void()> OnCreate;
    std::function<void()> OnActivate;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(CloseAction& action)> OnClose;
    std::function<void()> OnDestroy;
    // The dialog-key step before a key reaches its control; true when handled.
    std::function<bool(WORD key, unsigned shift)> OnDialogKey;

    // Called by the application: the creation handler, guarded.
    void DoCreate() noexcept;
    // A key message for one of this form's windows; true when it is used up.
    bool KeyMessage(const MSG& message);

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildControls(const FormLayout& layout);
    Control* ControlByName(std::string_view name) const;
    bool DialogKey(WORD key, unsigned shift);
    void FocusFirst();
    void FitMaximized();
    void SyncBounds();

    std::string className_;
    BorderStyle borderStyle_;
    WindowState windowState_;
    bool stayOnTop_;
    bool destroyed_ = false;
    bool destroyNotified_ = false;
    bool modal_ = false;
    bool shownOnce_ = false;
    HWND lastFocus_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

struct FormDeleter {
    void operator()(Form* form) const noexcept;
};
template <class T>
using FormPtr = std::unique_ptr<T, FormDeleter>;

}  // namespace ui
