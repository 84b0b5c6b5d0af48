/*
 * Writes and removes this class's InprocServer32 entry under HKEY_CLASSES_ROOT. Key owns one open
 * registry handle and closes it when it goes out of scope, so every early return releases what was
 * opened. Registration creates the whole key path and sets the server path and the apartment
 * threading model. Unregistration removes its two values only when the stored path matches this
 * server, ignoring case. It then deletes the subkey and the class key only when each one is left
 * empty.
 */
#include "player/control/registration.h"

#include "player/control/ids.h"

#include <objbase.h>

#include <cwctype>
#include <vector>

namespace glimmer::control {

namespace {

// Cannot be copied, so each handle it holds is closed exactly once.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_) ::RegCloseKey(key_);
    }
    // Hands out the address for a Reg*Ex call to fill; it does not close a handle already held, so
    // each Key is filled once.
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::wstring ClassKeyPath() {
    // The braced text form of a GUID is 38 characters plus the terminator, so 64 leaves room.
    wchar_t text[64] = {};
    ::StringFromGUID2(kClassId, text, 64);
    return std::wstring(L"CLSID\\") + text;
}

// Windows paths compare without case, so "C:\X.DLL" and "c:\x.dll" name the same server.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The byte size includes the terminating null that REG_SZ stores, e.g. "Apartment" takes 10
    // wide characters, which is 20 bytes.
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The default value as text; empty when it is missing or not a string.
std::wstring DefaultText(HKEY key) {
    // The first query asks only for the type and the byte size.
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return {};
    // The extra zeroed element keeps the text terminated even when the stored data has no trailing
    // null, because size still limits the write to the original length.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return {};
    // Construction stops at the first null.
    return std::wstring(buffer.data());
}

// A failed query counts as not empty, so a key that cannot be inspected is never deleted.
bool IsEmptyKey(HKEY key) {
    DWORD subkeys = 0, values = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                           nullptr) != ERROR_SUCCESS)
        return false;
    return subkeys == 0 && values == 0;
}

}  // namespace

HRESULT RegisterServer(const std::wstring& serverPath) {
    const std::wstring path = ClassKeyPath() + L"\\InprocServer32";
    Key key;
    // Creates any missing keys along the path, including CLSID\{class}; only KEY_SET_VALUE is
    // needed for the two writes that follow.
    LONG rc = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, key.Out(), nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    if ((rc = SetText(key.Get(), nullptr, serverPath)) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    if ((rc = SetText(key.Get(), L"ThreadingModel", L"Apartment")) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    return S_OK;
}

HRESULT UnregisterServer(const std::wstring& serverPath) {
    const std::wstring classPath = ClassKeyPath();
    Key classKey;
    LONG rc = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, classPath.c_str(), 0, KEY_READ | KEY_WRITE | DELETE, classKey.Out());
    // A missing key counts as success, so unregistering twice does no harm.
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;  // nothing of ours there
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    {
        // The inner scope closes this handle before RegDeleteKeyW removes the same key below.
        Key server;
        rc = ::RegOpenKeyExW(classKey.Get(), L"InprocServer32", 0, KEY_READ | KEY_WRITE, server.Out());
        if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        // A missing or non-string default reads as empty and is compared like any other text.
        if (!SamePath(DefaultText(server.Get()), serverPath)) return S_OK;  // another server's entry
        ::RegDeleteValueW(server.Get(), nullptr);
        ::RegDeleteValueW(server.Get(), L"ThreadingModel");
        if (!IsEmptyKey(server.Get())) return S_OK;  // someone else's values stay
    }
    rc = ::RegDeleteKeyW(classKey.Get(), L"InprocServer32");
    // A key that is already gone counts as removed.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
    // The result of this delete is ignored, and the call reports S_OK either way.
    if (IsEmptyKey(classKey.Get())) ::RegDeleteKeyW(HKEY_CLASSES_ROOT, classPath.c_str());
    return S_OK;
}

}  // namespace glimmer::control
