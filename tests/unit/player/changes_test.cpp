// Drawing only what changed: after one change between two frames, the kept frame is drawn
// again only around what changed, and it then holds the same picture as a whole render.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace {

using swfgen::MovieWriter;
using swfgen::Place;

constexpr int kStageW = 200, kStageH = 150;
// a view of another size than the stage: positions fall between pixels
constexpr int kViewW = 310, kViewH = 233;

Place At(std::uint16_t depth, float x, float y, std::optional<std::uint16_t> character = {}) {
    Place p;
    p.depth = depth;
    p.character = character;
    p.move = !character;
    p.matrix = swfgen::Translate(x * 20, y * 20);
    return p;
}

// Frames 0 and 1: a gradient over the whole stage, a stroked circle (depth 2), a
// translucent box (depth 3), a sprite (depth 4; its child moves in the sprite's second
// frame, which it reaches with the root's third, when `moving`) and a box under a mask
// (depths 6 and 7). `change` writes frame 2.
swfgen::Bytes Scene(bool moving, const std::function<void(MovieWriter&)>& change) {
    MovieWriter m(8, {0, kStageW * 20, 0, kStageH * 20}, 12);
    m.Background({250, 250, 240, 255});
    swfgen::ShapeBuilder sky(3), circle(3), box(3), small(3), maskShape(3);
    swf::Matrix g;
    g.a = g.d = 0;
    g.b = kStageH * 20 / 32768.0f;
    g.c = kStageW * 20 / 32768.0f;
    g.tx = kStageW * 10.0f;
    g.ty = kStageH * 10.0f;
    sky.Rectangle(0, 0, kStageW * 20, kStageH * 20,
                  sky.GradientFill(swf::FillType::Linear, g, {{0, {20, 30, 90, 255}}, {255, {230, 140, 90, 255}}}));
    circle.Circle(0, 0, 300, circle.SolidFill({220, 30, 30, 255}), circle.LineStyle(60, {255, 255, 255, 255}));
    box.Rectangle(0, 0, 500, 300, box.SolidFill({40, 60, 230, 150}));
    small.Rectangle(0, 0, 200, 200, small.SolidFill({30, 200, 60, 255}));
    maskShape.Rectangle(0, 0, 300, 300, maskShape.SolidFill({0, 0, 0, 255}));
    m.Shape(1, sky);
    m.Shape(2, circle);
    m.Shape(3, box);
    m.Shape(4, small);
    m.Shape(5, maskShape);
    swfgen::SpriteWriter sprite;
    sprite.Place(At(1, 0, 0, 4));
    sprite.ShowFrame();
    if (moving) sprite.Place(At(1, 12, 5));
    sprite.ShowFrame();
    m.Tag(swf::tag::DefineSprite, sprite.Body(10));

    Place sky0;
    sky0.depth = 1;
    sky0.character = 1;
    sky0.matrix = swf::Matrix{};
    m.Place(sky0);
    m.Place(At(2, 40, 40, 2));
    m.Place(At(3, 110, 70, 3));
    m.Place(At(4, 20, 100, 10));
    Place mask = At(6, 150, 20, 5);
    mask.clipDepth = 7;
    m.Place(mask);
    m.Place(At(7, 140, 25, 3));
    m.ShowFrame();
    m.ShowFrame();
    if (change) change(m);
    m.ShowFrame();
    return m.Finish(false);
}

// A point of the stage in view pixels (the stage is stretched to the view).
std::pair<int, int> ViewPoint(float x, float y) {
    return {static_cast<int>(x * kViewW / kStageW), static_cast<int>(y * kViewH / kStageH)};
}

bool Inside(const std::vector<player::PixelRect>& rects, std::pair<int, int> p) {
    for (const auto& r : rects)
        if (p.first >= r.left && p.first < r.right && p.second >= r.top && p.second < r.bottom) return true;
    return false;
}

struct Case {
    const char* name;
    bool movingSprite;
    std::function<void(MovieWriter&)> change;
    std::vector<std::pair<float, float>> redrawn;  // stage points that must be drawn again
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RenderChanges : public ::testing::TestWithParam<Case> {};

TEST_P(RenderChanges, DrawsAgainOnlyAroundTheChangeAndMatchesAWholeRender) {
    const Case& c = GetParam();
    const swfgen::Bytes movie = Scene(c.movingSprite, c.change);
    player::Player p;
    ASSERT_TRUE(p.LoadBytes(movie));
    p.SetScale("ExactFit");
    constexpr std::uint32_t kStep = 1000 / 12 + 1;
    ASSERT_EQ(p.Tick(kStep), 1u);
    raster::Frame kept;
    const auto& first = p.RenderChanges(kept, kViewW, kViewH);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (player::PixelRect{0, 0, kViewW, kViewH}));
    const raster::Frame before = kept;

