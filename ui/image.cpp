/*
 * Turns the bytes of a ".bmp" file into a screen-format bitmap and shows it, or an off-screen
 * drawing, in an Image control. LoadFromFile reads the whole file, lets CheckBitmapFile validate
 * every offset and size against the limits, rebuilds a plain info header and colour table from the
 * checked layout, and hands the resulting bitmap to SetPicture. Bitmap keeps a 32-bit DIB section
 * selected in its own memory DC, so callers can draw into Canvas and read Pixel. WM_PAINT shows
 * the drawing bitmap once it has a size, else the loaded picture, clipped to the client area.
 */
#include "ui/image.h"

#include "ui/handles.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace ui {

// ---------------------------------------------------------------- Bitmap

Bitmap::~Bitmap() { Clear(); }

// The original object is selected back before the DC is deleted, so the DIB section is no longer
// selected in any DC when DeleteObject frees it.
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
    // The same size returns early and keeps the pixels already drawn.
    if (width == width_ && height == height_) return;
    // Clear runs before any allocation, so if a later step throws, the object is left empty rather
    // than half built.
    Clear();
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // At 32 bits per pixel each row is exactly width*4 bytes with no padding, and top-down rows
    // make bits_[y*width + x] the pixel x from the left on row y from the top.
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
    // The DC's original object is kept in previous_ for Clear to select back.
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


namespace {

const char kNotValid[] = "Bitmap image is not valid";

// Little-endian reads: bytes 0x36 0x00 0x00 0x00 give 54. Callers check the span's length first,
// as span's operator[] does no range check.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}

[[noreturn]] void NotValid() { throw EInvalidGraphic(kNotValid); }

// Only these info-header lengths are accepted; any other is rejected before the header's fields
// are read.
bool IsInfoHeaderSize(std::size_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

class MemoryDC {
public:
    MemoryDC() noexcept : dc_(::CreateCompatibleDC(nullptr)) {}
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    ~MemoryDC() {
        if (dc_) ::DeleteDC(dc_);
    }
    HDC Get() const noexcept { return dc_; }

private:
    HDC dc_;
};

// Refuses files over kMaxPictureFile; an empty file gives an empty vector, which CheckBitmapFile
// then rejects.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    HANDLE raw = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // Checked before wrapping, since KernelHandle's empty value is nullptr.
    if (raw == INVALID_HANDLE_VALUE)
        throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(::GetLastError()) + ".");
    KernelHandle file(raw);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > kMaxPictureFile)
        NotValid();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    // A short read also counts as an invalid picture; the size fits a DWORD because of the limit
    // above.
    if (!data.empty() &&
        (!::ReadFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr) || read != data.size()))
        NotValid();
    return data;
}

bool HasBmpExtension(const std::string& path) {
    // The last dot, slash, backslash or colon decides: "dir.x\pic" ends in a backslash and has no
    // extension, while "photo.BMP" lowers to "bmp" and is accepted.
    std::size_t dot = path.find_last_of(".\\/:");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    return ext == "bmp";
}

}  // namespace

