// The renderer draws recorded shapes topmost first and skips pixels under opaque fills.
// Each scene is checked against the same scene with nothing skipped, and against
// drawing its shapes one pass at a time, bottom first (where nothing can be skipped).
#include "player/raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using raster::Color;
using raster::Edge;
using raster::Paint;
using raster::Point;

// a closed outline with `fill` on its inside (the left of the path in y-down space)
void Outline(std::vector<Edge>& out, const std::vector<Point>& pts, int fill) {
    // Each point is joined to the next and the last back to the first through the modulo, so n
    // points give n edges; an empty list adds nothing, since the loop body never runs.
    for (std::size_t i = 0; i < pts.size(); ++i) {
        Edge e;
        e.p0 = pts[i];
        e.p1 = pts[(i + 1) % pts.size()];
        // The control point sits at the edge's midpoint, on the straight line between its ends.
        e.c = {(e.p0.x + e.p1.x) * 0.5f, (e.p0.y + e.p1.y) * 0.5f};
        // fill1 is an index into the paints passed to BuildShape: OneFill passes 0 for its single
        // paint, TwoFills 0 and 1 for its left and right paints.
        e.fill1 = fill;
        out.push_back(e);
    }
}

// Corners go top-left, top-right, bottom-right, bottom-left when x0 < x1 and y0 < y1 in y-down
// space.
std::vector<Point> Box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Alpha defaults to 255, so a Solid paint is opaque unless a fourth value is given; the scenes
// pass one to make fills that cannot hide what lies under them.
Paint Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    Paint p;
    p.color = {r, g, b, a};
    return p;
}

raster::Shape OneFill(const std::vector<Point>& pts, Paint paint) {
    std::vector<Edge> e;
    Outline(e, pts, 0);
    return raster::BuildShape(e, {std::move(paint)}, {}, {}, {}, false);
}

// An ellipse of curves, so that edges are anti-aliased and cross band boundaries at a slant.
void EllipseEdges(std::vector<Edge>& es, float cx, float cy, float rx, float ry) {
    // Eight curves, each spanning 45 degrees of the turn.
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        float a0 = 6.2831853f * static_cast<float>(i) / n, a1 = 6.2831853f * static_cast<float>(i + 1) / n;
        // k puts the control point where the tangents at an arc's two ends meet: for a half-span
        // of pi/8 that is 1/cos(22.5 degrees), about 1.082 times the radius, along the arc's
        // middle angle.
        float am = (a0 + a1) * 0.5f, k = 1.0f / std::cos(3.14159265f / n);
        Edge e;
        e.curve = true;
        e.p0 = {cx + rx * std::cos(a0), cy + ry * std::sin(a0)};
        e.p1 = {cx + rx * std::cos(a1), cy + ry * std::sin(a1)};
        // The control point is scaled by rx and ry separately, like the end points, so the ellipse
        // is a circle stretched along each axis.
        e.c = {cx + rx * k * std::cos(am), cy + ry * k * std::sin(am)};
        e.fill1 = 0;
        es.push_back(e);
    }
}

raster::Shape Ellipse(float cx, float cy, float rx, float ry, Paint paint) {
    std::vector<Edge> es;
    EllipseEdges(es, cx, cy, rx, ry);
    return raster::BuildShape(es, {std::move(paint)}, {}, {}, {}, false);
}

// one fill of two ellipses, even-odd: a hole wide enough to split each row in two parts
raster::Shape Ring(float cx, float cy, float r0, float r1, Paint paint) {
    // Both circles are traced in the same direction from angle 0 with fill 0, so whichever radius
    // is smaller gives the hole; Ring(..., 38, 22) leaves a band 16 wide.
    std::vector<Edge> es;
    EllipseEdges(es, cx, cy, r0, r0);
    EllipseEdges(es, cx, cy, r1, r1);
    return raster::BuildShape(es, {std::move(paint)}, {}, {}, {}, false);
}

// two fills of one layer sharing an edge off the pixel grid
raster::Shape TwoFills(float x0, float y0, float x1, float y1, Paint left, Paint right) {
    // The shared edge is moved 0.37 past the centre so that it falls inside a pixel: TwoFills(10,
    // 10, 70, 50, ...) splits at x 40.37, and the column from 40 to 41 is covered partly by each
    // fill.
    float mid = (x0 + x1) * 0.5f + 0.37f;
    std::vector<Edge> e;
    Outline(e, Box(x0, y0, mid, y1), 0);
    Outline(e, Box(mid, y0, x1, y1), 1);
    return raster::BuildShape(e, {std::move(left), std::move(right)}, {}, {}, {}, false);
}

