// Pictures: a bitmap with its own canvas, and the image control that shows one.
#pragma once

#include "ui/controls.h"

#include <cstdint>

namespace ui {

// A 32-bit top-down bitmap selected into its own memory device context, so that it
// can be painted into and copied from at any time. Empty until it gets a size.
class Bitmap {
public:
    Bitmap() = default;
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    bool Empty() const noexcept { return !dc_; }
    // A new black bitmap of that size; the same size keeps the picture. A size of
    // 0 in either direction empties it.
    void SetSize(int width, int height);
    // The canvas to draw into or copy from; nullptr while empty.
    HDC Canvas() const noexcept { return dc_; }
    // 0x00RRGGBB at (x, y); 0 outside.
    std::uint32_t Pixel(int x, int y) const noexcept;

private:
    void Clear() noexcept;

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Shows its picture from the top-left corner at the picture's own size, or scaled
// to its bounds with Stretch. Where the picture does not reach, the parent shows.
class Image : public Control {
public:
    Image(Form* owner, Control* parent, const ControlLayout& layout);

    Bitmap& Picture() noexcept { return picture_; }
    bool Stretch() const noexcept { return stretch_; }
    void SetStretch(bool on);
    // After drawing into the picture: the control shows it anew.
    void PictureChanged() noexcept;

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(HDC dc);

    Bitmap picture_;
    bool stretch_;
};

}  // namespace ui
