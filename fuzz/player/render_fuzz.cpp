// Any bytes as a movie: loaded, played a few frames (with a jump and loop) and drawn in
// each scale mode, whole and at an offset into a caller's pixels.
#include "player/core/player.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    player::Player p;
    if (!p.LoadBytes({data, size})) return 0;
    static const char* const kModes[] = {"ShowAll", "noborder", "EXACTFIT", "NoScale"};
    const std::uint8_t pick = size ? data[size - 1] : 0;
    p.SetScale(kModes[pick & 3]);
    raster::Frame f;
    for (int i = 0; i < 3; ++i) {
        p.Tick(p.FrameIntervalMs() * (1 + (pick >> 6)));
        p.Render(f, 61 + (pick & 0x1F), 47);
    }
    p.GotoFrame(pick);
    p.Tick(p.FrameIntervalMs());
    std::vector<std::uint32_t> px(40 * 30, 0xFF000000u);
    raster::Surface s{reinterpret_cast<std::uint8_t*>(px.data()), 40, 30, 40 * 4};
    p.PaintTo(s, -7, 5, 50, 37);
    return 0;
}
