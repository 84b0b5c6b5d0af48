/*
 * Checks that the SWF reader turns generated movie bytes into a movie with the same header,
 * timeline, dictionary, shapes, display operations and bitmaps, whether the bytes arrive
 * compressed, uncompressed, in memory or from a file. Inputs are built with the swfgen writers and
 * the fixtures helpers, passed to swf::Parse or swf::ParseFile, and the resulting ParseResult is
 * checked for its movie, error and warnings. The second half damages a small sample movie in many
 * ways: bad headers, wrong lengths, cut zlib streams, oversized counts, zip bombs, cyclic sprites,
 * and every truncation plus seeded random mutations. It requires each damaged input to end in an
 * error or a partial movie, and it still loads, ticks and renders each one through player::Player.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using fixtures::Bytes;

// Returns nullptr both when no character has this id and when the character is not a Shape,
// because get_if on the variant pointer yields null for any other alternative.
const swf::Shape* ShapeOf(const swf::Movie& m, std::uint16_t id) {
    auto it = m.dictionary.find(id);
    return it == m.dictionary.end() ? nullptr : std::get_if<swf::Shape>(it->second.get());
}

TEST(SwfReader, ReadsHeaderFramesAndDictionaryAlikeCompressedOrNot) {
    swfgen::ShapeBuilder s(3);
    int f = s.SolidFill({10, 20, 30, 128});
    int l = s.LineStyle(40, {1, 2, 3, 255});
    s.Rectangle(0, 0, 400, 200, f, l);
    // The same assertions run on the plain and the zlib-compressed encoding, so both must decode
    // to identical content.
    for (bool compressed : {false, true}) {
        Bytes data = fixtures::OneShape(s, 30, 20, {}, compressed);
        swf::ParseResult r = swf::Parse(data);
        ASSERT_TRUE(r.movie);
        EXPECT_FALSE(r.error) << r.error->message;
        const swf::Movie& m = *r.movie;
        EXPECT_EQ(m.header.compressed, compressed);
        EXPECT_EQ(m.header.version, 8);
        // The bounds are 20 times the 30 by 20 size passed to OneShape: 30 × 20 = 600 and 20 × 20
        // = 400.
        EXPECT_EQ(m.header.frameSize, (swf::Rect{0, 600, 0, 400}));
        EXPECT_FLOAT_EQ(m.header.frameRate, 12.0f);
        ASSERT_EQ(m.root.frames.size(), 1u);
        ASSERT_TRUE(m.background);
        EXPECT_EQ(*m.background, (swf::Rgba{255, 255, 255, 255}));
        const swf::Shape* shape = ShapeOf(m, 1);
        ASSERT_TRUE(shape);
        const auto groups = shape->Groups();
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(groups[0].fills.size(), 1u);
        EXPECT_EQ(groups[0].fills[0].color, (swf::Rgba{10, 20, 30, 128}));
        EXPECT_EQ(groups[0].lines[0].width, 40);
        // one style change and four straight edges
        const auto records = shape->Records();
        ASSERT_EQ(records.size(), 5u);
        EXPECT_EQ(records[0].kind, swf::ShapeRecord::Kind::StyleChange);
        // Fill indices are 1-based, so the single solid fill returned by SolidFill is referenced
        // as 1.
        EXPECT_EQ(records[0].fill1, 1u);
        // The first edge runs across the 400-unit width of the rectangle, and the second runs down
        // its 200-unit height.
        EXPECT_EQ(records[1].dx, 400);
        EXPECT_EQ(records[2].dy, 200);
    }
}

TEST(SwfReader, StylesReadAgainFromTheBytesKeepEveryGroup) {
    // a second style set part way through the records: its fill must draw, not the first's
    swfgen::ShapeBuilder s(3);
    s.Rectangle(0, 0, 200, 400, s.SolidFill({255, 0, 0, 255}));
    // Starts a second style group. Fill indices in the records that follow refer to this group,
    // not the first.
    s.NewStyles();
    s.Rectangle(200, 0, 400, 400, s.SolidFill({0, 0, 255, 255}));
    const Bytes data = fixtures::OneShape(s, 20, 20);
    swf::ParseResult r = swf::Parse(data);
    ASSERT_TRUE(r.movie);
    const swf::Shape* shape = ShapeOf(*r.movie, 1);
    ASSERT_TRUE(shape);
    const auto groups = shape->Groups();
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[1].fills.size(), 1u);
    EXPECT_EQ(groups[1].fills[0].color, (swf::Rgba{0, 0, 255, 255}));
    raster::Frame f = fixtures::RenderFirst(data, 20, 20);
    // Each rectangle covers 200 of the 400 units across a 20-pixel stage, so each colour fills 10
    // columns by 20 rows. If the reader used the first group's fills, red would cover all 400
    // pixels.
    EXPECT_EQ(fixtures::Count(f, 255, 0, 0), 10 * 20);
    EXPECT_EQ(fixtures::Count(f, 0, 0, 255), 10 * 20);
}

TEST(SwfReader, ControlTagsKeepTheirFieldsAndActionBytes) {
    Bytes data = fixtures::TimelineMovie();
    swf::ParseResult r = swf::Parse(data);
    ASSERT_TRUE(r.movie);
    const auto& frames = r.movie->root.frames;
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].label, "start");
    EXPECT_EQ(frames[3].label, "end");
    ASSERT_EQ(frames[1].actions.size(), 1u);
    EXPECT_EQ(frames[1].actions[0], (swf::Bytes{0x07, 0x00}));
    // In frame 1 the first operation moves an existing depth, so it has a new matrix but no
    // character id.
    const swf::DisplayOp& mv = r.movie->root.Ops(1).at(0);
    EXPECT_TRUE(mv.move);
    EXPECT_FALSE(mv.characterId);
    ASSERT_TRUE(mv.matrix);
    EXPECT_FLOAT_EQ(mv.matrix->tx, 200);
    // The second operation of frame 2 places sprite 3 at depth 2 under the instance name "spr".
    const swf::DisplayOp& placed = r.movie->root.Ops(2).at(1);
    EXPECT_EQ(placed.depth, 2);
    EXPECT_EQ(placed.characterId, 3);
    EXPECT_EQ(placed.name, "spr");
    EXPECT_EQ(r.movie->root.Ops(3).at(0).kind, swf::DisplayOp::Kind::Remove);
    auto sprite = r.movie->dictionary.at(3);
    ASSERT_TRUE(std::holds_alternative<swf::Sprite>(*sprite));
    EXPECT_EQ(std::get<swf::Sprite>(*sprite).timeline.frames.size(), 3u);
}

TEST(SwfReader, PlaceObjectRecordsRoundTrip) {
    swfgen::ShapeBuilder s(1);
    s.Rectangle(0, 0, 20, 20, s.SolidFill({0, 0, 0, 255}));
    swfgen::Place p;
    p.depth = 7;
    p.character = 1;
    p.matrix = swfgen::ScaleRotate(1.5f, -0.25f, 0.5f, -1234, 5678);
    swf::ColorTransform cx;
    cx.mult[3] = 128;
    cx.add[0] = -20;
    p.cxform = cx;
    p.ratio = 40000;
    p.clipDepth = 9;
    Bytes data = fixtures::OneShape(s, 10, 10, [&](swfgen::MovieWriter& m) {
        m.Place(p);
        m.Tag(200, {1, 2, 3, 4, 5});  // unknown tag: skipped
    });
    swf::ParseResult r = swf::Parse(data);
    ASSERT_TRUE(r.movie);
    // The shape's own placement comes first and p second. The unknown tag 200 adds no operation
    // and no error.
    ASSERT_EQ(r.movie->root.Ops(0).size(), 2u);
    const swf::DisplayOp& op = r.movie->root.Ops(0)[1];
    EXPECT_EQ(op.depth, 7);
    ASSERT_TRUE(op.matrix);
    // The scale and rotate terms are stored as fixed-point values, so they are compared within
    // 1e-4. The translation is an integer and must come back exactly.
    EXPECT_NEAR(op.matrix->a, p.matrix->a, 1e-4);
    EXPECT_NEAR(op.matrix->b, p.matrix->b, 1e-4);
    EXPECT_NEAR(op.matrix->c, p.matrix->c, 1e-4);
    EXPECT_NEAR(op.matrix->d, p.matrix->d, 1e-4);
    EXPECT_EQ(op.matrix->tx, -1234);
    EXPECT_EQ(op.matrix->ty, 5678);
    ASSERT_TRUE(op.cxform);
    EXPECT_EQ(op.cxform->mult[3], 128);
    // The red multiplier was never set, yet it reads back as 256, the value it holds when
    // untouched.
    EXPECT_EQ(op.cxform->mult[0], 256);
    EXPECT_EQ(op.cxform->add[0], -20);
    // 40000 does not fit a signed 16-bit value, so this catches a ratio read as signed.
    EXPECT_EQ(op.ratio, 40000);
    EXPECT_EQ(op.clipDepth, 9);
}

TEST(SwfReader, DisplayTagsReadBackInOrderWithTheirOwnClipActions) {
    // frame 0: the shape at depth 1, a place with clip actions, a cut place (dropped), a
    // remove; frame 1: a move. Read from a moved-in buffer: the movie keeps its own bytes.
    swfgen::ShapeBuilder s(1);
    s.Rectangle(0, 0, 20, 20, s.SolidFill({0, 0, 0, 255}));
    swfgen::Place withActions;
    withActions.depth = 2;
    withActions.character = 1;
    withActions.name = "acting";
    Bytes data = fixtures::OneShape(s, 10, 10, [&](swfgen::MovieWriter& m) {
        Bytes body = swfgen::PlaceObject2Body(withActions);
        // Sets the high bit of the flags byte, so the reader expects a clip-action list after the
        // place fields.
        body[0] |= 0x80;
        swfgen::BitWriter w;
        // The list is a reserved 16-bit word, then the 32-bit union of all events, then one record
        // (its events, an action size of 2, the two action bytes), then a zero end marker.
        w.u16(0);
        w.u32(0x11);
        w.u32(0x11);  // one record for both events
        w.u32(2);
        w.bytes({0x07, 0x00});
        w.u32(0);
        body.insert(body.end(), w.data().begin(), w.data().end());
        m.Tag(swf::tag::PlaceObject2, body);
        m.Tag(swf::tag::PlaceObject2, {0x06, 0x03});  // depth and matrix promised, one byte given
        m.Remove(1);
        m.ShowFrame();
        swfgen::Place mv;
        mv.depth = 2;
        mv.move = true;
        mv.matrix = swfgen::Translate(100, 0);
        m.Place(mv);
    });
    // The temporary copy is destroyed once Parse returns. Any operation or action bytes that still
    // pointed into it would fail the checks below.
    swf::ParseResult r = swf::Parse(Bytes(data));
    ASSERT_TRUE(r.movie);
    const swf::Timeline& root = r.movie->root;
    const swf::OpRange first = root.Ops(0);
    // Three operations, not four: the place tag that ends early is dropped with a warning rather
    // than failing the parse.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_FALSE(first[0].clipActions);
    // Copied by value, so the checks below also show that a DisplayOp keeps its name and clip
    // actions when copied.
    const swf::DisplayOp acting = first[1];
    EXPECT_EQ(acting.name, "acting");
    ASSERT_TRUE(acting.clipActions);
    ASSERT_EQ(acting.clipActions->size(), 1u);
    EXPECT_EQ(acting.clipActions->at(0).events, 0x11u);
    EXPECT_EQ(acting.clipActions->at(0).actions, (swf::Bytes{0x07, 0x00}));
    EXPECT_EQ(first[2].kind, swf::DisplayOp::Kind::Remove);
    EXPECT_EQ(first[2].depth, 1);
    EXPECT_FALSE(first[2].clipActions);
    int seen = 0;
    for (const swf::DisplayOp& op : root.Ops(1)) {
        EXPECT_TRUE(op.move);
        EXPECT_EQ(op.depth, 2);
        ASSERT_TRUE(op.matrix);
        EXPECT_EQ(op.matrix->tx, 100);
        EXPECT_FALSE(op.clipActions);
        ++seen;
    }
    EXPECT_EQ(seen, 1);
    // The movie has two frames, so asking for frame 2 gives an empty range instead of throwing.
    // Indexing past the end of a range with at does throw.
    EXPECT_TRUE(root.Ops(2).empty());
    EXPECT_THROW(first.at(3), std::out_of_range);
    bool warned = false;
    for (const auto& w : r.warnings) warned |= w.tag == swf::tag::PlaceObject2;
    EXPECT_TRUE(warned);
}

TEST(SwfReader, DecodesLosslessAndJpegBitmaps) {
    std::vector<swf::Rgba> px = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {10, 20, 30, 255}};
    Bytes jpeg = fixtures::Jpeg(8, 4, {200, 100, 50, 255});
    Bytes data = fixtures::OneShape(swfgen::ShapeBuilder(1), 10, 10, [&](swfgen::MovieWriter& m) {
        m.Tag(swf::tag::DefineBitsLossless2, swfgen::LosslessBody(5, 2, 2, px));
        swfgen::BitWriter j2;
        j2.u16(6);
        // older tools put a stray end/start marker pair first
        j2.bytes({0xFF, 0xD9, 0xFF, 0xD8});
        j2.bytes(jpeg);
        m.Tag(swf::tag::DefineBitsJPEG2, j2.data());
        swfgen::BitWriter j3;
        j3.u16(7);
        j3.u32(static_cast<std::uint32_t>(jpeg.size()));
        j3.bytes(jpeg);
        // The alpha plane is 32 bytes, one per pixel of the 8 by 4 JPEG.
        j3.bytes(swfgen::Deflate(Bytes(32, 51)));  // alpha 0.2 everywhere
        m.Tag(swf::tag::DefineBitsJPEG3, j3.data());
    });
    swf::ParseResult r = swf::Parse(data);
    ASSERT_TRUE(r.movie);
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0].message;
    const auto& lossless = std::get<swf::Bitmap>(*r.movie->dictionary.at(5));
    ASSERT_EQ(lossless.pixels.size(), 4u);
    EXPECT_EQ(lossless.pixels[0], 0xFFFF0000u);
    // The pixels are stored as premultiplied ARGB. Green 255 at alpha 128 becomes 255 × 128 / 255
    // = 128, so the value is 0x80 in both the alpha and green bytes.
    EXPECT_EQ(lossless.pixels[1], 0x80008000u);  // premultiplied
    EXPECT_EQ(lossless.pixels[2], 0x00000000u);
    const auto& j = std::get<swf::Bitmap>(*r.movie->dictionary.at(6));
    ASSERT_EQ(j.width, 8u);
    ASSERT_EQ(j.height, 4u);
    // Pixel 5 lies in row 0, column 5. The tolerance of 6 covers JPEG's lossy colour.
    EXPECT_NEAR(fixtures::R(j.pixels[5]), 200, 6);
    EXPECT_NEAR(fixtures::G(j.pixels[5]), 100, 6);
    EXPECT_EQ(j.pixels[5] >> 24, 255u);
    const auto& j3 = std::get<swf::Bitmap>(*r.movie->dictionary.at(7));
    EXPECT_EQ(j3.pixels[5] >> 24, 51u);
    // The colour is premultiplied by the separate alpha: 200 × 51 / 255 = 40.
    EXPECT_NEAR(fixtures::R(j3.pixels[5]), 200 * 51 / 255, 3);
}

// ---- malformed input: every case ends in an error or a partial movie ----

Bytes WithLength(Bytes d, std::uint32_t len) {
    // Writes len little-endian into header bytes 4 to 7, so d must hold at least 8 bytes. For
    // example, 1000 becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<std::uint8_t>(len >> (8 * i));
    return d;
}

// Turns an uncompressed movie into a compressed one. It keeps the version byte, deflates
// everything after the 8-byte header, and writes a length that can differ from the real one.
Bytes Compress(const Bytes& fws, std::uint32_t claimedLength) {
    Bytes body(fws.begin() + 8, fws.end());
    Bytes out = WithLength(Bytes{'C', 'W', 'S', fws[3], 0, 0, 0, 0}, claimedLength);
    Bytes z = swfgen::Deflate(body);
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

Bytes Sample() {
    swfgen::ShapeBuilder s(3);
    s.Circle(500, 500, 400, s.SolidFill({255, 0, 0, 255}));
    return fixtures::OneShape(s, 50, 50);
}

struct BadCase {
    const char* name;
    std::function<Bytes()> make;
    // When true, the parse must still return the part of the movie read before the fault, and the
    // player must accept it.
    bool movie;  // a (partial) movie is expected
    swf::ErrorCode code;
};

TEST(SwfReader, MalformedInputsEndInAnErrorOrAPartialMovie) {
    const Bytes good = Sample();
    const BadCase cases[] = {
        {"empty", [] { return Bytes{}; }, false, swf::ErrorCode::Truncated},
        {"bad signature", [&] { Bytes d = good; d[0] = 'X'; return d; }, false, swf::ErrorCode::BadSignature},
        {"lzma", [&] { Bytes d = good; d[0] = 'Z'; return d; }, false, swf::ErrorCode::Unsupported},
        {"header only", [&] { return Bytes(good.begin(), good.begin() + 8); }, false, swf::ErrorCode::Truncated},
        {"length beyond the file", [&] { return WithLength(good, static_cast<std::uint32_t>(good.size() + 5000)); }, true,
         swf::ErrorCode::Truncated},
        {"length above the cap", [&] { return WithLength(good, 0xFFFFFFF0u); }, false, swf::ErrorCode::TooLarge},
        {"tag past the end",
         [&] {
             Bytes d(good.begin(), good.end() - 2);  // no End tag
             const int code = swf::tag::DefineShape;
             // Builds a long-form tag header: the tag code sits above the low 6 bits, and 0x3F
             // there says a 32-bit length follows. That length, 0x7FFFFFFF, is far more than the
             // two bytes that follow, and the file length is then set to match the data so only
             // the tag is at fault.
             Bytes tag = {static_cast<std::uint8_t>(((code << 6) | 0x3F) & 0xFF), static_cast<std::uint8_t>(code >> 2),
                          0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
             d.insert(d.end(), tag.begin(), tag.end());
             return WithLength(d, static_cast<std::uint32_t>(d.size()));
         },
         true, swf::ErrorCode::Truncated},
        {"broken zlib", [&] { Bytes d = Compress(good, static_cast<std::uint32_t>(good.size())); d.resize(12); d[10] ^= 0x55; return d; },
         false, swf::ErrorCode::Compression},
        {"compressed, header only", [&] { Bytes d = Compress(good, static_cast<std::uint32_t>(good.size())); d.resize(8); return d; },
         false, swf::ErrorCode::Compression},
        {"compressed, cut inside the stream",
         [&] { Bytes d = Compress(good, static_cast<std::uint32_t>(good.size())); d.resize(d.size() - 6); return d; }, true,
         swf::ErrorCode::Truncated},
    };
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "reader_test_malformed.swf";
    // Each case is checked three ways: Parse on the bytes, ParseFile on the same bytes written to
    // disk, and a Player that must still tick and render after a failed or partial load.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes d = c.make();
        swf::ParseResult r = swf::Parse(d);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, c.code) << r.error->message;
        EXPECT_EQ(static_cast<bool>(r.movie), c.movie);
        // the same from a file, which is inflated as it is read
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
        }
        swf::ParseResult fr = swf::ParseFile(file);
        ASSERT_TRUE(fr.error);
        EXPECT_EQ(fr.error->code, c.code) << fr.error->message;
        ASSERT_EQ(static_cast<bool>(fr.movie), c.movie);
        if (c.movie) {
            EXPECT_EQ(fr.movie->root.frames.size(), r.movie->root.frames.size());
        }
        player::Player p;
        EXPECT_EQ(p.LoadBytes(d), c.movie);
        p.Tick(1000);
        raster::Frame f = p.Render(16, 16);
        // The Player renders a full 16 by 16 frame, 256 pixels, even when nothing was loaded.
        EXPECT_EQ(f.pixels.size(), 256u);
    }
}

TEST(SwfReader, FilesReadAsTheirBytesDoAndAMissingFileIsAnError) {
    const Bytes fws = Sample();
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "reader_test_file.swf";
    // The plain sample and a compressed copy of it, with the compressed copy's header carrying the
    // uncompressed length.
    for (const Bytes& d : {fws, Compress(fws, static_cast<std::uint32_t>(fws.size()))}) {
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
        }
        swf::ParseResult fromFile = swf::ParseFile(file), fromBytes = swf::Parse(d);
        ASSERT_TRUE(fromFile.movie);
        EXPECT_FALSE(fromFile.error) << fromFile.error->message;
        EXPECT_EQ(fromFile.movie->header.compressed, d[0] == 'C');
        EXPECT_EQ(fromFile.movie->root.frames.size(), fromBytes.movie->root.frames.size());
        const swf::Shape* a = ShapeOf(*fromFile.movie, 1);
        const swf::Shape* b = ShapeOf(*fromBytes.movie, 1);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Records().size(), b->Records().size());
    }
    // The file is removed first, so the last ParseFile call must report that the file cannot be
    // opened instead of returning a movie.
    std::filesystem::remove(file);
    swf::ParseResult missing = swf::ParseFile(file);
    EXPECT_FALSE(missing.movie);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->message, "file cannot be opened");
}

TEST(SwfReader, HugeCountsAndSizesAreRefusedWithTheTagCode) {
    swf::Limits tight;
    tight.maxCount = 100;
    swfgen::ShapeBuilder many(3);
    // 150 fills against a limit of 100, so the shape definition exceeds maxCount and is dropped.
    for (int i = 0; i < 150; ++i) many.SolidFill({1, 2, 3, 255});
    many.Rectangle(0, 0, 100, 100, 1);
    Bytes data = fixtures::OneShape(many, 10, 10, [](swfgen::MovieWriter& m) {
        swfgen::BitWriter b;  // a 65535 x 65535 bitmap claims 16 GB
        b.u16(9);
        // Character id 9 in the 8-bit format 5, with 65535 by 65535 pixels. The size must be
        // refused before any allocation of about 17 billion bytes is attempted.
        b.u8(5);
        b.u16(65535);
        b.u16(65535);
        b.bytes(swfgen::Deflate(Bytes(100, 0)));
        m.Tag(swf::tag::DefineBitsLossless2, b.data());
    });
    swf::ParseResult r = swf::Parse(data, tight);
    ASSERT_TRUE(r.movie);
    EXPECT_FALSE(r.error);
    // Each refused definition becomes a warning that carries its tag code, not an error, so
    // parsing continues and the dictionary ends up empty.
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0].code, swf::ErrorCode::TooLarge);
    EXPECT_EQ(r.warnings[0].tag, swf::tag::DefineShape3);
    EXPECT_EQ(r.warnings[1].code, swf::ErrorCode::TooLarge);
    EXPECT_EQ(r.warnings[1].tag, swf::tag::DefineBitsLossless2);
    EXPECT_TRUE(r.movie->dictionary.empty());
    EXPECT_EQ(r.movie->root.frames.size(), 1u);  // the frame is still there
}

TEST(SwfReader, ZlibBombIsCutAtTheDeclaredLength) {
    // 64 MB of zeros that claim to be a 1000-byte movie: reading stops at 1000 bytes
    Bytes fws = Sample();
    // Leaves out the 8-byte header and the final End tag, then pads with zeros to 64 MiB. The real
    // tags fit within the claimed 1000 bytes, so the shape is still defined.
    Bytes body(fws.begin() + 8, fws.end() - 2);
    body.resize(64u << 20, 0);
    Bytes d = WithLength(Bytes{'C', 'W', 'S', 8, 0, 0, 0, 0}, 1000);
    Bytes z = swfgen::Deflate(body);
    d.insert(d.end(), z.begin(), z.end());
    auto t0 = std::chrono::steady_clock::now();
    swf::ParseResult r = swf::Parse(d);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(r.movie);
    EXPECT_EQ(r.movie->dictionary.size(), 1u);
    // Reaching this in under two seconds shows that inflation stopped near the declared length
    // instead of expanding the whole stream.
    EXPECT_LT(ms, 2000);
}

TEST(SwfReader, CyclicSpritesPlayWithoutEndlessNesting) {
    // sprite 2 places sprite 3, which places sprite 2 again, and sprite 4 places itself
    Bytes data = fixtures::OneShape(swfgen::ShapeBuilder(1), 10, 10, [](swfgen::MovieWriter& m) {
        for (std::uint16_t id : {std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{4}}) {
            swfgen::SpriteWriter s;
            swfgen::Place p;
            // Sprite 2 places sprite 3, sprite 3 places sprite 2, and sprite 4 places itself. Each
            // sprite shows two frames.
            p.character = static_cast<std::uint16_t>(id == 2 ? 3 : id == 3 ? 2 : 4);
            s.Place(p);
            s.ShowFrame();
            s.ShowFrame();
            m.Tag(swf::tag::DefineSprite, s.Body(id));
        }
        // forward references are only resolved when the movie plays
        swfgen::Place p;
        p.depth = 2;
        p.character = 2;
        m.Place(p);
        p.depth = 3;
        p.character = 4;
        m.Place(p);
    });
    player::Player pl;
    ASSERT_TRUE(pl.LoadBytes(data));
    for (int i = 0; i < 10; ++i) pl.Tick(100);
    pl.Render(8, 8);
    const player::Clip* c = pl.Root()->DisplayList().at(2).clip.get();
    int depth = 0;
    // Follows the first child at each level starting from depth 2. A cycle that kept nesting would
    // make this chain grow past two levels.
    while (c && !c->DisplayList().empty()) {
        c = c->DisplayList().begin()->second.clip.get();
        ++depth;
    }
    EXPECT_LE(depth, 2);
    // The self-placing sprite 4 keeps its display entry, but that entry holds no clip.
    EXPECT_FALSE(pl.Root()->DisplayList().at(3).clip->DisplayList().begin()->second.clip);
}

// Every prefix, and random mutations, of a real movie: never a crash, hang or runaway.
void Exercise(const Bytes& d) {
    // The parse result is not inspected. Each input only has to pass through the reader and, when
    // the player accepts it, through ticking, seeking and rendering.
    swf::ParseResult r = swf::Parse(d);
    player::Player p;
    if (p.LoadBytes(d)) {
        p.Tick(300);
        p.GotoFrame(0);
        p.Render(32, 24);
    }
}

TEST(SwfReader, EveryTruncationAndRandomMutationIsSurvived) {
    Bytes fws = swfgen::SampleMovie(false);
    ASSERT_TRUE(swf::Parse(fws).movie);
    Bytes small = Sample();
    // Every prefix of the small sample is tried, and every 97th prefix of the larger one to keep
    // the run short.
    for (std::size_t n = 0; n < small.size(); ++n) Exercise(Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(n)));
    for (std::size_t n = 0; n < fws.size(); n += 97) Exercise(Bytes(fws.begin(), fws.begin() + static_cast<std::ptrdiff_t>(n)));

    // A fixed seed makes each mutation sequence repeatable, so a failure can be reproduced.
    std::mt19937 rng(12345);
    for (int iter = 0; iter < 600; ++iter) {
        // Two of every three iterations mutate the small sample and the third mutates the larger
        // movie.
        Bytes d = iter % 3 ? small : fws;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) {
            // Positions start at byte 8, so the signature, version and length stay intact and the
            // damage reaches the tag data.
            std::size_t at = 8 + rng() % (d.size() - 8);
            switch (rng() % 3) {
            case 0: d[at] = static_cast<std::uint8_t>(rng()); break;
            case 1: d[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
            default: d[at] = 0xFF; break;
            }
        }
        Exercise(d);
    }
}

}  // namespace
