// Random access to a file's bytes, so file formats can be read by portable code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace updater {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The file's size, or -1 when it cannot be had.
    virtual std::int64_t Size() = 0;
    // Exactly `length` bytes at `offset`, or empty when they cannot all be read.
    virtual std::optional<std::string> ReadAt(std::int64_t offset, std::size_t length) = 0;
};

}  // namespace updater
