/*
 * Tests the payload carried at the end of the updater program. RunBuildMode appends Template.exe
 * and detect.fdd, both read from the updater's folder, to a copy of the updater as
 * saverfix_append.exe, and reports through a MessageSink. The readers copy the engine image or the
 * movie back out of such a file, either a named carrier or the running program itself. The
 * fixtures load the built updater, template image and movie from the paths the build defines, and
 * work in a test::TempDir. A last test reads the updater's own version block, manifest, icon group
 * and string table through the platform's resource calls.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "updater/files_win.h"
#include "updater/payload.h"
#include "updater/version_info.h"

namespace updater {
namespace {

using test::ReadWhole;
using test::TempDir;
using test::WriteWhole;

// Keeps every text sent to the sink in order so a test can compare the whole list; clear it
// between runs.
struct Messages {
    std::vector<std::string> shown;
    MessageSink Sink() {
        return [this](const std::string& text) { shown.push_back(text); };
    }
};

class BuildMode : public ::testing::Test {
protected:
    // The template must be 624640 bytes and the movie 144, the sizes the length arithmetic below
    // assumes. The updater is copied under its own name because build mode looks for its inputs
    // beside the path it is given.
    void SetUp() override {
        updater_ = ReadWhole(test::HostPath(SAVERFIX_EXE));
        template_ = ReadWhole(test::HostPath(TEST_TEMPLATE));
        movie_ = ReadWhole(test::HostPath(DETECT_FDD));
        ASSERT_EQ(template_.size(), 624640u);
        ASSERT_EQ(movie_.size(), 144u);
        WriteWhole(dir_ / "saverfix.exe", updater_);
    }
    std::string Out() const { return dir_ / "saverfix_append.exe"; }

    TempDir dir_;
    std::string updater_, template_, movie_;
};

TEST_F(BuildMode, MissingInputsAreNamedAndNothingIsWritten) {
    Messages m;
    // A missing input still returns 0. Template.exe is checked first, so only its message shows
    // until it exists, and then the movie's.
    EXPECT_EQ(RunBuildMode(dir_ / "saverfix.exe", m.Sink()), 0);
    EXPECT_EQ(m.shown, std::vector<std::string>{"Template.exe not found!"});
    EXPECT_FALSE(FileExists(Out()));

    WriteWhole(dir_ / "Template.exe", template_);
    m.shown.clear();
    EXPECT_EQ(RunBuildMode(dir_ / "saverfix.exe", m.Sink()), 0);
    EXPECT_EQ(m.shown, std::vector<std::string>{"detect.fdd not found!"});
    EXPECT_FALSE(FileExists(Out()));
}

TEST_F(BuildMode, WritesTheConcatenationAndReplacesAnOldOutput) {
    WriteWhole(dir_ / "Template.exe", template_);
    WriteWhole(dir_ / "detect.fdd", movie_);
    // This 3,000,000-byte old output is longer than the new one, so the exact size check below
    // shows the file is replaced rather than overwritten in place.
    WriteWhole(Out(), std::string(3000000, 'x'));
    Messages m;
    EXPECT_EQ(RunBuildMode(dir_ / "saverfix.exe", m.Sink()), 0);
    EXPECT_EQ(m.shown, std::vector<std::string>{"Done!"});
    const std::string out = ReadWhole(Out());
    EXPECT_EQ(out.size(), updater_.size() + 624640 + 144);
    EXPECT_TRUE(out == updater_ + template_ + movie_);
    // SHIPPED_EXE is empty text when the build made no shipped updater, and the comparison is then
    // skipped.
    if (std::string(SHIPPED_EXE).empty()) GTEST_SKIP() << "no shipped updater in this build (engine image missing)";
    EXPECT_TRUE(out == ReadWhole(test::HostPath(SHIPPED_EXE))) << "the build's saverfix_append.exe differs";
}

TEST_F(BuildMode, LockedOutputFails) {
    WriteWhole(dir_ / "Template.exe", template_);
    WriteWhole(dir_ / "detect.fdd", movie_);
    WriteWhole(Out(), "old");
    // With share mode 0 the build cannot open the output, so it must return 1, show Failed! and
    // leave the old text.
    FileHandle lock(CreateFileA(Out().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    Messages m;
    EXPECT_EQ(RunBuildMode(dir_ / "saverfix.exe", m.Sink()), 1);
    EXPECT_EQ(m.shown, std::vector<std::string>{"Failed!"});
    lock.Close();
    EXPECT_EQ(ReadWhole(Out()), "old");
}

TEST_F(BuildMode, InputsOfOtherSizesAreAppendedUnchanged) {
    // Inputs are appended as they are, with no check of their sizes.
    WriteWhole(dir_ / "Template.exe", "MZtiny");
    WriteWhole(dir_ / "detect.fdd", "FWS");
    Messages m;
    EXPECT_EQ(RunBuildMode(dir_ / "saverfix.exe", m.Sink()), 0);
    EXPECT_TRUE(ReadWhole(Out()) == updater_ + "MZtinyFWS");
}

TEST_F(BuildMode, ASecondPayloadIsReadInsteadOfTheFirst) {
    WriteWhole(dir_ / "Template.exe", template_);
    WriteWhole(dir_ / "detect.fdd", movie_);
    Messages m;
    ASSERT_EQ(RunBuildMode(dir_ / "saverfix.exe", m.Sink()), 0);
    // Build again from the shipped file, with another image and movie.
    TempDir again;
    std::string image2 = template_;
    // One byte of each member is changed so the second pair can be told apart from the first.
    image2[1000] = '\x55';
    std::string movie2 = movie_;
    movie2[140] = '\x7F';
    WriteWhole(again / "saverfix.exe", ReadWhole(Out()));
    WriteWhole(again / "Template.exe", image2);
    WriteWhole(again / "detect.fdd", movie2);
    ASSERT_EQ(RunBuildMode(again / "saverfix.exe", m.Sink()), 0);
    const std::string twice = again / "saverfix_append.exe";
    // The first build's output is the updater of the second, so the file ends with two
    // image-and-movie pairs. The readers return the later pair, the one nearest the end.
    EXPECT_EQ(ReadWhole(twice).size(), updater_.size() + 2 * (624640 + 144));
    ASSERT_TRUE(WriteEngineImageFrom(twice, again / "target.scr"));
    EXPECT_TRUE(ReadWhole(again / "target.scr") == image2);
    ASSERT_TRUE(ExtractDetectionMovieFrom(twice, again / "movie.dtc"));
    EXPECT_TRUE(ReadWhole(again / "movie.dtc") == movie2);
}

class Readers : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = ReadWhole(test::HostPath(TEST_TEMPLATE));
        movie_ = ReadWhole(test::HostPath(DETECT_FDD));
        // A short fake header before the members stands in for the updater part; the readers only
        // use the members at the end.
        WriteWhole(dir_ / "carrier.exe", std::string("MZ carrier") + image_ + movie_);
    }
    std::string Carrier() const { return dir_ / "carrier.exe"; }
    // No temporary files stay behind.
    void ExpectOnly(std::vector<std::string> names) const {
        // Sorting both lists makes the check independent of listing order. Any leftover temporary
        // file would show up as an extra name.
        auto listed = test::ListNames(dir_.Path());
        std::sort(listed.begin(), listed.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(listed, names);
    }

    TempDir dir_;
    std::string image_, movie_;
};

TEST_F(Readers, EngineImageReplacesTheTarget) {
    WriteWhole(dir_ / "old.scr", "old program");
    // The image replaces an existing target and also creates one that does not exist.
    ASSERT_TRUE(WriteEngineImageFrom(Carrier(), dir_ / "old.scr"));
    EXPECT_TRUE(ReadWhole(dir_ / "old.scr") == image_);
    ASSERT_TRUE(WriteEngineImageFrom(Carrier(), dir_ / "new.scr"));
    EXPECT_TRUE(ReadWhole(dir_ / "new.scr") == image_);
    ExpectOnly({"carrier.exe", "old.scr", "new.scr"});
}

TEST_F(Readers, EngineImageFailuresLeaveTheTargetWhole) {
    WriteWhole(dir_ / "old.scr", "old program");
    SetFileAttributesA((dir_ / "old.scr").c_str(), FILE_ATTRIBUTE_READONLY);
    // A read-only target makes the write fail, and the old text stays.
    EXPECT_FALSE(WriteEngineImageFrom(Carrier(), dir_ / "old.scr"));
    SetFileAttributesA((dir_ / "old.scr").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadWhole(dir_ / "old.scr"), "old program");
    {
        // Open with only read sharing, the target cannot be replaced; the call must fail without
        // changing it.
        FileHandle lock(CreateFileA((dir_ / "old.scr").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock.Valid());
        EXPECT_FALSE(WriteEngineImageFrom(Carrier(), dir_ / "old.scr"));
    }
    EXPECT_EQ(ReadWhole(dir_ / "old.scr"), "old program");
    // A file too short to carry a payload, and one whose image is no program.
    WriteWhole(dir_ / "bare.exe", "MZ bare updater");
    // 15 bytes are too short to carry a payload. The 700000-byte file is longer than 624640 + 144
    // but its image part is no program, and that fails too, as does a missing carrier.
    EXPECT_FALSE(WriteEngineImageFrom(dir_ / "bare.exe", dir_ / "old.scr"));
    WriteWhole(dir_ / "bare.exe", std::string(700000, 'z'));
    EXPECT_FALSE(WriteEngineImageFrom(dir_ / "bare.exe", dir_ / "old.scr"));
    EXPECT_FALSE(WriteEngineImageFrom(dir_ / "missing.exe", dir_ / "old.scr"));
    EXPECT_EQ(ReadWhole(dir_ / "old.scr"), "old program");
    ExpectOnly({"carrier.exe", "old.scr", "bare.exe"});
}

TEST_F(Readers, DetectionMovieIsRewrittenEachTime) {
    const std::string p = dir_ / "GFLegacy.dtc";
    WriteWhole(p, "stale");
    // The movie is written over an existing file on every call, not only when the file is missing.
    ASSERT_TRUE(ExtractDetectionMovieFrom(Carrier(), p));
    EXPECT_TRUE(ReadWhole(p) == movie_);
    ASSERT_TRUE(ExtractDetectionMovieFrom(Carrier(), p));
    EXPECT_TRUE(ReadWhole(p) == movie_);
    {
        FileHandle lock(CreateFileA(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock.Valid());
        EXPECT_FALSE(ExtractDetectionMovieFrom(Carrier(), p));
    }
    WriteWhole(dir_ / "bare.exe", std::string(200, 'z'));
    // A 200-byte file fails even though it is longer than the 144-byte movie.
    EXPECT_FALSE(ExtractDetectionMovieFrom(dir_ / "bare.exe", p));
}

TEST(GetTempDir, EndsWithABackslash) {
    const std::string dir = GetTempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\');
    const DWORD attrs = GetFileAttributesA(dir.c_str());
    EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
}  // namespace updater

namespace updater {
namespace {

// This test program carries the engine image and the movie at its end.
TEST(OwnPayload, ReadersCopyTheRunningProgramsMembers) {
    TempDir dir;
    // With no carrier named, the readers use the running test program, and the movie lands in the
    // temporary directory under kDetectionMovieName.
    ASSERT_TRUE(WriteEngineImage(dir / "target.scr"));
    EXPECT_TRUE(ReadWhole(dir / "target.scr") == ReadWhole(test::HostPath(TEST_TEMPLATE)));
    ASSERT_TRUE(ExtractDetectionMovie());
    EXPECT_TRUE(ReadWhole(GetTempDir() + kDetectionMovieName) == ReadWhole(test::HostPath(DETECT_FDD)));
}

TEST(UpdaterProgram, CarriesItsOwnVersionBlockAndManifest) {
    const std::string exe = test::HostPath(SAVERFIX_EXE);
    // The updater is version 1.0 and must not be taken for a new-engine screensaver.
    const auto version = GetFileVersion(exe);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 0u);
    EXPECT_FALSE(IsNewEngineScreensaver(exe));
    DWORD ignored = 0;
    std::vector<char> data(GetFileVersionInfoSizeA(exe.c_str(), &ignored));
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, static_cast<DWORD>(data.size()), data.data()));
    void* value = nullptr;
    UINT length = 0;
    // The strings are queried only under the 040904E4 translation key.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\InternalName", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "glimmerframe_updater");
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\OriginalFilename", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "saverfix.exe");
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(manifest, nullptr);
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    EXPECT_NE(text.find("name=\"Glimmerframe Updater\""), std::string::npos);
    EXPECT_NE(text.find("Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_EQ(text.find("requestedExecutionLevel"), std::string::npos);
    HRSRC icons = FindResourceA(module, "MAINICON", MAKEINTRESOURCEA(14));
    ASSERT_NE(icons, nullptr);
    const auto* group = static_cast<const WORD*>(LockResource(LoadResource(module, icons)));
    // An icon group begins with three WORDs (reserved, type, count), so group[2] is the image
    // count.
    EXPECT_EQ(group[2], 14);  // images in the group
    FreeLibrary(module);
    // Its string table: text 0 of every set.
    module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    char buffer[64];
    EXPECT_GT(LoadStringA(module, 1000, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "English");
    EXPECT_GT(LoadStringA(module, 3000, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Nederlands");
    FreeLibrary(module);
}

}  // namespace
}  // namespace updater
