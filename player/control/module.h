// What the server shares: its module handle, the count that decides unloading, and
// small text helpers of the COM boundary.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

namespace glimmer::control {

// Set by DllMain; the executable's handle when the code is linked into a program.
HINSTANCE Module() noexcept;
void SetModule(HINSTANCE module) noexcept;

// Live objects and server locks; DllCanUnloadNow answers S_OK only at zero.
void AddServerRef() noexcept;
void ReleaseServerRef() noexcept;
long ServerRefs() noexcept;

std::string ToUtf8(std::wstring_view text);
// Movie texts: UTF-8 when valid, else the system code page of old movies.
std::wstring FromMovieText(std::string_view text);

// A movie address as a file path: a plain path stays, a file: URL is decoded
// ("file:///C:/a%20b.swf" -> "C:\a b.swf"). Anything else gives an empty path.
std::wstring MoviePath(std::wstring_view url, std::wstring_view base);

}  // namespace glimmer::control
