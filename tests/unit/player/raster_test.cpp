#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::B;
using fixtures::Bytes;
using fixtures::Count;
using fixtures::G;
using fixtures::R;
using swfgen::ShapeBuilder;

constexpr std::int32_t px = 20;  // twips per pixel

TEST(Raster, SquareCoverageAndAntiAliasedEdges) {
    ShapeBuilder s(1);
    int f = s.SolidFill({255, 0, 0, 255});
    // x 10 .. 30.5, y 5 .. 25: the right edge covers half of column 30
    s.Rectangle(10 * px, 5 * px, 30 * px + 10, 25 * px, f);
    raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 40, 40), 40, 40);
    EXPECT_EQ(Count(fr, 255, 0, 0, 0), 20 * 20);
    EXPECT_EQ(Count(fr, 255, 255, 255, 0), 40 * 40 - 20 * 20 - 20);
    for (int y = 5; y < 25; ++y) {
        std::uint32_t edge = fr.At(30, y);
        EXPECT_EQ(R(edge), 255);
        EXPECT_NEAR(G(edge), 128, 2);  // half red over white
    }
    EXPECT_EQ(fr.At(9, 10), 0xFFFFFFFFu);
    EXPECT_EQ(fr.At(10, 5), 0xFFFF0000u);
    EXPECT_EQ(fr.At(29, 24), 0xFFFF0000u);
    EXPECT_EQ(fr.At(20, 25), 0xFFFFFFFFu);
}

TEST(Raster, CircleAreaFromCurves) {
    ShapeBuilder s(1);
    s.Circle(50 * px, 50 * px, 30 * px, s.SolidFill({0, 0, 0, 255}));
    raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 100, 100), 100, 100);
    double covered = 0;
    for (std::uint32_t p : fr.pixels) covered += (255 - G(p)) / 255.0;
    EXPECT_NEAR(covered, 3.14159265 * 30 * 30, 0.01 * 3.14159265 * 30 * 30);
}

TEST(Raster, CurvesFlattenIntoJoinedLines) {
    // from the curve's start to its end, each line where the one before it ended (horizontal
    // ones are left out), inside the curve's triangle; the bounds are those of the lines, and of
    // a line added before the curve
    struct Case {
        const char* name;
        raster::Point a, c, b;
        bool flatParts;  // horizontal lines left out: x may jump between lines
    };
    const Case cases[] = {
        {"three lines", {10, 10}, {11, 12}, {12, 10}, false},
        {"four lines", {0, 0}, {5, 5}, {10, 0}, false},
        {"six lines", {0, 0}, {12, 12}, {24, 0}, false},
        {"nine lines, upwards", {60, 50}, {30, 20}, {0, 45}, false},
        {"nine lines, the top one flat", {60, 50}, {30, 20}, {0, 50}, true},
        {"the most lines", {0, 0}, {2000, 3000}, {4000, 0}, false},
        {"flat", {0, 50}, {400, 50}, {10, 50}, true},
        {"flat but for rounding", {0, 4096}, {2000, 4096.01f}, {10, 4096}, true},
        {"far away", {0.95e6f, 0}, {0.96e6f, 30}, {0.97e6f, 0}, false},
    };
    for (const Case& c : cases)
        for (bool after : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (after ? ", after a line" : ""));
            raster::Rasterizer r;
            r.Reset(100, 100);
            if (after) r.AddLine({-3, -2}, {-1, 7});
            r.AddQuad(c.a, c.c, c.b);
            const auto all = r.Lines();
            const std::vector<raster::Line> lines(all.begin() + (after ? 1 : 0), all.end());
            if (c.a.y == c.c.y && c.c.y == c.b.y) {
                EXPECT_TRUE(lines.empty());
            } else {
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.front().y0, c.a.y);
                EXPECT_EQ(lines.back().y1, c.b.y);
                if (!c.flatParts) {
                    EXPECT_EQ(lines.front().x0, c.a.x);
                    EXPECT_EQ(lines.back().x1, c.b.x);
                }
            }
            const float slack = 1e-6f * std::max({std::fabs(c.a.x), std::fabs(c.c.x), std::fabs(c.b.x)}) + 1e-3f;
            auto inside = [&](float v, float p, float q, float s) {
                return v >= std::min({p, q, s}) - slack && v <= std::max({p, q, s}) + slack;
            };
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const raster::Line& l = lines[k];
                EXPECT_NE(l.y0, l.y1) << k;
                EXPECT_TRUE(inside(l.x0, c.a.x, c.c.x, c.b.x) && inside(l.x1, c.a.x, c.c.x, c.b.x)) << k;
                EXPECT_TRUE(inside(l.y0, c.a.y, c.c.y, c.b.y) && inside(l.y1, c.a.y, c.c.y, c.b.y)) << k;
                if (k == 0) continue;
                EXPECT_EQ(lines[k - 1].y1, l.y0) << k;
                if (!c.flatParts) {
                    EXPECT_EQ(lines[k - 1].x1, l.x0) << k;
                }
            }
            if (all.empty()) continue;
            raster::Bounds want{all[0].x0, all[0].y0, all[0].x0, all[0].y0};
            for (const raster::Line& l : all) {
                want = {std::min({want.minX, l.x0, l.x1}), std::min({want.minY, l.y0, l.y1}),
                        std::max({want.maxX, l.x0, l.x1}), std::max({want.maxY, l.y0, l.y1})};
            }
            const raster::Bounds got = r.LineBounds();
            EXPECT_EQ(got.minX, want.minX);
            EXPECT_EQ(got.minY, want.minY);
            EXPECT_EQ(got.maxX, want.maxX);
            EXPECT_EQ(got.maxY, want.maxY);
        }
}