BitmapFileLayout CheckBitmapFile(std::span<const std::uint8_t> file) {
    constexpr std::size_t kFileHeader = 14;
    // These 18 bytes cover the file header, including the pixel offset read at byte 10, and the
    // info header's length field.
    if (file.size() < kFileHeader + 4 || file[0] != 'B' || file[1] != 'M') NotValid();
    BitmapFileLayout l;
    l.headerSize = U32(file, kFileHeader);
    // Once the whole info header is present, every field read below, up to byte 49, lies inside
    // the file.
    if (!IsInfoHeaderSize(l.headerSize) || file.size() < kFileHeader + l.headerSize) NotValid();
    l.width = static_cast<std::int32_t>(U32(file, 18));
    l.height = static_cast<std::int32_t>(U32(file, 22));
    const std::uint32_t planes = U16(file, 26);
    l.bitCount = U16(file, 28);
    l.compression = U32(file, 30);
    const std::uint32_t sizeImage = U32(file, 34);
    const std::uint32_t colorsUsed = U32(file, 46);

    // Computed in 64 bits so that a height of INT32_MIN negates without overflow.
    const std::int64_t rows = l.height < 0 ? -static_cast<std::int64_t>(l.height) : l.height;
    if (l.width < 1 || l.width > kMaxPictureSide || rows < 1 || rows > kMaxPictureSide) NotValid();
    // The product is bounded too: 16384 by 16384 passes the side test but exceeds
    // kMaxPicturePixels and is rejected.
    if (static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(rows) > kMaxPicturePixels) NotValid();
    if (planes != 1) NotValid();
    switch (l.bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: NotValid();
    }
    const bool rle = l.compression == BI_RLE8 || l.compression == BI_RLE4;
    switch (l.compression) {
        case BI_RGB: break;
        // Run-length data is accepted only bottom-up and with the matching bit depth.
        case BI_RLE8: if (l.bitCount != 8 || l.height < 0) NotValid(); break;
        case BI_RLE4: if (l.bitCount != 4 || l.height < 0) NotValid(); break;
        case BI_BITFIELDS: if (l.bitCount != 16 && l.bitCount != 32) NotValid(); break;
        default: NotValid();
    }
    // Plain info headers keep the three colour masks just after them.
    const std::size_t masks = l.compression == BI_BITFIELDS && l.headerSize == 40 ? 12 : 0;
    l.paletteOffset = kFileHeader + l.headerSize + masks;
    if (l.bitCount <= 8) {
        // colorsUsed 0 means the full 2^bitCount table, so an 8-bit file with 0 gets 256 entries
        // and one with 300 is rejected; deeper images keep 0 entries.
        const std::size_t most = std::size_t{1} << l.bitCount;
        l.paletteEntries = colorsUsed == 0 ? most : colorsUsed;
        if (l.paletteEntries > most) NotValid();
    }
    const std::size_t paletteEnd = l.paletteOffset + 4 * l.paletteEntries;
    if (paletteEnd > file.size()) NotValid();

    const std::uint32_t offBits = U32(file, 10);
    // An offset of 0 puts the pixels right after the colour table.
    l.bitsOffset = offBits == 0 ? paletteEnd : offBits;
    // The pixel data must start after the info header and leave at least one byte in the file.
    if (l.bitsOffset < kFileHeader + l.headerSize || l.bitsOffset >= file.size()) NotValid();
    const std::size_t available = file.size() - l.bitsOffset;
    if (rle) {
        // Compressed data has no length that can be computed: sizeImage is used when set and
        // within the file, else everything to the end.
        l.bitsSize = sizeImage != 0 && sizeImage <= available ? sizeImage : available;
    } else {
        // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes per
        // row, and a file too short for all rows is rejected.
        const std::uint64_t stride = (static_cast<std::uint64_t>(l.width) * l.bitCount + 31) / 32 * 4;
        const std::uint64_t need = stride * static_cast<std::uint64_t>(rows);
        if (need > available) NotValid();
        l.bitsSize = static_cast<std::size_t>(need);
    }
    return l;
}

Image::Image(Form* owner, Control* parent, const ControlLayout& layout)
    : Control(owner, parent, layout), stretch_(layout.stretch) {
    CreateOwnClass("TImage", 0, 0);
}

void Image::SetPicture(GdiObject bitmap) {
    BITMAP info{};
    // A top-down bitmap reports a negative height, stored here as its magnitude; a failed query
    // leaves a size of 0 by 0.
    if (bitmap && ::GetObjectA(bitmap.Get(), sizeof info, &info))
        pictureSize_ = SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
    else
        pictureSize_ = SIZE{0, 0};
    picture_ = std::move(bitmap);
    // TRUE erases the background, as the old picture may have covered more of the control.
    if (handle_) ::InvalidateRect(handle_, nullptr, TRUE);
}

