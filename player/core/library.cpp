/*
 * Turns the parsed movie's characters into ready-to-draw definitions. The constructor walks the
 * definition order once and turns each dictionary character into one Definition alternative stored
 * in defs_, and index_ maps each id to its place there. Shapes keep only their source; Geometry
 * builds them on demand, keeps them on a least-recently-drawn list and drops the oldest once the
 * byte budget is passed. Morphs store start and end edges and paints, and At blends them for a
 * ratio. EdgesOf turns records into edges with global style indices, and shapes, morphs and font
 * glyphs all use it.
 */
#include "player/core/library.h"

#include <algorithm>

namespace player {

raster::Matrix ToRaster(const swf::Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

// Multipliers are fixed point with 256 as 1.0, so 128 becomes 0.5. Offsets are kept as they are.
raster::ColorTransform ToRaster(const swf::ColorTransform& c) {
    raster::ColorTransform r;
    for (int i = 0; i < 4; ++i) {
        r.mult[i] = static_cast<float>(c.mult[i]) / 256.0f;
        r.add[i] = static_cast<float>(c.add[i]);
    }
    return r;
}

raster::Color ToRaster(swf::Rgba c) { return {c.r, c.g, c.b, c.a}; }

// The first pass gives each group a base, so that style idx of group g becomes base[g] + idx - 1.
// With groups of 2 and 3 fills, fill 1 of group 1 becomes 2 + 1 - 1 = 2. The optional layer
// vectors get the group number of each global style, in that same order.
std::vector<raster::Edge> EdgesOf(const std::vector<swf::ShapeRecord>& records, const std::vector<swf::StyleGroup>& groups,
                                  std::vector<int>* fillLayer, std::vector<int>* lineLayer) {
    std::vector<int> fillBase, lineBase;
    int nf = 0, nl = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        fillBase.push_back(nf);
        lineBase.push_back(nl);
        nf += static_cast<int>(groups[g].fills.size());
        nl += static_cast<int>(groups[g].lines.size());
        if (fillLayer) fillLayer->insert(fillLayer->end(), groups[g].fills.size(), static_cast<int>(g));
        if (lineLayer) lineLayer->insert(lineLayer->end(), groups[g].lines.size(), static_cast<int>(g));
    }
    std::vector<raster::Edge> out;
    out.reserve(records.size());
    std::size_t group = 0;
    int fill0 = -1, fill1 = -1, line = -1;
    float x = 0, y = 0;
    // Index 0 means no style. An index past the current group's list, or a group past the end,
    // also gives -1.
    auto global = [&](std::uint32_t idx, bool isFill) {
        if (idx == 0 || group >= groups.size()) return -1;
        std::size_t n = isFill ? groups[group].fills.size() : groups[group].lines.size();
        if (idx > n) return -1;
        return (isFill ? fillBase[group] : lineBase[group]) + static_cast<int>(idx) - 1;
    };
    for (const swf::ShapeRecord& r : records) {
        switch (r.kind) {
        case swf::ShapeRecord::Kind::StyleChange:
            // A new group resets all three styles, because the indices that follow refer to the
            // new group's lists.
            if (r.newGroup >= 0) {
                group = static_cast<std::size_t>(r.newGroup);
                fill0 = fill1 = line = -1;
            }
            // Moves are absolute; line and curve deltas that follow are relative to the pen.
            if (r.hasMove) {
                x = static_cast<float>(r.moveX);
                y = static_cast<float>(r.moveY);
            }
            if (r.hasFill0) fill0 = global(r.fill0, true);
            if (r.hasFill1) fill1 = global(r.fill1, true);
            if (r.hasLine) line = global(r.line, false);
            break;
        case swf::ShapeRecord::Kind::Line: {
            raster::Edge e;
            e.p0 = {x, y};
            x += static_cast<float>(r.dx);
            y += static_cast<float>(r.dy);
            e.p1 = {x, y};
            // A straight edge gets its midpoint as control, so a morph can blend it with a curved
            // edge's control point.
            e.c = {(e.p0.x + e.p1.x) * 0.5f, (e.p0.y + e.p1.y) * 0.5f};
            e.fill0 = fill0;
            e.fill1 = fill1;
            e.line = line;
            out.push_back(e);
            break;
        }
        case swf::ShapeRecord::Kind::Curve: {
            raster::Edge e;
            e.curve = true;
            e.p0 = {x, y};
            // The control is relative to the pen and the end is relative to the control. For pen x
            // 0, cdx 10 and dx 5, the control x is 10 and the end x is 15.
            e.c = {x + static_cast<float>(r.cdx), y + static_cast<float>(r.cdy)};
            x = e.c.x + static_cast<float>(r.dx);
            y = e.c.y + static_cast<float>(r.dy);
            e.p1 = {x, y};
            e.fill0 = fill0;
            e.fill1 = fill1;
            e.line = line;
            out.push_back(e);
            break;
        }
        }
    }
    return out;
}

// Every paint takes the fill's matrix. Solid and gradient kinds copy their data, and any other
// type is drawn as a bitmap.
raster::Paint Library::MakePaint(const swf::FillStyle& f) const {
    raster::Paint p;
    p.matrix = ToRaster(f.matrix);
    switch (f.type) {
    case swf::FillType::Solid:
        p.kind = raster::Paint::Kind::Solid;
        p.color = ToRaster(f.color);
        break;
    case swf::FillType::Linear:
    case swf::FillType::Radial:
    case swf::FillType::Focal:
        p.kind = f.type == swf::FillType::Linear   ? raster::Paint::Kind::Linear
                 : f.type == swf::FillType::Radial ? raster::Paint::Kind::Radial
                                                   : raster::Paint::Kind::Focal;
        for (const auto& s : f.gradient.stops) p.stops.push_back({static_cast<float>(s.ratio), ToRaster(s.color)});
        // Spread values above 2 all map to the last spread kind.
        p.spread = static_cast<raster::Spread>(std::min<std::uint8_t>(f.gradient.spread, 2));
        p.focal = f.gradient.focal;
        break;
    default: {
        p.kind = raster::Paint::Kind::Bitmap;
        // Repeat comes from the two repeat types and smoothing from the non-hard types. A clipped
        // hard bitmap gets neither.
        p.repeat = f.type == swf::FillType::RepeatBitmap || f.type == swf::FillType::RepeatBitmapHard;
        p.smooth = f.type == swf::FillType::RepeatBitmap || f.type == swf::FillType::ClippedBitmap;
        // Entry sees definitions stored so far, so while the constructor runs, a bitmap later in
        // definition order is not found yet. Only a BitmapDef supplies an image.
        if (const Definition* d = Entry(f.bitmapId))
            if (auto* b = std::get_if<BitmapDef>(d)) p.image = b->image;
        if (!p.image) {
            // a fill whose bitmap is missing draws nothing
            p.kind = raster::Paint::Kind::Solid;
            p.color = {0, 0, 0, 0};
        }
        break;
    }
    }
    return p;
}

// The paint comes from the line's fill style when it has one, otherwise from its colour. Cap and
// join codes 1 and 2 pick the listed kinds, and any other code gives round. The miter limit is at
// least 1.
raster::Stroke Library::MakeStroke(const swf::LineStyle& l) const {
    raster::Stroke s;
    s.width = static_cast<float>(l.width);
    if (l.fill) s.paint = MakePaint(*l.fill);
    else s.paint.color = ToRaster(l.color);
    auto cap = [](std::uint8_t c) { return c == 1 ? raster::Cap::None : c == 2 ? raster::Cap::Square : raster::Cap::Round; };
    s.startCap = cap(l.startCap);
    s.endCap = cap(l.endCap);
    s.join = l.join == 1 ? raster::Join::Bevel : l.join == 2 ? raster::Join::Miter : raster::Join::Round;
    s.miterLimit = std::max(1.0f, l.miterLimit);
    return s;
}

namespace {

// Each channel is rounded half up and clamped to 0..255.
raster::Color Lerp(raster::Color a, raster::Color b, float t) {
    auto m = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t + 0.5f, 0.0f, 255.0f));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

raster::Point Lerp(raster::Point a, raster::Point b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }

// Everything not blended, such as kind, spread and image, comes from a. Stops are blended only up
// to the shorter list, and a's extra stops stay as they are.
raster::Paint Lerp(const raster::Paint& a, const raster::Paint& b, float t) {
    raster::Paint p = a;
    p.color = Lerp(a.color, b.color, t);
    const raster::Matrix &ma = a.matrix, &mb = b.matrix;
    p.matrix = {Lerp(ma.a, mb.a, t), Lerp(ma.b, mb.b, t), Lerp(ma.c, mb.c, t), Lerp(ma.d, mb.d, t), Lerp(ma.tx, mb.tx, t), Lerp(ma.ty, mb.ty, t)};
    for (std::size_t i = 0; i < p.stops.size() && i < b.stops.size(); ++i) {
        p.stops[i].ratio = Lerp(a.stops[i].ratio, b.stops[i].ratio, t);
        p.stops[i].color = Lerp(a.stops[i].color, b.stops[i].color, t);
    }
    p.focal = Lerp(a.focal, b.focal, t);
    return p;
}

}  // namespace