TEST(Raster, SlantedEdgesCoverTheirExactArea) {
    // a parallelogram leaning one pixel right per row: its left edge crosses two pixels of
    // each row (an eighth and seven eighths to its right), its right edge halves one
    ShapeBuilder s(1);
    int f = s.SolidFill({0, 0, 0, 255});
    s.Styles(0, f, -1);
    s.MoveTo(10 * px + 10, 0);
    s.LineTo(30 * px, 0);
    s.LineTo(50 * px, 20 * px);
    s.LineTo(30 * px + 10, 20 * px);
    s.LineTo(10 * px + 10, 0);
    raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 60, 24), 60, 24);
    for (int y = 1; y < 19; ++y) {
        const struct {
            int x, covered;  // 0..255
        } cases[] = {{9 + y, 0}, {10 + y, 32}, {11 + y, 223}, {12 + y, 255}, {29 + y, 255}, {30 + y, 128}, {31 + y, 0}};
        for (const auto& c : cases) EXPECT_NEAR(255 - G(fr.At(c.x, y)), c.covered, 2) << c.x << "," << y;
    }
}

TEST(Raster, SidesTurningOrLeaningFarCoverTheirExactArea) {
    // the left side turns inside a row, its parts there a pixel or more apart, or leans across
    // several pixels of each row; the right side stands at x = 40: each row covers 40 less the
    // left side's mean x over the row
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> left;  // x, y in pixels, top to bottom
    };
    const Case cases[] = {
        {"into the next pixel", {{17.9f, 0}, {22.2f, 10.5f}, {23.1f, 11}, {23.1f, 24}}},
        {"twice, back and forth", {{20, 0}, {20.3f, 10.2f}, {21.4f, 10.6f}, {20.6f, 10.9f}, {20.6f, 24}}},
        {"across many pixels", {{10, 0}, {14, 10.5f}, {19, 11}, {19, 24}}},
        {"leaning three pixels a row", {{4, 0}, {4, 2.5f}, {16.3f, 6.4f}, {16.5f, 24}}},
        {"leaning two to three pixels a row", {{6, 0}, {6, 2}, {16.6f, 6.4f}, {16.6f, 24}}},
        {"leaning over twenty pixels in a row", {{2, 0}, {2, 10}, {38, 11.5f}, {38, 24}}},
        {"meeting the right side in the top row", {{39.6f, 0}, {30.2f, 12.5f}, {30.2f, 24}}},
        {"steep parts of one to three whole rows", {{20, 0}, {20.6f, 3.5f}, {22.4f, 6.5f}, {22.9f, 8.2f}, {23.5f, 24}}},
        {"six parts in one row", {{20, 0}, {20.2f, 10.1f}, {20.5f, 10.3f}, {20.3f, 10.5f}, {20.6f, 10.7f}, {20.4f, 10.9f}, {20.4f, 24}}},
    };
    auto twips = [](float v) { return static_cast<std::int32_t>(std::lround(v * px)); };
    for (const Case& c : cases) {
        ShapeBuilder s(1);
        s.Styles(0, s.SolidFill({0, 0, 0, 255}), -1);
        s.MoveTo(twips(c.left.front().first), 0);
        s.LineTo(40 * px, 0);
        s.LineTo(40 * px, 24 * px);
        for (auto p = c.left.rbegin(); p != c.left.rend(); ++p) s.LineTo(twips(p->first), twips(p->second));
        raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 48, 24), 48, 24);
        for (int y = 0; y < 24; ++y) {
            double mean = 0, right = 0;
            for (std::size_t i = 0; i + 1 < c.left.size(); ++i) {
                const auto [xa, ya] = c.left[i];
                const auto [xb, yb] = c.left[i + 1];
                const double t0 = std::max<double>(ya, y), t1 = std::min<double>(yb, y + 1);
                if (t1 <= t0) continue;
                auto at = [&](double t) { return xa + (xb - xa) * (t - ya) / (yb - ya); };
                mean += (t1 - t0) * (at(t0) + at(t1)) / 2;
                right = std::max({right, at(t0), at(t1)});
            }
            double covered = 0;
            for (int x = 0; x < 48; ++x) covered += (255 - G(fr.At(x, y))) / 255.0;
            EXPECT_NEAR(covered, 40 - mean, 0.05) << c.name << ", row " << y;
            for (int x = static_cast<int>(right) + 1; x < 40; ++x) ASSERT_EQ(fr.At(x, y), 0xFF000000u) << c.name << ": " << x << "," << y;
        }
    }
}

