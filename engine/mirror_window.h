// The mirror of the saver's picture on the second monitor.
#pragma once

#include "ui/form.h"
#include "ui/image.h"
#include "ui/ole_control.h"

namespace engine {

// Covers the monitor at index 1 and shows the movie's picture there, stretched to
// the monitor's size. The saver window's mirror timer does the copying.
class Tsetric2 : public ui::Form {
public:
    Tsetric2();
    ~Tsetric2() override;
    void FormCreate();
    // Keeps the window on the monitor at index 1, so the mirror stays where it shows.
    void FormActivate();
    // Height, width, top and left of the monitor at index 1, in this order.
    void PlaceOnSecondMonitor();
    // The hidden image and its picture take the size of the saver window's picture.
    void SetSourceSize(int width, int height);

    ui::Image& imgKreslit;
    ui::Image& imgPrechodne;

private:
    void FillWithPicture();
};

extern Tsetric2* setric2;

// The part of the hidden picture that is copied, and where it goes in the visible one;
// each (left, top, right, bottom).
extern RECT MirrorSourceRect;
extern RECT MirrorTargetRect;

// Copies `source` of one picture into `target` of another, scaled in each direction on
// its own. A rectangle that is empty or a picture that is empty copies nothing.
void StretchPicture(const ui::Bitmap& from, const RECT& source, ui::Bitmap& to, const RECT& target) noexcept;

// One tick of the mirror: the movie painted into the hidden picture, the movie redrawn
// on its own screen, the picture stretched into the mirror's visible image. A paint the
// control refuses keeps the last picture: the tick comes again in 10 ms and must not
// raise an error box each time. While the control tells that its picture is the one
// copied last, and nothing else changed, a tick does nothing.
void MirrorTick(ui::OleControl& movie, Tsetric2& mirror, const RECT& source) noexcept;

}  // namespace engine