// Returns a shared empty shape when there is no data. A call with the cached ratio returns the
// cache, and cachedRatio starts at -1, so the first call always builds. t is ratio / 65535, so
// 32768 gives about 0.5. Edges are paired by index and the longer list's extras are dropped.
// Styles come from the start edge. Building with another ratio overwrites the cache that earlier
// references point at.
const raster::Shape& MorphDef::At(std::uint16_t ratio) const {
    static const raster::Shape kNone;
    if (!data) return kNone;
    const auto& [start, end, startFills, endFills, startStrokes, endStrokes, cachedRatio, cached] = *data;
    if (cachedRatio == ratio) return cached;
    const float t = static_cast<float>(ratio) / 65535.0f;
    std::vector<raster::Edge> edges;
    std::size_t n = std::min(start.size(), end.size());
    edges.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        raster::Edge e = start[i];
        const raster::Edge& f = end[i];
        e.p0 = Lerp(start[i].p0, f.p0, t);
        e.p1 = Lerp(start[i].p1, f.p1, t);
        e.c = Lerp(start[i].c, f.c, t);  // a straight edge's control is its midpoint
        e.curve = start[i].curve || f.curve;
        edges.push_back(e);
    }
    std::vector<raster::Paint> fills;
    // Start fills that have no end counterpart are kept unblended.
    for (std::size_t i = 0; i < startFills.size(); ++i)
        fills.push_back(i < endFills.size() ? Lerp(startFills[i], endFills[i], t) : startFills[i]);
    std::vector<raster::Stroke> strokes;
    for (std::size_t i = 0; i < startStrokes.size(); ++i) {
        raster::Stroke s = startStrokes[i];
        if (i < endStrokes.size()) {
            s.width = Lerp(startStrokes[i].width, endStrokes[i].width, t);
            s.paint = Lerp(startStrokes[i].paint, endStrokes[i].paint, t);
        }
        strokes.push_back(std::move(s));
    }
    // No layer lists are passed, and the last flag is false where Geometry passes the shape's
    // nonZero.
    data->cached = raster::BuildShape(edges, std::move(fills), std::move(strokes), {}, {}, false);
    data->cachedRatio = ratio;
    return data->cached;
}