Paint Linear(Color a, Color b, float x0, float x1) {
    Paint p;
    p.kind = Paint::Kind::Linear;
    p.stops = {{0, a}, {255, b}};
    // the gradient square's -16384..16384 across x0..x1
    float s = (x1 - x0) / 32768.0f;
    p.matrix = {s, 0, 0, s, (x0 + x1) * 0.5f, 0};
    return p;
}

// One drawn item: its shape, the colour transform it is drawn with, and the index of its mask, -1
// for none.
struct Item {
    Item(raster::Shape s, raster::ColorTransform c = {}, int m = -1) : shape(std::move(s)), cx(c), mask(m) {}
    raster::Shape shape;
    raster::ColorTransform cx;
    int mask = -1;  // index into Scene::masks
};

// Items are drawn in order, bottom first, over a white clear unless background is false; the items
// refer to masks by index.
struct Scene {
    explicit Scene(std::string n) : name(std::move(n)) {}
    std::string name;
    std::vector<raster::Shape> masks;
    std::vector<Item> items;
    bool background = true;
    int width = 90;
    // The 10 pixels past the view in each row must still hold kOld after drawing, which the first
    // test checks.
    int Stride() const { return width + 10; }  // rows wider than the view, as in paint-to
};

// Multiplies only the alpha channel: Alpha(0.5f) on an opaque red box makes it half transparent,
// so it can no longer hide the ellipse under it.
raster::ColorTransform Alpha(float a) {
    raster::ColorTransform c;
    c.mult[3] = a;
    return c;
}

// target pixels outside the view and under it when no background is drawn
constexpr std::uint32_t kOld = 0xFF204060u;
constexpr int kH = 80;

// Every pixel starts as kOld, so a pixel still equal to it afterwards was never written.
std::vector<std::uint32_t> Target(const Scene& s) { return std::vector<std::uint32_t>(static_cast<std::size_t>(s.Stride()) * kH, kOld); }

// offset: the view starts that many pixels into each row
raster::Surface View(std::vector<std::uint32_t>& px, const Scene& s, int offset = 0) {
    // The stride is in bytes, four per pixel. An offset of 3 starts the view 12 bytes into each
    // row, and the view still ends inside the row because width + 3 stays below the stride.
    return {reinterpret_cast<std::uint8_t*>(px.data() + offset), s.width, kH, s.Stride() * 4};
}

// The mask is drawn between BeginMask and EndMask, then the item, then PopMask, so the mask clips
// this item and none after it.
void DrawItem(raster::Renderer& r, const Scene& s, const Item& it) {
    if (it.mask >= 0) {
        r.BeginMask();
        r.DrawShape(s.masks[static_cast<std::size_t>(it.mask)], {}, {});
        r.EndMask();
    }
    r.DrawShape(it.shape, {}, it.cx);
    if (it.mask >= 0) r.PopMask();
}

// The whole scene goes between one Begin and End, with the skipping of hidden pixels on or off;
// the offset only shifts where the view lies in the target.
std::vector<std::uint32_t> RenderAll(const Scene& s, bool occlusion, int offset = 0) {
    auto px = Target(s);
    raster::Renderer r;
    r.SetOcclusion(occlusion);
    r.Begin(View(px, s, offset));
    if (s.background) r.Clear({255, 255, 255, 255});
    for (const Item& it : s.items) DrawItem(r, s, it);
    r.End();
    return px;
}

// The background and each item get their own Begin and End, so every pass is finished before the
// next is drawn over it, and nothing lies above a shape while it is drawn; occlusion stays at the
// renderer's default.
std::vector<std::uint32_t> RenderOneByOne(const Scene& s) {
    auto px = Target(s);
    raster::Renderer r;
    if (s.background) {
        r.Begin(View(px, s));
        r.Clear({255, 255, 255, 255});
        r.End();
    }
    for (const Item& it : s.items) {
        r.Begin(View(px, s));
        DrawItem(r, s, it);
        r.End();
    }
    return px;
}

// Largest difference in any of the four 8-bit channels: 0xFF204060 and 0xFF214062 differ by 1 and
// 2, so the result is 2.
int MaxDiff(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int sh = 0; sh < 32; sh += 8) d = std::max(d, std::abs(static_cast<int>((a >> sh) & 255) - static_cast<int>((b >> sh) & 255)));
    return d;
}

