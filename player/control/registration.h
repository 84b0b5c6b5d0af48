// The server's entry in the registry: the class id's InprocServer32 key.
#pragma once

#include <windows.h>

#include <string>

namespace glimmer::control {

// Writes HKCR\CLSID\{class}\InprocServer32: default value `serverPath`, ThreadingModel
// "Apartment".
HRESULT RegisterServer(const std::wstring& serverPath);
// Removes the entry only while it names `serverPath`, and the class key only when that
// leaves it empty; another server's registration and other keys stay as they are.
HRESULT UnregisterServer(const std::wstring& serverPath);

}  // namespace glimmer::control