Library::Library(std::shared_ptr<const swf::Movie> movie) : movie_(std::move(movie)) {
    // Definitions are reached through pointers while the movie plays: no regrowth once made.
    defs_.reserve(movie_->definitionOrder.size());
    for (std::uint16_t id : movie_->definitionOrder) {
        auto it = movie_->dictionary.find(id);
        // Ids missing from the dictionary are skipped, and so is a second definition of an id
        // already indexed: the first one stays.
        if (it == movie_->dictionary.end() || (id < index_.size() && index_[id])) continue;
        const swf::Character& ch = *it->second;
        // The image holds this reference, so the character's pixels stay alive as long as the
        // image does.
        std::shared_ptr<const swf::Character> keep = it->second;
        Definition def;
        if (auto* s = std::get_if<swf::Shape>(&ch)) {
            ShapeDef sd;
            sd.source = s;
            def = std::move(sd);
        } else if (auto* m = std::get_if<swf::MorphShape>(&ch)) {
            auto md = std::make_unique<MorphDef::Data>();
            const swf::MorphShape::Parts& mp = *m->parts;
            // Each end of a morph forms one style group of its own.
            std::vector<swf::StyleGroup> sg{mp.start}, eg{mp.end};
            md->start = EdgesOf(mp.startEdges.Records(), sg, nullptr, nullptr);
            md->end = EdgesOf(mp.endEdges.Records(), eg, nullptr, nullptr);
            for (const auto& f : mp.start.fills) md->startFills.push_back(MakePaint(f));
            for (const auto& f : mp.end.fills) md->endFills.push_back(MakePaint(f));
            for (const auto& l : mp.start.lines) md->startStrokes.push_back(MakeStroke(l));
            for (const auto& l : mp.end.lines) md->endStrokes.push_back(MakeStroke(l));
            def = MorphDef{std::move(md)};
        } else if (auto* b = std::get_if<swf::Bitmap>(&ch)) {
            auto img = std::make_shared<raster::Image>();
            img->width = b->width;
            img->height = b->height;
            img->pixels = b->pixels.data();
            img->keep = keep;
            // Pixels are only accepted when their count is width times height and nonzero.
            // Otherwise the entry stays monostate: Entry finds it, but Find returns null.
            if (b->pixels.size() == static_cast<std::size_t>(b->width) * b->height && !b->pixels.empty()) def = BitmapDef{img};
        } else if (auto* f = std::get_if<swf::Font>(&ch)) {
            FontDef fd;
            fd.version = f->version;
            for (const auto& g : f->glyphs) {
                // One group with one fill makes a glyph's fill index 1 global 0, and anything else
                // becomes -1.
                std::vector<swf::StyleGroup> one(1);
                one[0].fills.resize(1);
                fd.glyphs.push_back(EdgesOf(g.Records(), one, nullptr, nullptr));
            }
            def = std::move(fd);
        } else if (auto* t = std::get_if<swf::Text>(&ch)) {
            std::vector<raster::Edge> edges;
            std::vector<raster::Paint> fills;
            const FontDef* font = nullptr;
            float x = 0, y = 0, height = 0;
            int paint = -1;
            raster::Matrix tm = ToRaster(t->matrix);
            for (const auto& rec : t->records) {
                // A font is looked up among definitions already stored, and its height stays in
                // force for later records.
                if (rec.fontId) {
                    const Definition* fd = Entry(*rec.fontId);
                    font = fd ? std::get_if<FontDef>(fd) : nullptr;
                    height = rec.height;
                }
                // Each colour change adds a solid paint. Glyphs that come before any colour, or
                // before a known font, are not drawn.
                if (rec.color) {
                    raster::Paint p;
                    p.color = ToRaster(*rec.color);
                    fills.push_back(p);
                    paint = static_cast<int>(fills.size()) - 1;
                }
                if (rec.xOffset) x = *rec.xOffset;
                if (rec.yOffset) y = *rec.yOffset;
                for (const auto& ge : rec.glyphs) {
                    if (font && paint >= 0 && ge.index < font->glyphs.size()) {
                        // The em square is 20480 for version 3 fonts and 1024 otherwise. A height
                        // of 240 with version 3 gives k = 240 / 20480 ≈ 0.0117. The glyph is
                        // scaled and placed at the pen, then the text matrix applies.
                        float em = font->version == 3 ? 20480.0f : 1024.0f;
                        float k = height / em;
                        raster::Matrix gm = tm * raster::Matrix{k, 0, 0, k, x, y};
                        for (raster::Edge e : font->glyphs[ge.index]) {
                            e.p0 = gm.Apply(e.p0);
                            e.p1 = gm.Apply(e.p1);
                            e.c = gm.Apply(e.c);
                            // Glyph fills switch to the current colour and glyph lines are
                            // dropped.
                            e.fill0 = e.fill0 >= 0 ? paint : -1;
                            e.fill1 = e.fill1 >= 0 ? paint : -1;
                            e.line = -1;
                            edges.push_back(e);
                        }
                    }
                    // The pen advances even for a skipped glyph, so the glyphs after it keep their
                    // places.
                    x += static_cast<float>(ge.advance);
                }
            }
            def = TextDef{raster::BuildShape(edges, std::move(fills), {}, {}, {}, false)};
        } else if (auto* bt = std::get_if<swf::Button>(&ch)) {
            ButtonDef bd;
            for (const auto& r : bt->records) {
                // State bits 1, 2, 4 and 8 select up, over, down and hit, and one record may go
                // into several lists.
                if (r.states & 1) bd.up.push_back(r);
                if (r.states & 2) bd.over.push_back(r);
                if (r.states & 4) bd.down.push_back(r);
                if (r.states & 8) bd.hit.push_back(r);
            }
            bd.button = bt;
            const auto byDepth = [](const auto& l, const auto& r) { return l.depth < r.depth; };
            // A stable sort keeps records of equal depth in file order. The hit list is left in
            // file order.
            std::stable_sort(bd.up.begin(), bd.up.end(), byDepth);
            std::stable_sort(bd.over.begin(), bd.over.end(), byDepth);
            std::stable_sort(bd.down.begin(), bd.down.end(), byDepth);
            def = std::move(bd);
        } else if (auto* sp = std::get_if<swf::Sprite>(&ch)) {
            def = SpriteDef{sp};
        }
        // Entries hold 1 + position, so a zero left by resize means no definition.
        if (id >= index_.size()) index_.resize(static_cast<std::size_t>(id) + 1, 0);
        defs_.push_back(std::move(def));
        index_[id] = static_cast<std::uint32_t>(defs_.size());
    }
    index_.shrink_to_fit();
}

