// A picture on a form: a bitmap drawn at its own size from the top-left corner and
// cut at the control's edges.
#pragma once

#include "ui/controls.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace ui {

// A picture file that cannot be read or is not of its kind.
class EInvalidGraphic : public std::runtime_error {
public:
    explicit EInvalidGraphic(const std::string& message) : std::runtime_error(message) {}
};
class EFOpenError : public std::runtime_error {
public:
    explicit EFOpenError(const std::string& message) : std::runtime_error(message) {}
};

// Where the parts of a Windows bitmap file lie, once checked: the pixel data is
// complete and every size fits the limits below.
struct BitmapFileLayout {
    std::size_t headerSize = 0;   // of the info header
    std::size_t paletteOffset = 0;  // from the start of the file
    std::size_t paletteEntries = 0;
    std::size_t bitsOffset = 0;
    std::size_t bitsSize = 0;     // bytes of pixel data to hand on
    std::int32_t width = 0, height = 0;  // height negative: rows top-down
    unsigned bitCount = 0;
    std::uint32_t compression = 0;
};
inline constexpr std::int32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 64ull << 20;
inline constexpr std::size_t kMaxPictureFile = 256u << 20;

// Checks a ".bmp" file's bytes; raises EInvalidGraphic for anything it cannot show.
BitmapFileLayout CheckBitmapFile(std::span<const std::uint8_t> file);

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

class Image : public Control {
public:
    Image(Form* owner, Control* parent, const ControlLayout& layout);

    // Loads the picture from a file, its kind chosen by the extension (".bmp" only).
    // On failure the present picture stays and the error is raised.
    void LoadFromFile(const std::string& path);
    void SetPicture(GdiObject bitmap);
    bool HasPicture() const noexcept { return static_cast<bool>(picture_); }
    int PictureWidth() const noexcept { return pictureSize_.cx; }
    int PictureHeight() const noexcept { return pictureSize_.cy; }

    // A white one-bit picture with text in black at (x, y).
    static GdiObject TextPicture(int width, int height, int x, int y, const std::string& text, const Font& font);

    // A picture to draw into; once it has a size it is shown instead of a loaded one,
    // at its own size or, with Stretch, scaled to the control's bounds.
    Bitmap& Picture() noexcept { return drawing_; }
    bool Stretch() const noexcept { return stretch_; }
    void SetStretch(bool on);
    // After drawing into Picture(): the control shows it anew.
    void PictureChanged() noexcept;

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    GdiObject picture_;
    SIZE pictureSize_{0, 0};
    Bitmap drawing_;
    bool stretch_ = false;
};

}  // namespace ui