    ASSERT_EQ(p.Tick(kStep), 1u);
    ASSERT_EQ(p.CurrentFrame(), 2u);
    const std::vector<player::PixelRect> rects = p.RenderChanges(kept, kViewW, kViewH);
    if (c.redrawn.empty()) {
        EXPECT_TRUE(rects.empty());
        EXPECT_EQ(kept.pixels, before.pixels);
        return;
    }
    ASSERT_FALSE(rects.empty());
    long long area = 0;
    for (const auto& r : rects) area += r.Area();
    EXPECT_LT(area, static_cast<long long>(kViewW) * kViewH / 4) << "more than the change was drawn";
    for (auto [x, y] : c.redrawn) EXPECT_TRUE(Inside(rects, ViewPoint(x, y))) << "stage point " << x << ", " << y;

    player::Player fresh;
    ASSERT_TRUE(fresh.LoadBytes(movie));
    fresh.SetScale("ExactFit");
    fresh.Tick(kStep);
    fresh.Tick(kStep);
    const raster::Frame whole = fresh.Render(kViewW, kViewH);
    ASSERT_EQ(whole.pixels.size(), kept.pixels.size());
    // Shapes drawn into a part of the frame sit at positions moved by whole pixels, which
    // floats round a little differently: a level of a channel here and there.
    int differ = 0, worst = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i) {
        const std::uint32_t a = whole.pixels[i], b = kept.pixels[i];
        if (a == b) continue;
        ++differ;
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    }
    EXPECT_LE(worst, 2) << differ << " pixels differ";
    EXPECT_LE(differ, kViewW * kViewH / 1000);
}

// Stage positions of frame 0: circle at (40, 40) r 15, box (110, 70)-(135, 85), the
// sprite's child (20, 100)-(30, 110), the masked box seen through (150, 20)-(165, 35).
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderChanges,
    ::testing::Values(
        Case{"move", false, [](MovieWriter& m) { m.Place(At(2, 70, 50)); }, {{40, 40}, {70, 50}, {27, 40}, {84, 50}}},
        Case{"colour",
             false,
             [](MovieWriter& m) {
                 Place p;
                 p.depth = 3;
                 p.move = true;
                 swf::ColorTransform cx;
                 cx.mult[0] = 100;
                 p.cxform = cx;
                 m.Place(p);
             },
             {{111, 71}, {134, 84}}},
        Case{"remove", false, [](MovieWriter& m) { m.Remove(3); }, {{111, 71}, {134, 84}}},
        Case{"add", false, [](MovieWriter& m) { m.Place(At(5, 170, 120, 2)); }, {{170, 120}}},
        Case{"sprite child", true, {}, {{21, 101}, {41, 114}}},
        Case{"mask moves", false, [](MovieWriter& m) { m.Place(At(6, 145, 30)); }, {{151, 21}, {146, 44}}},
        Case{"nothing", false, {}, {}}),
    [](const ::testing::TestParamInfo<Case>& param) {
        std::string n = param.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(RenderChangesSize, AnotherSizeOrScaleDrawsTheWholeFrame) {
    const swfgen::Bytes movie = Scene(false, {});
    player::Player p;
    ASSERT_TRUE(p.LoadBytes(movie));
    raster::Frame kept;
    p.RenderChanges(kept, kViewW, kViewH);
    EXPECT_TRUE(p.RenderChanges(kept, kViewW, kViewH).empty());
    auto rects = p.RenderChanges(kept, kViewW + 9, kViewH);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (player::PixelRect{0, 0, kViewW + 9, kViewH}));
    p.SetScale("NoBorder");
    rects = p.RenderChanges(kept, kViewW + 9, kViewH);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (player::PixelRect{0, 0, kViewW + 9, kViewH}));
    // a frame the player did not draw last
    raster::Frame other = kept;
    rects = p.RenderChanges(other, kViewW + 9, kViewH);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(other.pixels, p.Render(kViewW + 9, kViewH).pixels);
}

}  // namespace