// A hit moves the shape to the back of the use list. A miss builds the paints in group order,
// matching the global indices that EdgesOf assigns.
const raster::Shape& Library::Geometry(const ShapeDef& def) const {
    if (def.geometry) {
        used_.splice(used_.end(), used_, def.use);
        return *def.geometry;
    }
    std::vector<swf::StyleGroup> groups;
    std::vector<swf::ShapeRecord> records;
    def.source->Unpack(groups, records);
    std::vector<int> fl, ll;
    auto edges = EdgesOf(records, groups, &fl, &ll);
    std::vector<raster::Paint> fills;
    std::vector<raster::Stroke> strokes;
    for (const auto& g : groups) {
        for (const auto& f : g.fills) fills.push_back(MakePaint(f));
        for (const auto& l : g.lines) strokes.push_back(MakeStroke(l));
    }
    def.geometry = std::make_unique<raster::Shape>(
        raster::BuildShape(edges, std::move(fills), std::move(strokes), fl, ll, def.source->nonZero));
    // The estimate counts the Shape and each contour with its segment capacity; other storage is
    // not counted.
    std::size_t bytes = sizeof(raster::Shape);
    for (const raster::Layer& l : def.geometry->layers)
        for (const auto* paths : {&l.fills, &l.strokes})
            for (const raster::Path& p : *paths)
                for (const raster::Contour& c : p.contours) bytes += sizeof c + c.segs.capacity() * sizeof(raster::Segment);
    def.bytes = bytes;
    geometryBytes_ += bytes;
    def.use = used_.insert(used_.end(), &def);
    // Eviction stops at the shape just built, so it survives even if it alone exceeds the budget.
    while (geometryBytes_ > kGeometryBudget && used_.front() != &def) {
        const ShapeDef* old = used_.front();
        used_.pop_front();
        geometryBytes_ -= old->bytes;
        old->geometry.reset();
    }
    return *def.geometry;
}

const Definition* Library::Entry(std::uint16_t id) const {
    return id < index_.size() && index_[id] ? &defs_[index_[id] - 1] : nullptr;
}

// Monostate entries, for unsupported kinds or rejected bitmaps, are reported as missing.
const Definition* Library::Find(std::uint16_t id) const {
    const Definition* d = Entry(id);
    return d && !std::holds_alternative<std::monostate>(*d) ? d : nullptr;
}

}  // namespace player
