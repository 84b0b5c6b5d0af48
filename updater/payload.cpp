/*
 * Reads the payload members from a program file by counting back from its end, writes the engine
 * image over screensavers and the detection movie to a file, and builds a payload-carrying program
 * in build mode. The engine image is read once into a shared buffer that the returned writer
 * captures, and each call replaces its target through ReplaceFileSafely. Build mode appends
 * Template.exe and detect.fdd after the program, so they become the members later found by their
 * sizes.
 */
#include "updater/payload.h"

#include "updater/files_win.h"
#include "updater/logic.h"

#include <memory>

namespace updater {
namespace {

// The payload member that ends `fromEnd` bytes before the end of source.
bool ReadMember(const std::string& source, std::int64_t fromEnd, std::int64_t length, std::string& out) {
    FileHandle in = OpenSharedRead(source);
    if (!in.Valid()) return false;
    const auto size = SizeOf(in.Get());
    // A file shorter than fromEnd has no payload; for the engine image fromEnd is 624784, so its
    // 624640 bytes end where the 144-byte movie begins.
    if (!size || *size < fromEnd) return false;
    return SeekTo(in.Get(), *size - fromEnd) && ReadExact(in.Get(), out, static_cast<std::size_t>(length));
}

}  // namespace

ImageWriter EngineImageWriterFrom(const std::string& source) {
    auto image = std::make_shared<std::string>();
    // A bare updater carries no payload: never write its own bytes over a screensaver.
    if (!ReadMember(source, kPayloadSize, kEngineImageSize, *image) || image->compare(0, 2, "MZ") != 0) {
        // A failed read or a missing "MZ" leaves a null image, and the writer then answers false
        // for every target.
        image.reset();
    }
    return [image](const std::string& target) {
        return image && ReplaceFileSafely(target, [&image](HANDLE out) { return WriteAll(out, *image); });
    };
}

bool WriteEngineImageFrom(const std::string& source, const std::string& target) {
    return EngineImageWriterFrom(source)(target);
}

bool WriteEngineImage(const std::string& target) {
    return WriteEngineImageFrom(OwnProgramPath(), target);
}

bool ExtractDetectionMovieFrom(const std::string& source, const std::string& path) {
    if (FileExists(path)) DeleteFileA(path.c_str());
    std::string movie;
    // The movie is the file's last 144 bytes, so its offset from the end equals its length.
    if (!ReadMember(source, kDetectionMovieSize, kDetectionMovieSize, movie)) return false;
    if (movie.compare(0, 3, "FWS") != 0) return false;
    FileHandle out = CreateExclusive(path);
    if (!out.Valid()) return false;
    const bool written = WriteAll(out.Get(), movie);
    return out.Close() && written;
}

bool ExtractDetectionMovie() {
    return ExtractDetectionMovieFrom(OwnProgramPath(), GetTempDir() + kDetectionMovieName);
}

std::string GetTempDir() {
    char buffer[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, buffer);
    if (n == 0 || n >= MAX_PATH) return {};  // failed, or the path did not fit
    return std::string(buffer, n);
}

namespace {

bool AppendWholeFile(HANDLE out, const std::string& path) {
    FileHandle in = OpenSharedRead(path);
    if (!in.Valid()) return false;
    const auto size = SizeOf(in.Get());
    return size && SeekTo(in.Get(), 0) && CopyBytes(in.Get(), out, *size);
}

}  // namespace

int RunBuildMode(const std::string& selfPath, const MessageSink& message) {
    const std::string dir = DirectoryOf(selfPath);
    const std::string templatePath = dir + "Template.exe";
    const std::string moviePath = dir + "detect.fdd";
    if (!FileExists(templatePath)) {
        message("Template.exe not found!");
        return 0;
    }
    if (!FileExists(moviePath)) {
        message("detect.fdd not found!");
        return 0;
    }
    // For C:\x\Upd.exe the output is C:\x\Upd_append.exe.
    FileHandle out = CreateExclusive(StripExtension(selfPath) + "_append.exe");
    bool ok = out.Valid() && AppendWholeFile(out.Get(), selfPath) && AppendWholeFile(out.Get(), templatePath) &&
              AppendWholeFile(out.Get(), moviePath);
    // The output is closed even after a failed copy, and a failed close also counts as failure.
    ok = out.Close() && ok;
    if (!ok) {
        message("Failed!");
        return 1;
    }
    message("Done!");
    return 0;
}

void BuildMode() {
    const std::string self = OwnProgramPath();
    const std::string title = DefaultApplicationTitle(self);
    const int code = RunBuildMode(self, [&title](const std::string& text) {
        MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK);
    });
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace updater
