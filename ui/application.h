// The application object: OLE on the UI thread, the forms, the message loop and
// the standard error box.
#pragma once

#include "ui/form.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Application {
public:
    static Application& Instance();

    void Initialize();  // OleInitialize for the UI thread; once
    const std::string& Title() const noexcept { return title_; }
    void SetTitle(const std::string& title);
    HWND Handle() const noexcept { return window_.Get(); }  // the hidden application window

    // Builds the form (a failure in its layout raises here and leaves no form), makes
    // the first one the main form, then runs its creation handler.
    template <class T, class... Args>
    T& CreateForm(Args&&... args) {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *form;
        Adopt(std::move(form));
        return ref;
    }
    Form* MainForm() const noexcept { return mainForm_; }

    // A form that the caller owns and releases (a prompt made on demand); it runs its
    // creation handler but never becomes the main form.
    template <class T, class... Args>
    FormPtr<T> MakeForm(Args&&... args) {
        FormPtr<T> form(new T(std::forward<Args>(args)...));
        Created(*form);
        return form;
    }

    void Run();  // shows the main form, loops until it has closed
    void Terminate();
    bool Terminated() const noexcept { return terminated_; }
    void ProcessMessages();
    bool HandleMessage(MSG& message);  // one message through the key steps and dispatch
    // True while the key message (window, message, wParam, lParam) is being dispatched
    // after the form's key step has already seen it.
    bool KeyStepDone(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const noexcept;

    // The standard error box: the error's text, the application title as caption.
    void ShowException(const std::exception& error) noexcept;
    void HandleException() noexcept;  // for a catch (...) block

    // Runs every form's OnDestroy and ends the process (which takes the windows;
    // destroying shown windows one by one costs Wine seconds).
    [[noreturn]] void Halt(int exitCode) noexcept;
    void DestroyForms() noexcept;

    // Bookkeeping for forms.
    void Register(Form* form);
    void Unregister(Form* form) noexcept;
    void FormActivated(Form* form);
    Form* ActiveForm() const noexcept { return activeForm_; }
    void SetActiveForm(Form* form) noexcept { activeForm_ = form; }
    Form* FormOf(HWND window) const noexcept;
    HINSTANCE Instance_() const noexcept { return instance_; }

private:
    Application();
    void Adopt(std::unique_ptr<Form> form);
    void Created(Form& form);

    HINSTANCE instance_;
    std::string title_;
    WindowHandle window_;
    bool oleInitialized_ = false;
    bool terminated_ = false;
    Form* mainForm_ = nullptr;
    Form* activeForm_ = nullptr;
    const MSG* keyStepped_ = nullptr;
    std::vector<std::unique_ptr<Form>> owned_;
    std::vector<Form*> live_;
};

inline Application& App() { return Application::Instance(); }

// The program's own file path and file name (with extension).
std::string ProgramPath();
std::string ProgramFileName();

}  // namespace ui
