// Helpers of the updater's Windows tests: temporary folders and whole-file access.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace updater::test {

// A host path (as the build knows it) as Wine sees it.
std::string HostPath(const std::string& unixPath);
std::string FixtureProgram(const std::string& name);  // FIXTURE_DIR/<name>.exe

std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& bytes);
// Names in dir matching pattern, in the order the search reports them.
std::vector<std::string> ListNames(const std::string& dir, const std::string& pattern = "*");

// A new folder under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

}  // namespace updater::test