std::vector<Scene> Scenes() {
    std::vector<Scene> out;
    // clear has zero alpha, so a gradient from red to clear fades out across its range.
    const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 255, 0, 0};
    {
        Scene s("opaque over translucent over opaque, across bands");
        s.items.emplace_back(Ellipse(40, 40, 35, 30, Solid(0, 0, 200)));
        s.items.emplace_back(Ellipse(50, 35, 30, 25, Solid(200, 0, 0, 128)));
        s.items.emplace_back(Ellipse(45, 45, 20, 28, Solid(0, 160, 0)));
        out.push_back(std::move(s));
    }
    {
        Scene s("translucent and gradients on top");
        s.items.emplace_back(OneFill(Box(5, 5, 85, 75), Linear(red, blue, 5, 85)));
        s.items.emplace_back(Ellipse(45, 40, 30, 30, Linear(red, clear, 15, 75)));
        s.items.emplace_back(OneFill(Box(20.3f, 28.6f, 70.2f, 36.1f), Solid(0, 0, 0, 90)));
        out.push_back(std::move(s));
    }
    {
        Scene s("colour transform makes an opaque fill translucent");
        s.items.emplace_back(Ellipse(40, 40, 30, 30, Solid(0, 0, 255)));
        // The box's paint is opaque but it is drawn at alpha 0.5, so the ellipse under it must
        // still show.
        s.items.emplace_back(OneFill(Box(10, 10, 80, 60), Solid(255, 0, 0)), Alpha(0.5f));
        out.push_back(std::move(s));
    }
    {
        Scene s("two-fill layers above and below opaque shapes");
        s.items.emplace_back(TwoFills(10, 10, 70, 50, Solid(255, 0, 0), Solid(0, 0, 255)));
        s.items.emplace_back(Ellipse(40, 30, 12, 40, Solid(0, 128, 0)));
        s.items.emplace_back(TwoFills(30.5f, 20.2f, 85, 70.7f, Solid(250, 200, 0), Solid(0, 200, 200, 100)));
        out.push_back(std::move(s));
    }
    {
        Scene s("a masked opaque fill hides only inside its mask");
        s.masks.push_back(Ellipse(45, 40, 20, 20, Solid(0, 0, 0)));
        s.items.emplace_back(OneFill(Box(0, 0, 90, 80), Solid(0, 0, 255)));
        s.items.emplace_back(OneFill(Box(10, 10, 80, 70), Solid(255, 0, 0)), raster::ColorTransform{}, 0);
        s.items.emplace_back(Ellipse(20, 20, 10, 10, Solid(0, 200, 0)));
        out.push_back(std::move(s));
    }
    {
        Scene s("many masks: drawn in several flushes");
        for (int i = 0; i < 7; ++i) {
            // Strips 9.5 wide start every 11 pixels, from x 8 to x 74, with a gap of 1.5 between
            // neighbours.
            float x = 8.0f + 11.0f * static_cast<float>(i);
            s.masks.push_back(OneFill(Box(x, 5, x + 9.5f, 75), Solid(0, 0, 0)));
            // Each masked ellipse is translucent, alpha 200, with red rising by 30 a mask from 0
            // to 180; the unmasked green ellipse after it is opaque.
            s.items.emplace_back(Ellipse(45, 40, 40, 35, Solid(static_cast<std::uint8_t>(30 * i), 0, 200, 200)), raster::ColorTransform{}, i);
            s.items.emplace_back(Ellipse(x + 5, 40, 6, 30, Solid(0, 150, 0)));
        }
        out.push_back(std::move(s));
    }
    {
        Scene s("a ring's hole shows what is under it");
        s.items.emplace_back(OneFill(Box(0, 0, 90, 80), Linear(red, blue, 0, 90)));
        s.items.emplace_back(Ellipse(45, 40, 12, 30, Solid(0, 160, 0, 200)));
        s.items.emplace_back(Ring(45.3f, 40.6f, 38, 22, Solid(250, 200, 0)));
        out.push_back(std::move(s));
    }
    {
        // rows below it show on both sides of the bar's final blocks, nothing drawn there yet
        Scene s("an opaque bar hides the middle of wider rows under it");
        s.items.emplace_back(OneFill(Box(0, 0, 90, 80), Solid(200, 0, 0, 120)));
        s.items.emplace_back(Ellipse(45.2f, 40.3f, 42, 34, Solid(0, 0, 200)));
        // The opaque bar from x 32 to 64 lies over the opaque ellipse, which lies over the
        // translucent full box.
        s.items.emplace_back(OneFill(Box(32.0f, 2.5f, 64.0f, 77.2f), Solid(0, 90, 0)));
        out.push_back(std::move(s));
    }
    {
        Scene s("shapes past the view's edges");
        // Each shape reaches past at least one side: the first ellipse spans x -35 to 25, and the
        // bottom box runs from x -20 to 120 and down to y 100.
        s.items.emplace_back(Ellipse(-5, 40, 30, 50, Solid(0, 0, 200)));
        s.items.emplace_back(Ellipse(88, 8, 25, 30, Linear(red, clear, 60, 110)));
        s.items.emplace_back(OneFill(Box(-20, 66.5f, 120, 100), Solid(200, 0, 0, 150)));
        s.items.emplace_back(OneFill(Box(70.4f, -9, 95, 50), Solid(0, 120, 120)));
        out.push_back(std::move(s));
    }
    {
        // rows are drawn in bands of 16: under the box the ellipses' bands are passed over
        Scene s("shapes hidden for whole bands show below them");
        s.items.emplace_back(Ellipse(44.6f, 42, 30, 36.4f, Linear(red, clear, 10, 80)));
        s.items.emplace_back(Ellipse(30.2f, 30, 9, 24.6f, Solid(0, 150, 0)));
        s.items.emplace_back(Ellipse(70.5f, 20, 6, 8, Solid(200, 0, 0, 120)));
        // The blue box covers rows 0 to 33.5 across the whole view, so the bands of rows 0 to 15
        // and 16 to 31 are hidden entirely; the next box covers only x 0 to 50.2 of rows 33.5 to
        // 49.3.
        s.items.emplace_back(OneFill(Box(0, 0, 90, 33.5f), Solid(0, 0, 200)));
        s.items.emplace_back(OneFill(Box(0, 33.5f, 50.2f, 49.3f), Solid(100, 0, 200)));
        out.push_back(std::move(s));
    }
    {
        Scene s("no background: drawn over the target's pixels");
        // Without the white clear, the translucent ellipse blends over kOld inside the view.
        s.background = false;
        s.items.emplace_back(Ellipse(40, 40, 30, 30, Solid(255, 0, 0, 100)));
        s.items.emplace_back(OneFill(Box(30.5f, 30.5f, 60, 70), Solid(0, 0, 255)));
        out.push_back(std::move(s));
    }
    {
        // rows keep one bit per 16 pixels in 64-bit words: spans across one and two word ends
        Scene s("wide rows: shapes across the ends of the rows' block words");
        // At one bit per 16 pixels, a 64-bit word covers 1024 pixels, so word ends fall at x 1024
        // and 2048; both boxes cross both of them.
        s.width = 2200;
        s.items.emplace_back(Ellipse(1024.3f, 40, 40, 30, Solid(0, 0, 200)));
        s.items.emplace_back(OneFill(Box(1003.5f, 10.5f, 2090.2f, 30.7f), Solid(200, 0, 0, 150)));
        s.items.emplace_back(Ellipse(2047.6f, 45, 60, 32, Linear(red, clear, 1990, 2110)));
        s.items.emplace_back(OneFill(Box(980.2f, 5.2f, 2150.6f, 75.4f), Solid(0, 160, 0)));
        out.push_back(std::move(s));
    }
    return out;
}