void Image::LoadFromFile(const std::string& path) {
    if (!HasBmpExtension(path)) throw EInvalidGraphic("Unknown picture file extension: " + path);
    const std::vector<std::uint8_t> file = ReadWholeFile(path);
    const BitmapFileLayout l = CheckBitmapFile(file);

    // 256 colours suffice because CheckBitmapFile caps paletteEntries at 2^bitCount with at most 8
    // bits.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    // A plain 40-byte header is rebuilt from the checked fields, whatever header length the file
    // uses.
    info.header.biSize = sizeof info.header;
    info.header.biWidth = l.width;
    info.header.biHeight = l.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(l.bitCount);
    info.header.biCompression = l.compression;
    info.header.biSizeImage = static_cast<DWORD>(l.bitsSize);
    info.header.biClrUsed = static_cast<DWORD>(l.paletteEntries);
    // The three masks sit at byte 54 both after a 40-byte header and inside the longer ones;
    // bit-field images have no palette, so the next copy cannot overwrite them.
    if (l.compression == BI_BITFIELDS) std::memcpy(info.colors, file.data() + 14 + 40, 12);
    if (l.paletteEntries) std::memcpy(info.colors, file.data() + l.paletteOffset, 4 * l.paletteEntries);

    // The screen DC makes CreateDIBitmap return a bitmap in the screen's format.
    WindowDC screen(nullptr);
    HBITMAP bitmap = ::CreateDIBitmap(screen.Get(), &info.header, CBM_INIT, file.data() + l.bitsOffset,
                                      reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
    // Throwing here leaves the current picture untouched, as every earlier failure does.
    if (!bitmap) NotValid();
    SetPicture(GdiObject(bitmap));
}

GdiObject Image::TextPicture(int width, int height, int x, int y, const std::string& text, const Font& font) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    // Colour 0 stays zeroed, which is black, and colour 1 is white.
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    GdiObject bitmap(::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                        nullptr, 0));
    if (!bitmap || !bits) return GdiObject();
    const std::size_t stride = static_cast<std::size_t>((width + 31) / 32 * 4);
    // Setting every bit selects colour 1, so the picture starts white; width 100 gives a stride of
    // (100 + 31) / 32 * 4 = 16 bytes.
    std::memset(bits, 0xFF, stride * static_cast<std::size_t>(height));

    MemoryDC dc;
    // Without a DC the white picture is still returned, only without text.
    if (!dc.Get()) return bitmap;
    LOGFONTA lf{};
    lf.lfHeight = font.height;
    lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = font.charset;
    // lstrcpynA cuts the face name to fit LF_FACESIZE with its terminator.
    lstrcpynA(lf.lfFaceName, font.name, LF_FACESIZE);
    GdiObject fontHandle(::CreateFontIndirectA(&lf));
    {
        // The block ends before the return, so both selections are undone and the bitmap is out of
        // the DC before MemoryDC deletes it; GdiFlush makes the text reach the bits.
        SelectGuard selectBitmap(dc.Get(), bitmap.Get());
        SelectGuard selectFont(dc.Get(), fontHandle.Get());
        ::SetBkMode(dc.Get(), TRANSPARENT);
        ::SetTextColor(dc.Get(), RGB(0, 0, 0));
        ::TextOutA(dc.Get(), x, y, text.c_str(), static_cast<int>(text.size()));
        ::GdiFlush();
    }
    return bitmap;
}

void Image::SetStretch(bool on) {
    if (stretch_ == on) return;
    stretch_ = on;
    PictureChanged();
}

void Image::PictureChanged() noexcept {
    // FALSE skips erasing, since WM_PAINT covers the client area itself.
    if (handle_) ::InvalidateRect(handle_, nullptr, FALSE);
}

LRESULT Image::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // HTTRANSPARENT sends the mouse message on to the window underneath in the same thread.
        case WM_NCHITTEST:
            // Like a picture painted on the form: clicks belong to the form.
            return HTTRANSPARENT;
        case WM_ERASEBKGND:
            // Claiming the erase avoids a flash; WM_PAINT fills the background itself.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(handle_, &ps);
            RECT r;
            ::GetClientRect(handle_, &r);
            // The drawing bitmap takes precedence over a loaded picture as soon as it has a size.
            if (!drawing_.Empty()) {
                // Stretching covers the whole client area, so only the unstretched path fills the
                // background first.
                if (stretch_) {
                    ::SetStretchBltMode(dc, COLORONCOLOR);
                    ::StretchBlt(dc, 0, 0, r.right, r.bottom, drawing_.Canvas(), 0, 0, drawing_.Width(),
                                 drawing_.Height(), SRCCOPY);
                } else {
                    ::FillRect(dc, &r, BackgroundBrush());
                    ::BitBlt(dc, 0, 0, drawing_.Width(), drawing_.Height(), drawing_.Canvas(), 0, 0, SRCCOPY);
                }
                ::EndPaint(handle_, &ps);
                return 0;
            }
            ::FillRect(dc, &r, BackgroundBrush());
            if (picture_) {
                MemoryDC source;
                if (source.Get()) {
                    // For a one-bit source, BitBlt maps 0 bits to the destination's text colour
                    // and 1 bits to its background colour; the copy is limited to the smaller of
                    // picture and client on each axis.
                    SelectGuard select(source.Get(), picture_.Get());
                    // Colours of a one-bit picture without a colour table of its own.
                    ::SetTextColor(dc, RGB(0, 0, 0));
                    ::SetBkColor(dc, RGB(255, 255, 255));
                    ::BitBlt(dc, 0, 0, std::min<LONG>(pictureSize_.cx, r.right), std::min<LONG>(pictureSize_.cy, r.bottom),
                             source.Get(), 0, 0, SRCCOPY);
                }
            }
            ::EndPaint(handle_, &ps);
            return 0;
        }
        default:
            break;
    }
    return Control::WndProc(message, wParam, lParam);
}

}  // namespace ui
