// A fresh directory under the system's temporary directory, removed with its files.
#pragma once

#include <windows.h>

#include <string>

class TempDir {
public:
    TempDir() {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        char name[MAX_PATH];
        ::GetTempFileNameA(temp, "gft", 0, name);
        ::DeleteFileA(name);
        ::CreateDirectoryA(name, nullptr);
        path_ = name;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { Remove(path_); }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& Path() const { return path_; }

private:
    static void Remove(const std::string& dir) {
        WIN32_FIND_DATAA data;
        HANDLE find = ::FindFirstFileA((dir + "\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::string name = data.cFileName;
                if (name == "." || name == "..") continue;
                std::string full = dir + "\\" + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(full);
                else
                    ::DeleteFileA(full.c_str());
            } while (::FindNextFileA(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryA(dir.c_str());
    }
    std::string path_;
};

inline void WriteFileText(const std::string& path, const std::string& text) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
}

inline std::string ReadFileText(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (h != INVALID_HANDLE_VALUE && ::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return text;
}
