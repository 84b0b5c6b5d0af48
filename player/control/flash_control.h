// The control object: our player behind the OLE interfaces a control host uses.
// Everything runs on the thread of the apartment that created it (the host's UI thread).
#pragma once

#include "player/control/events.h"
#include "player/core/player.h"

#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <deque>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace glimmer::control {

// The context menu's entries; Menu off leaves only the one about the player.
enum MenuCommand : UINT { kMenuPlay = 1, kMenuLoop = 2, kMenuAbout = 3 };
HMENU BuildContextMenu(bool full, bool playing, bool loop);

class FlashControl final : public IOleObject,
                           public IOleInPlaceObject,
                           public IOleControl,
                           public IViewObject2,
                           public IDispatch,
                           public IProvideClassInfo2,
                           public IConnectionPointContainer,
                           public IPersistStreamInit {
public:
    FlashControl();
    FlashControl(const FlashControl&) = delete;
    FlashControl& operator=(const FlashControl&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** out) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT pos) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** out) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** out) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

    // IViewObject, IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice, HDC dc,
                      LPCRECTL bounds, LPCRECTL windowBounds, BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR),
                      ULONG_PTR contArg) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* error, UINT* argError) override;

    // IProvideClassInfo, IProvideClassInfo2 (no type library: only the event interface's id)
    STDMETHODIMP GetClassInfo(ITypeInfo** out) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;

    // IPersist, IPersistStreamInit: nothing to persist, but some hosts insist on InitNew
    STDMETHODIMP GetClassID(CLSID* clsid) override { return GetUserClassID(clsid); }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(LPSTREAM) override { return S_OK; }
    STDMETHODIMP Save(LPSTREAM, BOOL) override { return S_OK; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override { return S_OK; }

private:
    ~FlashControl();

    enum class Kind { Text, Flag, Number };
    struct Setting {
        const wchar_t* name;
        DISPID id;
        Kind kind;
        std::wstring text;
        bool flag = false;
        long number = 0;
    };
    Setting* FindSetting(DISPID id);
    HRESULT PutSetting(Setting& s, const VARIANT& value);
    HRESULT GetSetting(const Setting& s, VARIANT* result);
    HRESULT CallMethod(DISPID id, DISPPARAMS* params, VARIANT* result, UINT* argError);

    HRESULT Activate(HWND parent, LPCRECT pos);
    void Deactivate();
    void LoadMovie(const std::wstring& url);
    void StartTimer();
    void Changed();  // the picture may have changed: repaint the window, tell view sinks
    void Stepped();  // the movie moved on: the same, when its picture did change
    void Tell();     // a new picture for hosts that copy it
    // The window's frame drawn again where the picture changed, those parts shown (or
    // invalidated while the window is hidden); says whether any did.
    bool RefreshWindowFrame();
    bool ShowParts(const std::vector<player::PixelRect>& parts);
    void PaintWindow(HDC dc, const RECT& paint);
    // The picture at this size, rendered again only after a change or at another size:
    // hosts may paint the control far more often than its frames change.
    const raster::Frame& CurrentFrame(int width, int height);
    void ShowContextMenu(POINT at);
    void FireQueued();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    ULONG refs_ = 1;
    player::Player player_;
    std::vector<Setting> settings_;
    ConnectionPoint events_;

    IOleClientSite* site_ = nullptr;
    IOleInPlaceSite* inPlaceSite_ = nullptr;
    IOleAdviseHolder* adviseHolder_ = nullptr;
    IAdviseSink* viewSink_ = nullptr;
    DWORD viewSinkAspects_ = 0, viewSinkFlags_ = 0;
    HWND window_ = nullptr;
    RECT pos_{0, 0, 0, 0};
    SIZEL extent_{0, 0};  // HIMETRIC
    DWORD lastTick_ = 0;
    raster::Frame frame_;  // the window's picture, kept up to date part by part
    bool frameStale_ = true;
    raster::Frame spare_;  // a picture asked for at another size than the window's
    bool spareStale_ = true;
    LRESULT serial_ = 1;
    struct RegionDeleter {
        void operator()(HRGN region) const noexcept { ::DeleteObject(region); }
    };
    using Region = std::unique_ptr<std::remove_pointer_t<HRGN>, RegionDeleter>;
    Region paintRegion_;                  // the update region of a paint, made once
    Region changedRegion_, partRegion_;   // what changed in one step, made once
    std::vector<unsigned char> regionData_;
    std::deque<std::pair<std::wstring, std::wstring>> pending_;
};

// The control window's class goes with the server module.
void UnregisterWindowClass() noexcept;

// Creates a control with one reference; nullptr when out of memory.
FlashControl* CreateFlashControl() noexcept;

}  // namespace glimmer::control