TEST(RenderOrder, SkippingHiddenPixelsChangesNothing) {
    for (const Scene& s : Scenes()) {
        SCOPED_TRACE(s.name);
        // The same scene three ways: with skipping, without it, and one item per pass.
        auto skipped = RenderAll(s, true), full = RenderAll(s, false), passes = RenderOneByOne(s);
        int worst = 0, changed = 0;
        for (std::size_t i = 0; i < skipped.size(); ++i) {
            EXPECT_EQ(skipped[i], full[i]) << "pixel " << i % s.Stride() << "," << i / s.Stride();
            // Stops at the first mismatch, so a broken scene reports one pixel rather than
            // thousands.
            if (skipped[i] != full[i]) break;
            // The pass-by-pass picture may round differently, so it is measured rather than
            // compared exactly.
            worst = std::max(worst, MaxDiff(skipped[i], passes[i]));
            changed += skipped[i] != kOld;
        }
        // the under and over orders round differently by at most a step or two
        EXPECT_LE(worst, 2);
        // Some pixel must have been written, so a scene that draws nothing cannot pass.
        EXPECT_GT(changed, 0);
        // outside the view the target is untouched
        for (int y = 0; y < kH; ++y)
            for (int x = s.width; x < s.Stride(); ++x) ASSERT_EQ(skipped[static_cast<std::size_t>(y) * s.Stride() + x], kOld);
    }
}