TEST(Raster, AFillWithHundredsOfSidesOnOneRowCoversEach) {
    // one fill of 200 bars: 400 sides cross every row, more than a byte counts
    ShapeBuilder s(1);
    const int f = s.SolidFill({0, 0, 0, 255});
    for (int i = 0; i < 200; ++i) s.Rectangle(4 * i * px, 2 * px, (4 * i + 2) * px, 6 * px, f);
    raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 800, 8), 800, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool bar = y >= 2 && y < 6 && x % 4 < 2;
            ASSERT_EQ(fr.At(x, y), bar ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
        }
}

TEST(Raster, ShapesPastTheViewsEdgesKeepTheirCoverage) {
    // a view 37 pixels wide, not a whole number of the renderer's pixel blocks; the rectangles
    // leave it at the top and on one side or both, or end half way through its last column
    struct Case {
        std::int32_t x0, x1;
        int full0, full1, half;  // columns [full0, full1) red, column half at 50 %
        bool halfRow = false;    // ending half way through row 12 too
    };
    const Case cases[] = {{-10 * px, 20 * px + 10, 0, 20, 20},
                          {15 * px + 10, 60 * px, 16, 37, 15},
                          {-5 * px, 50 * px, 0, 37, -1},
                          {30 * px, 36 * px + 10, 30, 36, 36},
                          {15 * px + 10, 60 * px, 16, 37, 15, true}};
    for (const Case& c : cases) {
        ShapeBuilder s(1);
        s.Rectangle(c.x0, -5 * px, c.x1, 12 * px + (c.halfRow ? 10 : 0), s.SolidFill({255, 0, 0, 255}));
        raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 37, 20), 37, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 37; ++x) {
                const std::uint32_t p = fr.At(x, y);
                if (c.halfRow && y == 12 && (x == c.half || (x >= c.full0 && x < c.full1))) {
                    // half of the row's height, and a quarter in the half column
                    EXPECT_EQ(R(p), 255) << x << "," << y;
                    EXPECT_NEAR(G(p), x == c.half ? 191 : 128, 2) << x << "," << y;
                } else if (y < 12 && x == c.half) {
                    EXPECT_EQ(R(p), 255) << x << "," << y;
                    EXPECT_NEAR(G(p), 128, 2) << x << "," << y;
                } else {
                    const bool red = y < 12 && x >= c.full0 && x < c.full1;
                    ASSERT_EQ(p, red ? 0xFFFF0000u : 0xFFFFFFFFu) << c.x0 << ": " << x << "," << y;
                }
            }
    }
}

