// Any bytes: the reader ends in a movie, a partial movie or an error, within its caps.
#include "player/swf/swf.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    swf::Limits limits;
    limits.maxFileSize = 8u << 20;  // keeps zlib bombs quick; the caps themselves are what is tested
    swf::ParseResult r = swf::Parse({data, size}, limits);
    if (!r.movie && !r.error) std::abort();  // no movie must say why
    if (r.movie && r.movie->header.fileLength > limits.maxFileSize) std::abort();
    return 0;
}
