// The movie's characters prepared for drawing: shapes as raster geometry, morphs ready to
// interpolate, text as glyph outlines, bitmaps as images.
#pragma once

#include "player/raster/raster.h"
#include "player/swf/swf.h"

#include <list>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace player {

raster::Matrix ToRaster(const swf::Matrix& m);
raster::ColorTransform ToRaster(const swf::ColorTransform& c);
raster::Color ToRaster(swf::Rgba c);

// A shape's geometry, paints included, is built from the movie's records when first drawn
// and may be dropped again (Library::Geometry), so that a large movie is not held twice.
struct ShapeDef {
    const swf::Shape* source = nullptr;
    mutable std::unique_ptr<raster::Shape> geometry;
    mutable std::size_t bytes = 0;                    // what geometry holds, roughly
    mutable std::list<const ShapeDef*>::iterator use;  // place in the library's use order
};

struct MorphDef {
    struct Data {
        std::vector<raster::Edge> start, end;
        std::vector<raster::Paint> startFills, endFills;
        std::vector<raster::Stroke> startStrokes, endStrokes;
        // the geometry at one ratio, built on first use and kept until the ratio changes
        int cachedRatio = -1;
        raster::Shape cached;
    };
    std::unique_ptr<Data> data;  // apart: morphs are rare, and every definition is as large as the largest kind
    const raster::Shape& At(std::uint16_t ratio) const;
};

struct TextDef {
    raster::Shape shape;
};

struct ButtonDef {
    std::vector<swf::ButtonRecord> up;  // the up state, by depth
    std::vector<swf::ButtonRecord> over, down;  // the same for the pointer over it and pressed
    std::vector<swf::ButtonRecord> hit;  // where the pointer counts as over it
    const swf::Button* button = nullptr;  // its actions and tracking
};

struct SpriteDef {
    const swf::Sprite* sprite = nullptr;
};

struct BitmapDef {
    std::shared_ptr<const raster::Image> image;
};

struct FontDef {
    int version = 1;
    std::vector<std::vector<raster::Edge>> glyphs;  // fill index 0 = the glyph's inside
};

using Definition = std::variant<std::monostate, ShapeDef, MorphDef, TextDef, ButtonDef, SpriteDef, BitmapDef, FontDef>;

class Library {
public:
    explicit Library(std::shared_ptr<const swf::Movie> movie);
    const Definition* Find(std::uint16_t id) const;
    const swf::Movie& Movie() const { return *movie_; }
    // The shape ready to draw; valid until the next call.
    const raster::Shape& Geometry(const ShapeDef& def) const;
    // Geometry kept between draws; past it the least recently drawn shapes are dropped.
    static constexpr std::size_t kGeometryBudget = 2u << 20;
    std::size_t GeometryBytes() const { return geometryBytes_; }

private:
    raster::Paint MakePaint(const swf::FillStyle& f) const;
    raster::Stroke MakeStroke(const swf::LineStyle& l) const;

    // the definition of an id, or null; includes the empty ones
    const Definition* Entry(std::uint16_t id) const;

    std::shared_ptr<const swf::Movie> movie_;
    std::vector<Definition> defs_;       // in definition order
    std::vector<std::uint32_t> index_;  // by id: 1 + the place in defs_, 0 for none
    mutable std::list<const ShapeDef*> used_;  // built geometry, least recently drawn first
    mutable std::size_t geometryBytes_ = 0;
};

// Edges of a shape with global style indices; each style group is one layer.
std::vector<raster::Edge> EdgesOf(const std::vector<swf::ShapeRecord>& records, const std::vector<swf::StyleGroup>& groups,
                                  std::vector<int>* fillLayer, std::vector<int>* lineLayer);

}  // namespace player