TEST(Raster, SharedEdgesOfTwoFillsLeaveNoSeam) {
    // left half red, right half blue, drawn as one outline and one shared middle edge
    ShapeBuilder s(1);
    int red = s.SolidFill({255, 0, 0, 255});
    int blue = s.SolidFill({0, 0, 255, 255});
    const std::int32_t mid = 20 * px + 7;  // not on a pixel boundary
    s.Styles(0, red, -1);
    s.MoveTo(0, 0);
    s.LineTo(mid, 0);
    s.Styles(0, blue, -1);
    s.LineTo(40 * px, 0);
    s.LineTo(40 * px, 10 * px);
    s.LineTo(mid, 10 * px);
    s.Styles(0, red, -1);
    s.LineTo(0, 10 * px);
    s.LineTo(0, 0);
    s.Styles(red, blue, -1);  // middle edge, going up: red on fill0, blue on fill1
    s.MoveTo(mid, 10 * px);
    s.LineTo(mid, 0);
    raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 40, 10), 40, 10);
    EXPECT_EQ(Count(fr, 255, 0, 0, 0), 20 * 10);
    EXPECT_EQ(Count(fr, 0, 0, 255, 0), 19 * 10);
    for (int y = 0; y < 10; ++y) {
        std::uint32_t p = fr.At(20, y);
        EXPECT_EQ(G(p), 0) << "background shows through the seam";
        EXPECT_NEAR(R(p) + B(p), 255, 2);
    }
}

TEST(Raster, EvenOddAndNonZeroFillRules) {
    for (bool nonZero : {false, true}) {
        ShapeBuilder s(4);
        s.NonZero(nonZero);
        int f = s.SolidFill({0, 0, 0, 255});
        s.Rectangle(0, 0, 20 * px, 20 * px, f);
        s.Rectangle(5 * px, 5 * px, 15 * px, 15 * px, f);  // same direction, inside
        raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 20, 20), 20, 20);
        EXPECT_EQ(fr.At(10, 10), nonZero ? 0xFF000000u : 0xFFFFFFFFu);
        EXPECT_EQ(fr.At(2, 2), 0xFF000000u);
    }
}

TEST(Raster, FillRulesAtTheAntiAliasedEdgesOfAnInnerContour) {
    // the inner square's edges fall half way through columns and rows 5 and 14
    struct Case {
        bool nonZero;
        int x, y;
        int green;  // 0 black .. 255 white
    };
    const Case cases[] = {
        {false, 2, 10, 0},  {false, 5, 10, 128}, {false, 6, 10, 255}, {false, 13, 10, 255}, {false, 14, 10, 128},
        {false, 17, 10, 0}, {false, 10, 5, 128}, {false, 10, 14, 128}, {false, 5, 5, 64},
        {true, 5, 10, 0},   {true, 6, 10, 0},    {true, 14, 10, 0},    {true, 10, 5, 0},
    };
    for (bool nonZero : {false, true}) {
        ShapeBuilder s(4);
        s.NonZero(nonZero);
        int f = s.SolidFill({0, 0, 0, 255});
        s.Rectangle(0, 0, 20 * px, 20 * px, f);
        s.Rectangle(5 * px + 10, 5 * px + 10, 14 * px + 10, 14 * px + 10, f);  // same direction, inside
        raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 20, 20), 20, 20);
        for (const Case& c : cases) {
            if (c.nonZero != nonZero) continue;
            EXPECT_NEAR(G(fr.At(c.x, c.y)), c.green, 3) << (nonZero ? "non-zero" : "even-odd") << " at " << c.x << "," << c.y;
        }
    }
}

