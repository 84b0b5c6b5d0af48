// The in-process server's entry points and its class factory.
#include "player/control/flash_control.h"
#include "player/control/ids.h"
#include "player/control/module.h"
#include "player/control/registration.h"

#include <objbase.h>

#include <string>

using namespace glimmer::control;

namespace {

// Each factory holds one server reference from construction to destruction, so DllCanUnloadNow
// answers S_FALSE while any factory is alive.
class ClassFactory final : public IClassFactory {
public:
    ClassFactory() { AddServerRef(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the creator, and the Release that brings it to zero deletes the
    // factory.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        // n is read before the delete, so the return value does not touch freed memory.
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The control arrives with one reference; QueryInterface adds the caller's and Release
        // drops the creation one, so an unsupported riid destroys the control and returns the
        // error.
        FlashControl* control = CreateFlashControl();
        if (!control) return E_OUTOFMEMORY;
        HRESULT hr = control->QueryInterface(riid, out);
        control->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        // Locks go into the same total as live objects, so a locked server reports that it cannot
        // unload.
        if (lock) AddServerRef();
        else ReleaseServerRef();
        return S_OK;
    }

private:
    // The private destructor means a factory can only be destroyed through Release.
    ~ClassFactory() { ReleaseServerRef(); }
    ULONG refs_ = 1;
};

std::wstring ServerPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the full buffer length when it truncates, so the buffer
        // doubles from MAX_PATH until the returned length is shorter; zero means failure, and the
        // error is left for GetLastError.
        DWORD n = ::GetModuleFileNameW(Module(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetModule(instance);
        ::DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnregisterWindowClass();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kClassId) return CLASS_E_CLASSNOTAVAILABLE;
    ClassFactory* factory = nullptr;
    try {
        // Exceptions must not cross the COM boundary, so a throwing new becomes E_OUTOFMEMORY.
        factory = new ClassFactory();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = factory->QueryInterface(riid, out);
    // This uses the same handoff as CreateInstance: the factory's initial reference is dropped
    // after the caller's reference is added.
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow() { return ServerRefs() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    try {
        std::wstring path = ServerPath();
        // An empty path means GetModuleFileNameW failed, and its error becomes the result.
        if (path.empty()) return HRESULT_FROM_WIN32(::GetLastError());
        return RegisterServer(path);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI DllUnregisterServer() {
    try {
        std::wstring path = ServerPath();
        if (path.empty()) return HRESULT_FROM_WIN32(::GetLastError());
        return UnregisterServer(path);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // extern "C"