// Three stops, with a translucent green at ratio 160. s = radius / 16384 maps the gradient
// square's half-size to the radius, so radius 25 gives s of about 0.0015, and the square is
// centred on (cx, cy).
Paint Radial(Color a, Color b, float cx, float cy, float radius, raster::Spread spread) {
    Paint p;
    p.kind = Paint::Kind::Radial;
    p.stops = {{0, a}, {160, {0, 200, 0, 140}}, {255, b}};
    p.spread = spread;
    const float s = radius / 16384.0f;
    p.matrix = {s, 0, 0, s, cx, cy};
    return p;
}

Paint Bitmap() {
    std::vector<std::uint32_t> px;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            // Alpha is 90 where x + y is a multiple of 3 and 255 elsewhere. The colour channels
            // are scaled by alpha / 255, so none exceeds alpha: at (0, 0) alpha is 90 and blue is
            // 45.
            const std::uint32_t a = (x + y) % 3 ? 255 : 90;
            px.push_back(a << 24 | (x * 30 * a / 255) << 16 | (y * 30 * a / 255) << 8 | (a / 2));
        }
    Paint p;
    p.kind = Paint::Kind::Bitmap;
    p.image = raster::Image::FromPixels(8, 8, std::move(px));
    // A scale of about 5 with shear terms, so each texel covers several pixels and its edges run
    // at a slant.
    p.matrix = {5.3f, 0.8f, -0.6f, 4.7f, 3, 2};
    return p;
}

TEST(RenderLoops, WideStepsGiveTheSamePixels) {
    // Turns the wide loops back on however the test ends, a skip or a failed ASSERT included, so
    // later tests see them on.
    struct Restore {
        ~Restore() { raster::Renderer::SetWideLoops(true); }
    } restore;
    if (!raster::Renderer::SetWideLoops(true)) GTEST_SKIP() << "this CPU has only the four-pixel loops";
    std::vector<Scene> scenes = Scenes();
    const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 255, 0, 0};
    for (raster::Spread spread : {raster::Spread::Pad, raster::Spread::Reflect, raster::Spread::Repeat}) {
        Scene s("gradients and a bitmap, spread " + std::to_string(static_cast<int>(spread)));
        Paint narrow = Linear(red, blue, 30, 62), wide = Linear(blue, clear, -10, 100);
        narrow.spread = wide.spread = spread;
        s.items.emplace_back(OneFill(Box(1.5f, 2.2f, 88.7f, 78.1f), narrow));
        s.items.emplace_back(Ellipse(45, 40, 42, 36, Radial(red, clear, 47, 41, 25, spread)), Alpha(0.8f));
        s.items.emplace_back(Ellipse(30, 50, 25, 24, Radial(blue, red, 28, 52, 60, spread)));
        s.items.emplace_back(OneFill(Box(12.6f, 8.3f, 86.2f, 30.9f), wide));
        s.items.emplace_back(OneFill(Box(20.2f, 35.7f, 80.4f, 72.2f), Bitmap()), Alpha(0.9f));
        s.items.emplace_back(Ellipse(60, 20, 25, 12, Solid(40, 90, 200, 150)));
        // ramps of under one and of one to two entries a pixel, both ways
        const float ramps[][2] = {{-100, 200}, {200, -100}, {-40, 140}, {140, -40}};
        for (int k = 0; k < 4; ++k) {
            Paint p = Linear(red, blue, ramps[k][0], ramps[k][1]);
            p.spread = spread;
            const float y = 38.5f + 9.6f * static_cast<float>(k);
            s.items.emplace_back(OneFill(Box(3.3f, y, 86.9f, y + 8.2f), p));
        }
        scenes.push_back(std::move(s));
    }
    // An offset of 3 makes each row of the view start 3 pixels past a multiple of four pixels from
    // the buffer's start.
    for (const Scene& s : scenes)
        for (int offset : {0, 3})
            for (bool widest : {true, false}) {
                SCOPED_TRACE(s.name + ", view " + std::to_string(offset) + " pixels into the rows" + (widest ? "" : ", eight-pixel steps"));
                // The second argument picks the widest steps, or the eight-pixel ones when false;
                // SetWideLoops(false) then gives the four-pixel reference.
                raster::Renderer::SetWideLoops(true, widest);
                const auto wide = RenderAll(s, true, offset);
                raster::Renderer::SetWideLoops(false);
                const auto narrow = RenderAll(s, true, offset);
                int changed = 0;
                for (std::size_t i = 0; i < wide.size(); ++i) {
                    // Unlike the first test, the loop widths must agree bit for bit.
                    ASSERT_EQ(wide[i], narrow[i]) << "pixel " << i % s.Stride() << "," << i / s.Stride();
                    changed += wide[i] != kOld;
                }
                // More than a quarter of the view must change: 1800 pixels at width 90.
                EXPECT_GT(changed, s.width * kH / 4);
            }
}

}  // namespace