TEST(Raster, GradientEndpointsAndSpreadModes) {
    struct Case {
        swf::FillType type;
        int spread;
        int x, y;  // pixel looked at
        swf::Rgba want;
    };
    // gradient square scaled to 100 px wide, centred at (50, 50); shape 200 x 100
    const swf::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const Case cases[] = {
        {swf::FillType::Linear, 0, 0, 50, red},       // start
        {swf::FillType::Linear, 0, 99, 50, blue},     // end
        {swf::FillType::Linear, 0, 150, 50, blue},    // pad beyond the end
        {swf::FillType::Linear, 2, 100, 50, red},     // repeat starts again
        {swf::FillType::Linear, 1, 198, 50, red},     // reflect comes back
        {swf::FillType::Radial, 0, 50, 50, red},      // centre
        {swf::FillType::Radial, 0, 50, 99, blue},     // rim
        {swf::FillType::Focal, 0, 75, 50, red},       // the focal point has the first colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << "/" << c.spread << " at " << c.x);
        ShapeBuilder s(4);
        swf::Matrix m;
        m.a = m.d = 50.0f * px / 16384.0f;
        m.tx = m.ty = 50 * px;
        int f = s.GradientFill(c.type, m, {{0, red}, {255, blue}}, c.spread, 0.5f);
        s.Rectangle(0, 0, 200 * px, 100 * px, f);
        raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 200, 100), 200, 100);
        std::uint32_t p = fr.At(c.x, c.y);
        EXPECT_NEAR(R(p), c.want.r, 8);
        EXPECT_NEAR(B(p), c.want.b, 8);
    }
    // and the middle of a linear gradient is the mix
    ShapeBuilder s(4);
    swf::Matrix m;
    m.a = m.d = 50.0f * px / 16384.0f;
    m.tx = m.ty = 50 * px;
    s.Rectangle(0, 0, 100 * px, 100 * px, s.GradientFill(swf::FillType::Linear, m, {{0, red}, {255, blue}}));
    raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 100, 100), 100, 100);
    EXPECT_NEAR(R(fr.At(50, 50)), 127, 4);
    EXPECT_NEAR(B(fr.At(50, 50)), 127, 4);
    // and every pixel of a row is the mix at its centre, for rows of any length
    for (int w : {37, 38, 39, 40}) {
        ShapeBuilder sw(4);
        swf::Matrix mw;
        mw.a = mw.d = 0.5f * static_cast<float>(w * px) / 16384.0f;
        mw.tx = mw.ty = static_cast<float>(w * px / 2);
        sw.Rectangle(0, 0, w * px, w * px, sw.GradientFill(swf::FillType::Linear, mw, {{0, red}, {255, blue}}));
        raster::Frame fw = fixtures::RenderFirst(fixtures::OneShape(sw, w, w), w, w);
        for (int x = 0; x < w; ++x) {
            const float want = 255.0f * (1.0f - (static_cast<float>(x) + 0.5f) / static_cast<float>(w));
            EXPECT_NEAR(R(fw.At(x, w / 2)), want, 2) << w << " px wide, at " << x;
        }
    }
}

TEST(Raster, BitmapFillsClippedAndRepeating) {
    // 2 x 2 bitmap shown 10 px per bitmap pixel
    std::vector<swf::Rgba> pix = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}};
    for (swf::FillType t : {swf::FillType::ClippedBitmapHard, swf::FillType::RepeatBitmapHard, swf::FillType::RepeatBitmap}) {
        SCOPED_TRACE(static_cast<int>(t));
        ShapeBuilder s(3);
        swf::Matrix m;
        m.a = m.d = 10.0f * px;
        int f = s.BitmapFill(9, m, t);
        s.Rectangle(0, 0, 40 * px, 20 * px, f);
        Bytes movie = fixtures::OneShape(ShapeBuilder(3), 40, 20, [&](swfgen::MovieWriter& mw) {
            mw.Tag(swf::tag::DefineBitsLossless2, swfgen::LosslessBody(9, 2, 2, pix));
            mw.Shape(2, s);
            swfgen::Place p;
            p.depth = 2;
            p.character = 2;
            mw.Place(p);
        });
        raster::Frame fr = fixtures::RenderFirst(movie, 40, 20);
        // smoothing mixes in a little of the neighbouring texels
        const int tol = t == swf::FillType::RepeatBitmap ? 32 : 0;
        auto near = [&](int x, int y, std::uint32_t want) {
            std::uint32_t got = fr.At(x, y);
            EXPECT_NEAR(R(got), R(want), tol) << x << "," << y;
            EXPECT_NEAR(G(got), G(want), tol) << x << "," << y;
            EXPECT_NEAR(B(got), B(want), tol) << x << "," << y;
        };
        near(5, 5, 0xFFFF0000u);
        near(15, 5, 0xFF00FF00u);
        near(5, 15, 0xFF0000FFu);
        near(15, 15, 0xFF000000u);
        // beyond the bitmap: clipped repeats the edge pixels, repeating tiles again
        bool repeat = t != swf::FillType::ClippedBitmapHard;
        near(25, 5, repeat ? 0xFFFF0000u : 0xFF00FF00u);
        near(35, 15, 0xFF000000u);
    }
}

