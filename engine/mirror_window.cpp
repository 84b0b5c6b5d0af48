#include "engine/mirror_window.h"

#include "engine/forms/saver.h"
#include "ui/screen.h"

namespace engine {

Tsetric2* setric2 = nullptr;
RECT MirrorSourceRect{};
RECT MirrorTargetRect{};

namespace {

// An image and its picture of one size, the picture made once and kept while the size stays.
void SizeImage(ui::Image& image, int width, int height) {
    image.SetWidth(width);
    image.SetHeight(height);
    image.Picture().SetSize(width, height);
}

}  // namespace

void StretchPicture(const ui::Bitmap& from, const RECT& source, ui::Bitmap& to, const RECT& target) noexcept {
    if (from.Empty() || to.Empty()) return;
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    const int tw = target.right - target.left, th = target.bottom - target.top;
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
    // Dropping rows and columns keeps the colours as they are and costs least.
    ::SetStretchBltMode(to.Canvas(), COLORONCOLOR);
    ::StretchBlt(to.Canvas(), target.left, target.top, tw, th, from.Canvas(), source.left, source.top, sw, sh,
                 SRCCOPY);
}

namespace {

// What the mirror got at its last copy. Our player answers a message with a number that
// changes with its picture; while it and everything else stay the same, a tick has
// nothing to copy. A control that does not answer (0) is copied every tick.
struct LastCopy {
    LRESULT serial = 0;
    HWND control = nullptr;
    HDC hidden = nullptr, visible = nullptr;
    SIZE hiddenSize{}, visibleSize{};  // a picture of a new size starts black
    RECT source{}, target{};
};
LastCopy Last;

LRESULT PictureSerial(HWND control) noexcept {
    static const UINT message = ::RegisterWindowMessageW(L"GlimmerPlayer.PictureSerial");
    return control && message ? ::SendMessageW(control, message, 0, 0) : 0;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void MirrorTick(ui::OleControl& movie, Tsetric2& mirror, const RECT& source) noexcept {
    LastCopy now;
    now.control = movie.Site().ControlWindow();
    now.serial = PictureSerial(now.control);
    const ui::Bitmap& from = mirror.imgPrechodne.Picture();
    const ui::Bitmap& to = mirror.imgKreslit.Picture();
    now.hidden = from.Canvas();
    now.visible = to.Canvas();
    now.hiddenSize = {from.Width(), from.Height()};
    now.visibleSize = {to.Width(), to.Height()};
    now.source = source;
    now.target = {0, 0, mirror.Width(), mirror.Height()};
    if (now.serial != 0 && now.serial == Last.serial && now.control == Last.control && now.hidden == Last.hidden &&
        now.visible == Last.visible && now.hiddenSize.cx == Last.hiddenSize.cx && now.hiddenSize.cy == Last.hiddenSize.cy &&
        now.visibleSize.cx == Last.visibleSize.cx && now.visibleSize.cy == Last.visibleSize.cy &&
        SameRect(now.source, Last.source) && SameRect(now.target, Last.target))
        return;
    Last = now;
    try {
        ui::Bitmap& hidden = mirror.imgPrechodne.Picture();
        if (HDC canvas = hidden.Canvas()) movie.PaintTo(canvas, 0, 0);
    } catch (...) {
    }
    try {
        movie.Update();
        movie.Repaint();
    } catch (...) {
    }
    MirrorTargetRect = {0, 0, mirror.Width(), mirror.Height()};
    StretchPicture(mirror.imgPrechodne.Picture(), source, mirror.imgKreslit.Picture(), MirrorTargetRect);
    mirror.imgKreslit.PictureChanged();
}

Tsetric2::Tsetric2()
    : Form(forms::kSetric2),
      imgKreslit(Find<ui::Image>("imgKreslit")),
      imgPrechodne(Find<ui::Image>("imgPrechodne")) {
    setric2 = this;
    OnCreate = [this] { FormCreate(); };
    OnActivate = [this] { FormActivate(); };
}

// The saver's tick may still come while the windows go at the end of the process.
Tsetric2::~Tsetric2() {
    if (setric2 == this) setric2 = nullptr;
}

void Tsetric2::PlaceOnSecondMonitor() {
    auto monitors = ui::Screen::Monitors();
    if (monitors.size() < 2) return;
    const ui::Monitor& m = monitors[1];
    SetHeight(m.height);
    SetWidth(m.width);
    SetTop(m.top);
    SetLeft(m.left);
}

void Tsetric2::FillWithPicture() { SizeImage(imgKreslit, Width(), Height()); }

void Tsetric2::FormCreate() {
    PlaceOnSecondMonitor();
    Show();
    FillWithPicture();
}

void Tsetric2::FormActivate() {
    PlaceOnSecondMonitor();
    FillWithPicture();
}

void Tsetric2::SetSourceSize(int width, int height) { SizeImage(imgPrechodne, width, height); }

}  // namespace engine
