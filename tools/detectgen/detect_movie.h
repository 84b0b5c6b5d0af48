// The updater's 144-byte detection movie: frame 2 reads /:$version and sends it
// to the host as an FSCommand.
#pragma once

#include <string>

namespace detectgen {

inline constexpr std::size_t kMovieSize = 144;

std::string MakeDetectionMovie();

}  // namespace detectgen