TEST(Raster, StrokesHaveTheirWidthAndAtLeastOnePixel) {
    struct Case {
        std::uint16_t width;  // twips
        int rows;             // rows covered (fully or partly)
    };
    for (Case c : {Case{0, 1}, Case{10, 1}, Case{200, 10}}) {
        SCOPED_TRACE(c.width);
        ShapeBuilder s(3);
        int l = s.LineStyle(c.width, {0, 0, 0, 255});
        s.Styles(0, 0, l);
        s.MoveTo(10 * px, 20 * px + 10);  // through the middle of row 20
        s.LineTo(30 * px, 20 * px + 10);
        raster::Frame fr = fixtures::RenderFirst(fixtures::OneShape(s, 40, 40), 40, 40);
        int rows = 0;
        for (int y = 0; y < 40; ++y)
            if (G(fr.At(20, y)) < 250) ++rows;
        EXPECT_NEAR(rows, c.rows, 1);
        EXPECT_LT(G(fr.At(20, 20)), 5);  // the middle row is black
        EXPECT_EQ(G(fr.At(3, 20)), 255);  // beyond the round cap
    }
}

TEST(Raster, ColourTransformsAndAlpha) {
    ShapeBuilder s(3);
    s.Rectangle(0, 0, 10 * px, 10 * px, s.SolidFill({0, 0, 255, 255}));
    swf::ColorTransform half;
    half.mult[3] = 128;  // alpha x 0.5
    half.add[0] = 255;   // red fully on
    Bytes movie = fixtures::OneShape(ShapeBuilder(3), 10, 10, [&](swfgen::MovieWriter& m) {
        m.Shape(2, s);
        swfgen::Place p;
        p.depth = 2;
        p.character = 2;
        p.cxform = half;
        m.Place(p);
    });
    raster::Frame fr = fixtures::RenderFirst(movie, 10, 10);
    std::uint32_t p = fr.At(5, 5);
    // (255, 0, 255) at half alpha over white
    EXPECT_NEAR(R(p), 255, 1);
    EXPECT_NEAR(G(p), 127, 2);
    EXPECT_NEAR(B(p), 255, 1);
}

// Character 2 at depth 5 as the mask of depth 6, where character 3 lies.
void PlaceMasked(swfgen::MovieWriter& m) {
    swfgen::Place mask;
    mask.depth = 5;
    mask.character = 2;
    mask.clipDepth = 6;
    m.Place(mask);
    swfgen::Place masked;
    masked.depth = 6;
    masked.character = 3;
    m.Place(masked);
}

TEST(Raster, OneGradientUnderSeveralColourTransformsInAFrame) {
    // the same gradient placed four times, the middle two turned one colour each: each keeps
    // its own colours
    const swf::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    ShapeBuilder s(4);
    swf::Matrix m;
    m.a = m.d = 20.0f * px / 16384.0f;
    m.tx = m.ty = 20 * px;
    s.Rectangle(0, 0, 40 * px, 40 * px, s.GradientFill(swf::FillType::Linear, m, {{0, red}, {255, blue}}));
    const std::uint32_t flat[] = {0, 0xFF00FF00u, 0xFFFF00FFu, 0};  // 0: not transformed
    Bytes movie = fixtures::OneShape(ShapeBuilder(3), 160, 40, [&](swfgen::MovieWriter& mw) {
        mw.Shape(2, s);
        for (int i = 0; i < 4; ++i) {
            swfgen::Place p;
            p.depth = static_cast<std::uint16_t>(2 + i);
            p.character = 2;
            swf::Matrix at;
            at.tx = static_cast<float>(40 * i * px);
            p.matrix = at;
            if (flat[i]) {
                swf::ColorTransform cx;
                for (int k = 0; k < 3; ++k) {
                    cx.mult[k] = 0;
                    cx.add[k] = static_cast<std::int16_t>((flat[i] >> (16 - 8 * k)) & 0xFF);
                }
                p.cxform = cx;
            }
            mw.Place(p);
        }
    });
    raster::Frame fr = fixtures::RenderFirst(movie, 160, 40);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t left = fr.At(40 * i + 2, 20), right = fr.At(40 * i + 37, 20);
        if (flat[i]) {
            EXPECT_EQ(left, flat[i]) << i;
            EXPECT_EQ(right, flat[i]) << i;
        } else {
            EXPECT_GT(R(left), 200) << i;
            EXPECT_GT(B(right), 200) << i;
            EXPECT_EQ(G(left), 0) << i;
        }
    }
}

