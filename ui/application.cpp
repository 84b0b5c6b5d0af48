/*
 * Keeps the one Application object that holds the process-wide UI state. That state is the module
 * handle, a title taken from the program's file name, a hidden zero-size window, and the OLE and
 * common-controls setup. Forms made through CreateForm are kept in owned_, the first one becomes
 * the main form, and every form that registers itself sits in live_, where FormOf and
 * FormActivated look. Run shows the main form and pumps messages through HandleMessage, which
 * offers each key-down to its form's KeyMessage before translating and dispatching it. While it
 * dispatches, it records the message so KeyStepDone can tell a window procedure that the key step
 * already ran. Terminate posts the quit message, and Halt tells the forms they are being destroyed
 * and then ends the process.
 */
#include "ui/application.h"

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>

namespace ui {

std::string ProgramPath() {
    // The buffer has one more char than the size passed, so it is always terminated. A failed call
    // returns 0 and gives an empty string, and a longer path comes back cut to MAX_PATH.
    char path[MAX_PATH + 1] = {};
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

std::string ProgramFileName() {
    std::string path = ProgramPath();
    // The cut is made after the last '\\', '/' or ':', so "C:\\apps\\swfplay.exe" gives
    // "swfplay.exe".
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

Application& Application::Instance() {
    static Application app;
    return app;
}

Application::Application() : instance_(::GetModuleHandleA(nullptr)) {
    title_ = ProgramFileName();
    // The text from the last dot onward is dropped, so "my.tool.exe" becomes "my.tool". That title
    // becomes the caption of every error box.
    if (std::size_t dot = title_.rfind('.'); dot != std::string::npos) title_.resize(dot);
}

void Application::Initialize() {
    if (oleInitialized_) return;
    // The guard is set only when OleInitialize succeeds, so after a failure a later call tries
    // again and sets up the common controls again.
    oleInitialized_ = SUCCEEDED(::OleInitialize(nullptr));
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    if (!window_) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        // The hidden window has no handling of its own. It exists for its handle and its caption,
        // and without WS_VISIBLE or a size it never shows.
        wc.lpfnWndProc = &::DefWindowProcA;
        wc.hInstance = instance_;
        wc.hIcon = ::LoadIconA(instance_, "MAINICON");
        wc.lpszClassName = "TApplication";
        ::RegisterClassExA(&wc);
        window_.Reset(::CreateWindowExA(0, "TApplication", title_.c_str(),
                                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                        0, 0, 0, 0, nullptr, nullptr, instance_, nullptr));
    }
}

void Application::SetTitle(const std::string& title) {
    title_ = title;
    // Before Initialize there is no window yet, and only the stored title changes.
    if (window_) ::SetWindowTextA(window_.Get(), title_.c_str());
}

void Application::Adopt(std::unique_ptr<Form> form) {
    Form* f = form.get();
    // The form is stored before its creation handler runs, so if the handler throws the form still
    // stays owned and is destroyed with the others.
    owned_.push_back(std::move(form));
    if (!mainForm_) mainForm_ = f;
    Created(*f);
}

// A layout that says visible shows the form once its creation handler has run,
// unless the handler hid it.
void Application::Created(Form& form) {
    form.DoCreate();
    // Checking IsWindowVisible means a window that is already shown is not shown a second time.
    if (form.Visible() && form.Handle() && !::IsWindowVisible(form.Handle())) form.Show();
}

void Application::Register(Form* form) { live_.push_back(form); }

void Application::Unregister(Form* form) noexcept {
    // Every copy of the pointer is removed, and the active and main pointers are cleared, so
    // neither points at a gone form.
    live_.erase(std::remove(live_.begin(), live_.end(), form), live_.end());
    if (activeForm_ == form) activeForm_ = nullptr;
    if (mainForm_ == form) mainForm_ = nullptr;
}

Form* Application::FormOf(HWND window) const noexcept {
    if (!window) return nullptr;
    // A child control's window is mapped to its top-level window, so a key aimed at an edit box
    // finds the form that holds it.
    HWND root = ::GetAncestor(window, GA_ROOT);
    for (Form* f : live_)
        if (f->Handle() == root) return f;
    return nullptr;
}

void Application::FormActivated(Form* form) {
    if (activeForm_ == form) return;
    // The window system may hand over a focus change late, after the form was hidden or
    // while a modal form has it disabled; such a form cannot be the active one.
    HWND h = form->Handle();
    if (!h || !::IsWindowVisible(h) || !::IsWindowEnabled(h)) return;
    activeForm_ = form;
    // OnActivate fires only when the active form really changes, because of the early return
    // above.
    if (form->OnActivate) form->OnActivate();
}

void Application::Terminate() {
    if (terminated_) return;
    // Posting WM_QUIT makes GetMessageA in Run return 0. The flag makes sure it is posted only
    // once.
    terminated_ = true;
    ::PostQuitMessage(0);
}

bool Application::HandleMessage(MSG& message) {
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
        if (Form* form = FormOf(message.hwnd)) {
            bool used;
            try {
                // The form's key step runs first. A key it uses, or one that threw, is never
                // translated or dispatched.
                used = form->KeyMessage(message);
            } catch (const std::exception& error) {
                ShowException(error);
                used = true;
            } catch (...) {
                HandleException();
                used = true;
            }
            if (used) return true;
        }
    }
    const MSG* previous = keyStepped_;
    const bool key = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    // The saved pointer is restored afterwards because dispatch can pump messages again, for
    // example through ProcessMessages, and so nest this call. The pointer to the caller's MSG is
    // held only while it is still alive.
    if (key) keyStepped_ = &message;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
    if (key) keyStepped_ = previous;
    return true;
}

bool Application::KeyStepDone(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
    // All four fields must match, so a different key sent during the dispatch does not count as
    // already stepped.
    return keyStepped_ && keyStepped_->hwnd == window && keyStepped_->message == message &&
           keyStepped_->wParam == wParam && keyStepped_->lParam == lParam;
}

void Application::Run() {
    if (!mainForm_ || terminated_) return;
    mainForm_->Show();
    MSG message;
    while (!terminated_) {
        BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        // A return of 0 is WM_QUIT and -1 is an error, and both end the loop. Terminate called
        // from a handler ends it too, because terminated_ is checked before the next wait.
        if (got == 0 || got == -1) break;
        HandleMessage(message);
    }
}

void Application::ProcessMessages() {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The loop does not block. WM_QUIT found here sets the flag directly, without posting
        // again, and Run's loop then stops.
        if (message.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        HandleMessage(message);
    }
}

void Application::ShowException(const std::exception& error) noexcept {
    // The active window owns the box, so the box is modal to the form the user was in.
    HWND owner = ::GetActiveWindow();
    ::MessageBoxA(owner, error.what(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

void Application::HandleException() noexcept {
    ::MessageBoxA(::GetActiveWindow(), "Unknown error", title_.c_str(), MB_OK | MB_ICONSTOP);
}

void Application::DestroyForms() noexcept {
    // Forms are destroyed from the newest to the oldest, and then the owning pointers are
    // released.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Destroy();
    owned_.clear();
}

void Application::Halt(int exitCode) noexcept {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->NotifyDestroy();
    // A copy of live_ is walked, so a handler that registers or unregisters a form cannot disturb
    // the loop.
    const std::vector<Form*> forms = live_;
    for (Form* f : forms) f->NotifyDestroy();
    ::ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace ui
