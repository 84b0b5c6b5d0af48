#pragma once

#include "player/raster/raster.h"

#include <string>

namespace swfplay {

// Writes a frame of premultiplied BGRA pixels as an RGBA PNG.
bool WritePng(const std::string& path, const raster::Frame& frame);

}  // namespace swfplay
