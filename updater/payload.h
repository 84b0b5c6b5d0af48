// The payload behind the shipped updater's program image: the engine image, then the
// detection movie, found only by their fixed sizes counted back from the file's end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace updater {

inline constexpr std::int64_t kEngineImageSize = 624640;
inline constexpr std::int64_t kDetectionMovieSize = 144;
inline constexpr std::int64_t kPayloadSize = kEngineImageSize + kDetectionMovieSize;
inline constexpr const char* kDetectionMovieName = "GFLegacy.dtc";

// Writes the engine image as the file at the target path; true when all of it landed.
using ImageWriter = std::function<bool(const std::string& target)>;

#ifdef _WIN32
// Writes the engine image carried by `source` as the file at target; target keeps its
// old content unless the whole image was written. Refuses an image that is no program.
bool WriteEngineImageFrom(const std::string& source, const std::string& target);
// The same as a writer for many targets: the image is read from `source` once, now.
// The writer may be called from several threads at a time.
ImageWriter EngineImageWriterFrom(const std::string& source);
// The same from the running program's own file.
bool WriteEngineImage(const std::string& target);

// Writes the detection movie carried by `source` to `path`, replacing an old file.
bool ExtractDetectionMovieFrom(const std::string& source, const std::string& path);
// The same from the running program's own file to GetTempDir() + "GFLegacy.dtc".
bool ExtractDetectionMovie();

// The temporary directory, ending with a backslash; empty when it cannot be had.
std::string GetTempDir();

using MessageSink = std::function<void(const std::string& text)>;

// The "-append" build mode for the program file at selfPath: writes selfPath less its
// last four characters + "_append.exe" = selfPath + Template.exe + detect.fdd from
// its directory, reports through message and answers the exit code.
int RunBuildMode(const std::string& selfPath, const MessageSink& message);

// The build mode of the running program: message boxes, then the end of the process.
[[noreturn]] void BuildMode();
#endif

}  // namespace updater
