// The preview drawn into a window that the system hands over.
#pragma once

#include "ui/form.h"
#include "ui/shockwave_flash.h"

#include <cstdint>

namespace engine {

// The hidden, fully transparent window that plays the movie for the preview.
class Tneviditelny2 : public ui::Form {
public:
    Tneviditelny2();

    void FormCreate();

    ui::TShockwaveFlash& swfFlash;
};

extern Tneviditelny2* neviditelny2;

// The host window's size as the drawing takes it, once, when the host first shows:
// one pixel more than the window's width and height.
extern std::int32_t PreviewWidth, PreviewHeight;
extern RECT PreviewRect;

// Until the host window is visible; false when the handle names no window or the
// window is destroyed first.
bool WaitUntilVisible(HWND host);
// Plays the movie of `neviditelny2` into the host about every 10 ms until the host is
// hidden or destroyed; false when the drawing could not be set up.
bool DrawUntilHidden(HWND host);

// Never returns; every failure ends the process silently with exit code 0.
[[noreturn]] void RunPreview();

}  // namespace engine
