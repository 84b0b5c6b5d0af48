#include "engine/preview.h"

#include "base/text.h"
#include "engine/forms/preview.h"
#include "engine/side_files.h"
#include "engine/startup.h"
#include "ui/application.h"
#include "ui/handles.h"

#include <string>

namespace engine {

Tneviditelny2* neviditelny2 = nullptr;
std::int32_t PreviewWidth = 0;
std::int32_t PreviewHeight = 0;
RECT PreviewRect{};

namespace {

// The off-screen canvas: a memory DC with its bitmap selected, released together.
class MemoryCanvas {
public:
    MemoryCanvas(HDC like, int width, int height)
        : dc_(::CreateCompatibleDC(like)), bitmap_(::CreateCompatibleBitmap(like, width, height)) {
        if (dc_ && bitmap_) previous_ = ::SelectObject(dc_, bitmap_.Get());
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    ~MemoryCanvas() {
        if (previous_) ::SelectObject(dc_, previous_);
        if (dc_) ::DeleteDC(dc_);
    }
    bool Valid() const noexcept { return dc_ && bitmap_ && previous_; }
    HDC Get() const noexcept { return dc_; }

private:
    HDC dc_;
    ui::GdiObject bitmap_;
    HGDIOBJ previous_ = nullptr;
};

// The application's own top-level window, which would carry a taskbar button.
void HideTaskbarWindow() noexcept {
    if (HWND app = ui::App().Handle()) ::ShowWindow(app, SW_HIDE);
}

[[noreturn]] void EndSilently() noexcept { ::ExitProcess(0); }

}  // namespace

// The thread's messages are served meanwhile, without spinning on a core.
bool WaitUntilVisible(HWND host) {
    while (!::IsWindowVisible(host)) {
        if (!::IsWindow(host)) return false;
        ui::App().ProcessMessages();
        if (::IsWindowVisible(host)) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

bool DrawUntilHidden(HWND host) {
    RECT r{};
    if (!::GetWindowRect(host, &r)) return false;
    PreviewWidth = r.right - r.left + 1;
    PreviewHeight = r.bottom - r.top + 1;
    PreviewRect = {0, 0, PreviewWidth - 1, PreviewHeight - 1};

    ui::WindowDC canvas(host);
    if (!canvas.Get()) return false;
    MemoryCanvas bitmap(canvas.Get(), PreviewWidth, PreviewHeight);
    if (!bitmap.Valid()) return false;
    HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));

    ui::TShockwaveFlash& flash = neviditelny2->swfFlash;
    const int width = PreviewRect.right - PreviewRect.left;
    const int height = PreviewRect.bottom - PreviewRect.top;
    while (::IsWindowVisible(host)) {
        ::FillRect(bitmap.Get(), &PreviewRect, black);
        flash.Play();  // a movie that has stopped starts again
        // The control's own size at the corner, unscaled; the rest stays black.
        flash.PaintTo(bitmap.Get(), 0, 0);
        flash.Update();
        flash.Repaint();
        ::BitBlt(canvas.Get(), 0, 0, width, height, bitmap.Get(), 0, 0, SRCCOPY);
        ::Sleep(10);
        ui::App().ProcessMessages();
    }
    return true;
}

Tneviditelny2::Tneviditelny2() : Form(forms::kNeviditelny2), swfFlash(Find<ui::TShockwaveFlash>("swfFlash")) {
    neviditelny2 = this;
    OnCreate = [this] { FormCreate(); };
}

void Tneviditelny2::FormCreate() {
    SetVisible(false);
    SetLeft(800);
    // The application window is only hidden, never minimised: on a hidden window that
    // changes nothing, and under Wine it stalls the start for seconds and hides the
    // host's windows from this process.
    HideTaskbarWindow();
    Hide();

    const std::string base = SideFileBase();
    if (!FileExists(base + ".c1")) {
        Close();
        return;
    }
    std::string scaleText;
    ReadSaverTextFile([&](int index, const std::string& line) {
        if (index == 11) scaleText = line;
    });
    // The small preview shows the whole stage where the saver would not scale it.
    if (scaleText == "noscale") scaleText = "showall";
    swfFlash.SetMovie(base + ".swf");
    swfFlash.SetScale(scaleText);
    swfFlash.Play();
    swfFlash.SetScale(scaleText);
}

void RunPreview() {
    try {
        const auto handle = base::TryStrToInt(PreviewHandleArg);
        if (!handle) EndSilently();
        // Handles are 32-bit values, sign-extended on 64-bit systems.
        HWND host = reinterpret_cast<HWND>(static_cast<INT_PTR>(*handle));
        HideTaskbarWindow();
        ui::App().Initialize();
        ui::App().CreateForm<Tneviditelny2>();
        HideTaskbarWindow();
        if (!WaitUntilVisible(host)) EndSilently();
        DrawUntilHidden(host);
        if (neviditelny2) neviditelny2->Destroy();
    } catch (...) {
    }
    EndSilently();
}

}  // namespace engine