TEST(Raster, ClipDepthMasksOnlyTheDepthsItCovers) {
    ShapeBuilder mask(3), big(3), over(3);
    mask.Rectangle(0, 0, 10 * px, 10 * px, mask.SolidFill({0, 0, 0, 255}));
    big.Rectangle(0, 0, 40 * px, 40 * px, big.SolidFill({0, 0, 255, 255}));
    over.Rectangle(30 * px, 30 * px, 40 * px, 40 * px, over.SolidFill({0, 255, 0, 255}));
    Bytes movie = fixtures::OneShape(ShapeBuilder(3), 40, 40, [&](swfgen::MovieWriter& m) {
        m.Shape(2, mask);
        m.Shape(3, big);
        m.Shape(4, over);
        PlaceMasked(m);
        swfgen::Place r;
        r.depth = 7;
        r.character = 4;
        m.Place(r);
    });
    raster::Frame fr = fixtures::RenderFirst(movie, 40, 40);
    EXPECT_EQ(Count(fr, 0, 0, 255, 0), 100);  // the big square shows only through the mask
    EXPECT_EQ(Count(fr, 0, 255, 0, 0), 100);  // depth 7 is not masked
    EXPECT_EQ(fr.At(20, 20), 0xFFFFFFFFu);    // the mask itself is not drawn
}

// Under a mask, each separate run of a row is drawn where it lies with its own coverage
// (the small part further down makes the shape start left of the row's first run).
TEST(Raster, MaskedShapeWithTwoRunsOnARow) {
    ShapeBuilder mask(3), parts(3);
    mask.Rectangle(0, 0, 60 * px, 40 * px, mask.SolidFill({0, 0, 0, 255}));
    const int fill = parts.SolidFill({0, 0, 255, 255});
    parts.Rectangle(5 * px, 0, 12 * px, 10 * px, fill);
    parts.Rectangle(30 * px, 0, 40 * px, 10 * px, fill);
    parts.Rectangle(0, 20 * px, 3 * px, 25 * px, fill);
    Bytes movie = fixtures::OneShape(ShapeBuilder(3), 60, 40, [&](swfgen::MovieWriter& m) {
        m.Shape(2, mask);
        m.Shape(3, parts);
        PlaceMasked(m);
    });
    raster::Frame fr = fixtures::RenderFirst(movie, 60, 40);
    EXPECT_EQ(Count(fr, 0, 0, 255, 0), 185);
    for (int x : {5, 11, 30, 39}) EXPECT_EQ(fr.At(x, 5), 0xFF0000FFu) << x;
    for (int x : {4, 12, 29, 40, 44}) EXPECT_EQ(fr.At(x, 5), 0xFFFFFFFFu) << x;
}

TEST(Raster, MorphShapesFollowThePlacedRatio) {
    // a square of 10 px growing to 30 px, red turning blue
    ShapeBuilder a(3), b(3);
    a.SolidFill({0, 0, 0, 255});
    b.SolidFill({0, 0, 0, 255});
    a.Rectangle(0, 0, 10 * px, 10 * px, 1);
    b.Rectangle(0, 0, 30 * px, 30 * px, 1);
    struct Case {
        std::uint16_t ratio;
        int side;
        int red, blue;
    };
    for (Case c : {Case{0, 10, 255, 0}, Case{32768, 20, 128, 127}, Case{65535, 30, 0, 255}}) {
        SCOPED_TRACE(c.ratio);
        Bytes movie = fixtures::OneShape(ShapeBuilder(3), 40, 40, [&](swfgen::MovieWriter& m) {
            m.Tag(swf::tag::DefineMorphShape, swfgen::MorphBody(2, {{{255, 0, 0, 255}, {0, 0, 255, 255}}}, a, b));
            swfgen::Place p;
            p.depth = 2;
            p.character = 2;
            p.ratio = c.ratio;
            m.Place(p);
        });
        raster::Frame fr = fixtures::RenderFirst(movie, 40, 40);
        EXPECT_EQ(Count(fr, c.red, 0, c.blue, 2), c.side * c.side);
    }
}

