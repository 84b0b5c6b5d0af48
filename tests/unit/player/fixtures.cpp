/*
 * Builds small test movies with the in-tree writer, renders a movie's first frame through a fresh
 * player, counts pixels by colour and encodes one-colour JPEGs. OneShape and TimelineMovie return
 * finished movie bytes, which RenderFirst or a test's own player then loads. Count reads channels
 * with the header's R, G and B helpers. Jpeg stands apart from the rest.
 */
#include "fixtures.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cstdlib>

namespace fixtures {

Bytes OneShape(const swfgen::ShapeBuilder& shape, int w, int h, const std::function<void(swfgen::MovieWriter&)>& more,
               bool compressed) {
    // Stage bounds are in twips, 20 per pixel: w 40 gives 800. The last argument is the frame
    // rate.
    swfgen::MovieWriter m(8, {0, w * 20, 0, h * 20}, 12);
    m.Background({255, 255, 255, 255});
    m.Shape(1, shape);
    swfgen::Place p;
    p.character = 1;
    p.matrix = swf::Matrix{};
    m.Place(p);
    // `more` runs before ShowFrame, so any tags it adds land in frame 0.
    if (more) more(m);
    m.ShowFrame();
    return m.Finish(compressed);
}

raster::Frame RenderFirst(const Bytes& movie, int w, int h, const char* scale) {
    player::Player p;
    p.LoadBytes(movie);
    p.SetScale(scale);
    return p.Render(w, h);
}

int Count(const raster::Frame& f, int r, int g, int b, int tol) {
    int n = 0;
    for (std::uint32_t px : f.pixels)
        if (std::abs(R(px) - r) <= tol && std::abs(G(px) - g) <= tol && std::abs(B(px) - b) <= tol) ++n;
    return n;
}

// Root: 4 frames. 0: shape 1 at depth 1 (x 0); 1: moved to x 10 px; 2: replaced by
// shape 2 (move with new character), sprite 3 placed at depth 2; 3: depth 1 removed.
// Sprite 3 has 3 frames of its own. Labels "start" (0) and "end" (3).
Bytes TimelineMovie() {
    swfgen::MovieWriter m(6, {0, 2000, 0, 2000}, 10);
    swfgen::ShapeBuilder a(1), b(1), c(1);
    a.Rectangle(0, 0, 200, 200, a.SolidFill({255, 0, 0, 255}));
    b.Rectangle(0, 0, 200, 200, b.SolidFill({0, 0, 255, 255}));
    c.Rectangle(0, 0, 100, 100, c.SolidFill({0, 255, 0, 255}));
    m.Shape(1, a);
    m.Shape(2, b);
    m.Shape(4, c);
    swfgen::SpriteWriter sp;
    for (int i = 0; i < 3; ++i) {
        swfgen::Place p;
        p.depth = 1;
        p.move = i > 0;
        if (i == 0) p.character = 4;
        // Only frame 0 names character 4; later frames move it by 100 twips (5 px) each, at y 1000
        // twips (50 px).
        p.matrix = swfgen::Translate(static_cast<float>(i * 100), 1000);
        sp.Place(p);
        sp.ShowFrame();
    }
    m.Tag(swf::tag::DefineSprite, sp.Body(3));
    auto label = [&m](const char* s) {
        swfgen::BitWriter w;
        w.str(s);
        m.Tag(swf::tag::FrameLabel, w.data());
    };
    swfgen::Place p;
    p.character = 1;
    p.matrix = swf::Matrix{};
    m.Place(p);
    label("start");
    m.ShowFrame();
    swfgen::Place mv;
    mv.move = true;
    mv.matrix = swfgen::Translate(200, 0);
    m.Place(mv);
    m.Tag(swf::tag::DoAction, {0x07, 0x00});  // a stop action, kept for the interpreter
    m.ShowFrame();
    swfgen::Place rep;
    rep.move = true;
    rep.character = 2;
    m.Place(rep);
    swfgen::Place s;
    s.depth = 2;
    s.character = 3;
    s.name = "spr";
    m.Place(s);
    m.ShowFrame();
    m.Remove(1);
    label("end");
    m.ShowFrame();
    return m.Finish(false);
}

Bytes Jpeg(int w, int h, swf::Rgba c) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < px.size(); i += 3) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
    }
    Bytes out;
    // Each chunk the encoder emits is appended to `out`. The arguments are 3 components (RGB) and
    // quality 95.
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<Bytes*>(ctx);
            o->insert(o->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        },
        &out, w, h, 3, px.data(), 95);
    return out;
}

}  // namespace fixtures
