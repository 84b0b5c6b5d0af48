/*
 * Turns a scale-mode name into a ScaleMode and builds the matrix that maps stage twips to view
 * pixels, scaled according to the mode and centred in the view.
 */
#include "player/raster/raster.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace raster {

ScaleMode ParseScaleMode(std::string_view text) {
    std::string t;
    for (char ch : text) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    if (t == "noborder") return ScaleMode::NoBorder;
    if (t == "exactfit") return ScaleMode::ExactFit;
    if (t == "noscale") return ScaleMode::NoScale;
    // Any other text, including an empty one, falls back to ShowAll.
    return ScaleMode::ShowAll;
}

Matrix StageMatrix(ScaleMode mode, float stageX, float stageY, float stageW, float stageH, int viewW, int viewH) {
    // stage size in pixels (20 twips each)
    float sw = std::max(stageW / 20.0f, 1.0f), sh = std::max(stageH / 20.0f, 1.0f);
    float vw = static_cast<float>(viewW), vh = static_cast<float>(viewH);
    float sx = 1, sy = 1;
    switch (mode) {
    case ScaleMode::ShowAll: sx = sy = std::min(vw / sw, vh / sh); break;
    case ScaleMode::NoBorder: sx = sy = std::max(vw / sw, vh / sh); break;
    case ScaleMode::ExactFit:
        sx = vw / sw;
        sy = vh / sh;
        break;
    case ScaleMode::NoScale: break;
    }
    float ox = (vw - sw * sx) * 0.5f, oy = (vh - sh * sy) * 0.5f;
    float k = 1.0f / 20.0f;
    // For example, ShowAll with an 11000x8000-twip stage (550x400 px) in an 1100x800 view gives
    // scale 2 and zero offset, so each twip maps to 2/20 = 0.1 px.
    return {sx * k, 0, 0, sy * k, ox - stageX * sx * k, oy - stageY * sy * k};
}

}  // namespace raster