TEST(Raster, StaticTextDrawsGlyphOutlines) {
    // a font whose glyph 0 is a square of the em box, text 10 px high, two glyphs 15 px apart
    ShapeBuilder glyph(1);
    glyph.SolidFill({0, 0, 0, 255});  // gives the records one fill bit
    glyph.Rectangle(0, -1024, 1024, 0, 1);
    Bytes movie = fixtures::OneShape(ShapeBuilder(1), 40, 20, [&](swfgen::MovieWriter& m) {
        swfgen::BitWriter font;
        font.u16(2);
        font.u16(2);  // offset table: one glyph
        Bytes g = glyph.Records(true);
        font.bytes(g);
        m.Tag(swf::tag::DefineFont, font.data());
        swfgen::BitWriter text;
        text.u16(3);
        text.rect({0, 800, 0, 400});
        text.matrix(swf::Matrix{});
        text.u8(1);  // glyph bits
        text.u8(10);  // advance bits
        text.u8(0x8F);  // font, colour, x and y
        text.u16(2);
        text.rgb({0, 128, 0, 255});
        text.s16(2 * px);
        text.s16(15 * px);
        text.u16(10 * px);
        text.u8(2);
        text.ub(0, 1);
        text.sb(15 * px, 10);
        text.ub(0, 1);
        text.sb(15 * px, 10);
        text.align();
        text.u8(0);
        m.Tag(swf::tag::DefineText, text.data());
        swfgen::Place p;
        p.depth = 2;
        p.character = 3;
        m.Place(p);
    });
    raster::Frame fr = fixtures::RenderFirst(movie, 40, 20);
    EXPECT_EQ(Count(fr, 0, 128, 0, 2), 2 * 100);
    EXPECT_EQ(G(fr.At(3, 10)), 128);
    EXPECT_EQ(G(fr.At(18, 10)), 128);
    EXPECT_EQ(fr.At(14, 10), 0xFFFFFFFFu);
}

// Stage 200 x 100 px filled red; where it lands in windows of other sizes.
TEST(Raster, ScaleModesPlaceTheStageCentred) {
    struct Case {
        const char* mode;
        int w, h;
        int x0, y0, x1, y1;  // red box, exclusive end
    };
    const Case cases[] = {
        {"ShowAll", 400, 400, 0, 100, 400, 300},
        {"showall", 100, 300, 0, 125, 100, 175},
        {"", 400, 400, 0, 100, 400, 300},  // default
        {"NoBorder", 400, 400, 0, 0, 400, 400},
        {"noBORDER", 100, 30, 0, 0, 100, 30},
        {"ExactFit", 50, 300, 0, 0, 50, 300},
        {"NoScale", 400, 400, 100, 150, 300, 250},
        {"noscale", 100, 50, 0, 0, 100, 50},
    };
    ShapeBuilder s(1);
    s.Rectangle(0, 0, 200 * px, 100 * px, s.SolidFill({255, 0, 0, 255}));
      Bytes movie = fixtures::OneShape(s, 200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.w << "x" << c.h);
        raster::Frame fr = fixtures::RenderFirst(movie, c.w, c.h, c.mode);
        int x0 = c.w, y0 = c.h, x1 = 0, y1 = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (fr.At(x, y) == 0xFFFF0000u) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(y1, c.y1);
    }
    EXPECT_EQ(raster::ParseScaleMode("EXACTFIT"), raster::ScaleMode::ExactFit);
    EXPECT_EQ(raster::ParseScaleMode("bogus"), raster::ScaleMode::ShowAll);
}

TEST(Raster, PaintToDrawsIntoTheCallersBufferAtAnOffset) {
    ShapeBuilder s(1);
    s.Rectangle(0, 0, 10 * px, 10 * px, s.SolidFill({255, 0, 0, 255}));
    player::Player p;
    ASSERT_TRUE(p.LoadBytes(fixtures::OneShape(s, 10, 10)));
    p.SetScale("ExactFit");
    struct Case {
        int x, y;
        int painted;  // pixels of the 20 x 20 target that change
    };
    for (Case c : {Case{5, 5, 100}, Case{-5, 0, 50}, Case{15, 15, 25}, Case{30, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        std::vector<std::uint32_t> buf(20 * 20, 0x12345678u);
        raster::Surface target{reinterpret_cast<std::uint8_t*>(buf.data()), 20, 20, 20 * 4};
        p.PaintTo(target, c.x, c.y, 10, 10);
        int red = 0, untouched = 0;
        for (std::uint32_t v : buf) {
            red += v == 0xFFFF0000u;
            untouched += v == 0x12345678u;
        }
        EXPECT_EQ(red, c.painted);
        EXPECT_EQ(untouched, 400 - c.painted);
        if (c.painted == 100) {
            EXPECT_EQ(buf[5 * 20 + 5], 0xFFFF0000u);
        }
    }
}

}  // namespace
