// Small movies built in the tests with our writer, and pixel helpers.
#pragma once

#include "player/core/player.h"
#include "tools/swfgen/swfwriter.h"

#include <cstdint>
#include <functional>

namespace fixtures {

using swfgen::Bytes;

inline int R(std::uint32_t p) { return static_cast<int>((p >> 16) & 255); }
inline int G(std::uint32_t p) { return static_cast<int>((p >> 8) & 255); }
inline int B(std::uint32_t p) { return static_cast<int>(p & 255); }

// A movie of w x h pixels, white, with one shape (id 1) placed at depth 1 on frame 0;
// `more` may add tags before the first ShowFrame.
Bytes OneShape(const swfgen::ShapeBuilder& shape, int w, int h,
               const std::function<void(swfgen::MovieWriter&)>& more = {}, bool compressed = false);

// Renders the movie's first frame at its own size (or w x h) with the given scale mode.
raster::Frame RenderFirst(const Bytes& movie, int w, int h, const char* scale = "ExactFit");

// Number of pixels whose colour is within `tol` of (r, g, b).
int Count(const raster::Frame& f, int r, int g, int b, int tol = 8);

// A movie with frames and sprites for the timeline tests (see fixtures.cpp).
Bytes TimelineMovie();

// The body of a DefineJPEG2/3 image made with our JPEG encoder: w x h of one colour.
Bytes Jpeg(int w, int h, swf::Rgba c);

}  // namespace fixtures
