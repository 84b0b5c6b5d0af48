// Writes the side files of the sample screensaver: its ".c1" texts and switches and its
// settings picture (".bmp"). The movie comes from swfgen.
//   samplesaver <folder> <name>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kLines[] = {
    "",                                    // 0 engine generation (written by the updater)
    "",                                    // 1
    "",                                    // 2
    "Glimmer Sample - settings",           // 3 settings caption
    "Close",                               // 4 close button
    "Password",                            // 5 password dialog caption
    "Save",                                // 6
    "Cancel",                              // 7
    "Enable password protection",          // 8
    "Password:",                           // 9
    "",                                    // 10
    "ShowAll",                             // 11 scale mode
    "",                                    // 12
    "1",                                   // 13 keep playing
    "Old password:",                       // 14
    "New password:",                       // 15
    "Confirm new password:",               // 16
    "The old password is not right.",      // 17
    "The new password and its confirmation differ.",  // 18
    "Glimmer Sample",                      // 19 application title
    "Made with",                           // 20 credit line, first part
    "in 2026",                             // 21 credit line, second part
    "",                                    // 22
    "7",                                   // 23 Flash version needed
    "1",                                   // 24 exit on mouse
    "0",                                   // 25 exit on any key
    "1",                                   // 26 exit on the movie's quit
    "1024",                                // 27 target width
    "768",                                 // 28 target height
    "1",                                   // 29 change display mode
    "This screensaver needs a Flash player. You can get one at:",  // 30
};

void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 24-bit bottom-up bitmap with a soft diagonal gradient.
std::vector<std::uint8_t> Picture(int w, int h) {
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t pixels = static_cast<std::uint32_t>(stride * h);
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + pixels);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, pixels);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.push_back(static_cast<std::uint8_t>(120 + 135 * x / w));  // blue
            b.push_back(static_cast<std::uint8_t>(40 + 120 * y / h));   // green
            b.push_back(static_cast<std::uint8_t>(30 + 60 * (x + y) / (w + h)));  // red
        }
        for (int p = w * 3; p < stride; ++p) b.push_back(0);
    }
    return b;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: samplesaver <folder> <name>\n");
        return 2;
    }
    const std::string base = std::string(argv[1]) + "/" + argv[2];
    std::string c1;
    for (const char* line : kLines) c1 += std::string(line) + "\r\n";
    const auto bmp = Picture(400, 300);
    if (!WriteFile(base + ".c1", c1.data(), c1.size()) || !WriteFile(base + ".bmp", bmp.data(), bmp.size())) {
        std::fprintf(stderr, "samplesaver: cannot write to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
