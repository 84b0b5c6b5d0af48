#include "ui/image.h"

#include <new>

namespace ui {

// ---------------------------------------------------------------- Bitmap

Bitmap::~Bitmap() { Clear(); }

void Bitmap::Clear() noexcept {
    if (dc_) {
        if (previous_) ::SelectObject(dc_, previous_);
        ::DeleteDC(dc_);
    }
    if (bitmap_) ::DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

void Bitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    Clear();
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) throw std::bad_alloc();
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) {
        ::DeleteObject(bitmap);
        throw std::bad_alloc();
    }
    bitmap_ = bitmap;
    dc_ = dc;
    previous_ = ::SelectObject(dc, bitmap);
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
}

std::uint32_t Bitmap::Pixel(int x, int y) const noexcept {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    ::GdiFlush();
    return bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
}

// ---------------------------------------------------------------- Image

Image::Image(Form* owner, Control* parent, const ControlLayout& layout)
    : Control(owner, parent, layout), stretch_(layout.stretch) {
    CreateOwnClass("TImage", 0, 0);
}

void Image::SetStretch(bool on) {
    if (stretch_ == on) return;
    stretch_ = on;
    PictureChanged();
}

void Image::PictureChanged() noexcept {
    if (handle_) ::InvalidateRect(handle_, nullptr, FALSE);
}

void Image::Paint(HDC dc) {
    RECT client;
    ::GetClientRect(handle_, &client);
    const HBRUSH back = parent_ ? parent_->BackgroundBrush() : BackgroundBrush();
    if (picture_.Empty()) {
        ::FillRect(dc, &client, back);
        return;
    }
    if (stretch_) {
        ::SetStretchBltMode(dc, COLORONCOLOR);
        ::StretchBlt(dc, 0, 0, client.right, client.bottom, picture_.Canvas(), 0, 0, picture_.Width(),
                     picture_.Height(), SRCCOPY);
        return;
    }
    ::BitBlt(dc, 0, 0, picture_.Width(), picture_.Height(), picture_.Canvas(), 0, 0, SRCCOPY);
    // Right of and below the picture.
    RECT right{picture_.Width(), 0, client.right, client.bottom};
    RECT below{0, picture_.Height(), picture_.Width(), client.bottom};
    if (right.left < right.right) ::FillRect(dc, &right, back);
    if (below.top < below.bottom) ::FillRect(dc, &below, back);
}

LRESULT Image::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            // Like a picture on the form: the form gets its mouse unless it has handlers.
            return (OnClick || OnMouseDown || OnMouseMove || Cursor != 0) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONUP:
            if (OnClick) {
                Click();
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            return 1;  // the paint covers everything
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(handle_, &ps);
            Paint(dc);
            ::EndPaint(handle_, &ps);
            return 0;
        }
        default:
            break;
    }
    return Control::WndProc(message, wParam, lParam);
}

}  // namespace ui
