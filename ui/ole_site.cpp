/*
 * Creates an ActiveX control by class id, activates it in place inside a parent window, and drives
 * it late-bound through IDispatch. The constructor acquires the control's interfaces one by one,
 * and Teardown releases whatever was acquired in reverse dependency order, both on failure and on
 * destruction. Property and method calls go through the private Invoke, which lends Variant
 * contents to DISPPARAMS and turns failed HRESULTs and dispatch exceptions into EOleSysError.
 * Events arrive through one Sink joined at a connection point; the Sink reads the site's onError_
 * through a pointer until Detach cuts it off.
 */
#include "ui/ole_site.h"

#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ui {

namespace {

// Trailing CR, LF, spaces and periods are stripped so the text fits inside a longer message; a
// code with no system text becomes "OLE error " followed by eight hex digits.
std::string SystemText(HRESULT code) {
    char* buffer = nullptr;
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text;
    if (n && buffer) text.assign(buffer, n);
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) {
        char fallback[40];
        std::snprintf(fallback, sizeof fallback, "OLE error %08lX", static_cast<unsigned long>(code));
        text = fallback;
    }
    return text;
}

std::string Narrow(const wchar_t* text) {
    if (!text || !*text) return {};
    // The first call only measures, and n counts the terminator: L"ab" gives n == 3 and a two-byte
    // string; the second call writes the terminator into the string's own end slot.
    int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // A failed conversion returns 0, and a string that is only the terminator returns 1; both give
    // an empty result.
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// HIMETRIC units are hundredths of a millimetre, 2540 to the inch, so 96 pixels at 96 dpi give
// 2540; MulDiv rounds the result.
LONG ToHimetric(int pixels, int dpi) { return ::MulDiv(pixels, 2540, dpi); }

// Falls back to 96 when the screen DC cannot be had or reports a non-positive value.
int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The pointer is nulled before Release, so code reached from inside Release already sees it gone,
// and a second Teardown finds nothing to release.
template <class T>
void ReleaseAndNull(T*& p) noexcept {
    if (p) {
        T* q = p;
        p = nullptr;
        q->Release();
    }
}

// Only failure codes raise; S_FALSE and other success codes pass.
void Check(HRESULT hr) {
    if (FAILED(hr)) ThrowOleError(hr);
}

}  // namespace

// A non-empty detail replaces the system wording, but the HRESULT is always carried.
void ThrowOleError(HRESULT code, const std::string& detail) {
    throw EOleSysError(detail.empty() ? SystemText(code) : detail, code);
}

// ---- Variant

Variant::Variant(const wchar_t* text) : Variant() {
    // A null pointer becomes an empty BSTR. If allocation fails, vt is still VT_EMPTY, so the
    // destructor of the already-built object frees nothing.
    v_.bstrVal = ::SysAllocString(text ? text : L"");
    if (!v_.bstrVal) ThrowOleError(E_OUTOFMEMORY);
    v_.vt = VT_BSTR;
}

Variant::Variant(const std::wstring& text) : Variant() {
    // Length comes from size(), so embedded nulls are kept.
    v_.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!v_.bstrVal) ThrowOleError(E_OUTOFMEMORY);
    v_.vt = VT_BSTR;
}

Variant::Variant(bool value) noexcept : Variant() {
    v_.vt = VT_BOOL;
    v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(int value) noexcept : Variant() {
    v_.vt = VT_I4;
    v_.lVal = value;
}

// VariantCopy copies the contents; for a BSTR that means a copy of the string. A failure raises,
// and the delegated object's destructor clears whatever is there.
Variant::Variant(const Variant& other) : Variant() { Check(::VariantCopy(&v_, const_cast<VARIANT*>(&other.v_))); }

// The source is reset to VT_EMPTY so its destructor frees nothing that now belongs here.
Variant::Variant(Variant&& other) noexcept : v_(other.v_) { ::VariantInit(&other.v_); }

// Copy-and-swap: the old contents leave with `other` and are cleared when it is destroyed.
Variant& Variant::operator=(Variant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
}

std::wstring Variant::AsText() const {
    VARIANT v;
    ::VariantInit(&v);
    // The conversion writes into a temporary, so v_ keeps its own type; the temporary BSTR is
    // copied by SysStringLen and then cleared.
    Check(::VariantChangeType(&v, const_cast<VARIANT*>(&v_), 0, VT_BSTR));
    std::wstring text(v.bstrVal ? v.bstrVal : L"", v.bstrVal ? ::SysStringLen(v.bstrVal) : 0);
    ::VariantClear(&v);
    return text;
}

bool Variant::AsBool() const {
    VARIANT v;
    ::VariantInit(&v);
    Check(::VariantChangeType(&v, const_cast<VARIANT*>(&v_), 0, VT_BOOL));
    // Any value other than VARIANT_FALSE counts as true.
    return v.boolVal != VARIANT_FALSE;
}

int Variant::AsInt() const {
    VARIANT v;
    ::VariantInit(&v);
    Check(::VariantChangeType(&v, const_cast<VARIANT*>(&v_), 0, VT_I4));
    return static_cast<int>(v.lVal);
}

// ---- the site objects

// Client site, in-place site, a frame that does nothing, and the ambient properties.
class ActiveXSite::Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
public:
    // refs_ starts at 1; that reference belongs to ActiveXSite::site_ and is given up in Teardown.
    Site(HWND parent, const RECT& bounds) : parent_(parent), bounds_(bounds) {}
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;
    void SetBounds(const RECT& bounds) { bounds_ = bounds; }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is always answered with the IOleClientSite pointer, so every query for identity
        // yields the same address.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) *out = static_cast<IOleInPlaceFrame*>(this);
        else if (riid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    // The destructor is private, so only the last Release deletes.
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of both the site and the frame)
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = parent_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // The frame handed out is this same object, AddRef'd because the caller releases it. There is
    // no document window, and position and clip are both the current bounds. The frame window is
    // the top-level ancestor of the parent, and no accelerators are offered.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            AddRef();
        }
        if (document) *document = nullptr;
        if (pos) *pos = bounds_;
        if (clip) *clip = bounds_;
        if (info) {
            info->fMDIApp = FALSE;
            info->hwndFrame = ::GetAncestor(parent_, GA_ROOT);
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow, IOleInPlaceFrame: no tool space, menus or status line
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: ambient properties
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // Only property gets are answered. User mode reads true, UI-dead, hatching, grab handles
        // and message reflection read false, and every other ambient answers
        // DISP_E_MEMBERNOTFOUND.
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        auto answer = [&](bool value) {
            if (result) {
                ::VariantInit(result);
                result->vt = VT_BOOL;
                result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        };
        switch (id) {
        case DISPID_AMBIENT_USERMODE: return answer(true);
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_SHOWHATCHING:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_MESSAGEREFLECT: return answer(false);
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    ~Site() = default;
    ULONG refs_ = 1;
    HWND parent_;
    RECT bounds_;
};

// The event sink: every Invoke goes to the handler.
class ActiveXSite::Sink final : public IDispatch {
public:
    // onError points at ActiveXSite::onError_, so a later SetErrorHandler reaches events too.
    // Detach clears both members so a Sink the control still holds after teardown calls nothing.
    Sink(const IID& events, EventHandler handler, ErrorHandler* onError)
        : events_(events), handler_(std::move(handler)), onError_(onError) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    void Detach() noexcept { onError_ = nullptr, handler_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The event IID is answered too, since the control may query its sink for that interface.
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != events_) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    // Always returns S_OK, so nothing the handler does reaches the control as an error.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (result) ::VariantInit(result);
        // With the extra reference, Hold's Release at scope end is what may delete the Sink once
        // an unadvise inside the handler has dropped the connection's reference.
        AddRef();  // the handler may unadvise us
        struct Hold {
            Sink* self;
            ~Hold() { self->Release(); }
        } hold{this};
        if (!handler_) return S_OK;
        EventHandler handler = handler_;  // survives a Detach inside the call
        // Copied because onError_ lives in the ActiveXSite, which the call may change.
        ErrorHandler onError = onError_ ? *onError_ : ErrorHandler();
        try {
            std::vector<Variant> args;
            const UINT n = params ? params->cArgs : 0;
            args.reserve(n);
            // rgvarg holds the last argument first; walking from n-1 down to 0 gives declared
            // order. With three arguments, rgvarg[2] becomes args[0].
            for (UINT i = n; i-- > 0;) {
                Variant v;
                // VariantCopyInd dereferences by-reference arguments, so the handler sees values,
                // and changes to args never reach the control.
                Check(::VariantCopyInd(v.Get(), &params->rgvarg[i]));
                args.push_back(std::move(v));
            }
            handler(id, args);
        } catch (...) {
            if (onError) {
                // An exception from the error handler itself is swallowed here.
                try {
                    onError(std::current_exception());
                } catch (...) {
                }
            }
        }
        return S_OK;
    }

private:
    ~Sink() = default;
    ULONG refs_ = 1;
    IID events_;
    EventHandler handler_;
    ErrorHandler* onError_;
};

// ---- ActiveXSite

ActiveXSite::ActiveXSite(HWND parent, const CLSID& clsid, const RECT& bounds, bool visible)
    : parent_(parent), bounds_(bounds), visible_(visible) {
    try {
        // Only in-process servers are tried; a class without one fails here.
        Check(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&object_)));
        // Created before SetClientSite so the control can query it during activation.
        site_ = new Site(parent_, bounds_);
        Check(object_->SetClientSite(static_cast<IOleClientSite*>(site_)));
        const int dpi = ScreenDpi();
        // SetExtent takes HIMETRIC, so the pixel size is converted with the screen's dpi.
        SIZEL extent{ToHimetric(bounds_.right - bounds_.left, dpi), ToHimetric(bounds_.bottom - bounds_.top, dpi)};
        Check(object_->SetExtent(DVASPECT_CONTENT, &extent));
        Check(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site_), 0, parent_, &bounds_));
        Check(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace_)));
        Check(inPlace_->SetObjectRects(&bounds_, &bounds_));
        Check(object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_)));
        // IViewObject is optional; without it PaintTo raises E_NOINTERFACE.
        if (FAILED(object_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view_)))) view_ = nullptr;
        if (!visible_) {
            if (HWND window = ControlWindow()) ::ShowWindow(window, SW_HIDE);
        }
    } catch (...) {
        Teardown();
        throw;
    }
}

ActiveXSite::~ActiveXSite() { Teardown(); }

// Events are unadvised first so none reaches a sink being dropped. The control is deactivated
// before its interfaces go, and the client site is cleared so the control drops its reference to
// the Site before the Site's own reference is released.
void ActiveXSite::Teardown() noexcept {
    if (point_) {
        if (cookie_) point_->Unadvise(cookie_);
        cookie_ = 0;
        ReleaseAndNull(point_);
    }
    if (sink_) {
        sink_->Detach();
        ReleaseAndNull(sink_);
    }
    if (inPlace_) {
        inPlace_->InPlaceDeactivate();
        ReleaseAndNull(inPlace_);
    }
    ReleaseAndNull(view_);
    ReleaseAndNull(dispatch_);
    if (object_) {
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        ReleaseAndNull(object_);
    }
    ReleaseAndNull(site_);
}

// The VARIANTARGs are shallow copies; the Variants in `reversed` keep ownership and free them. For
// a put, the single named argument DISPID_PROPERTYPUT marks the value, and no result is requested.
Variant ActiveXSite::Invoke(DISPID id, WORD flags, std::vector<Variant>& reversed, bool put) {
    if (!dispatch_) ThrowOleError(E_UNEXPECTED);
    std::vector<VARIANTARG> args;
    args.reserve(reversed.size());
    for (Variant& v : reversed) args.push_back(*v.Get());  // borrowed: the Variants keep ownership
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), put ? &named : nullptr, static_cast<UINT>(args.size()), put ? 1u : 0u};
    Variant result;
    EXCEPINFO error{};
    UINT argError = 0;
    HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : result.Get(), &error,
                                   &argError);
    // With DISP_E_EXCEPTION, the EXCEPINFO is filled in if deferred, its description becomes the
    // message, and its scode, when non-zero, replaces hr. All three BSTRs are freed before
    // raising.
    if (hr == DISP_E_EXCEPTION) {
        if (error.pfnDeferredFillIn) error.pfnDeferredFillIn(&error);
        std::string text = Narrow(error.bstrDescription);
        HRESULT code = error.scode ? error.scode : hr;
        ::SysFreeString(error.bstrDescription);
        ::SysFreeString(error.bstrSource);
        ::SysFreeString(error.bstrHelpFile);
        ThrowOleError(code, text);
    }
    Check(hr);
    return result;
}

void ActiveXSite::SetProperty(DISPID id, const Variant& value) {
    // A single argument needs no reversing.
    std::vector<Variant> args{value};
    Invoke(id, DISPATCH_PROPERTYPUT, args, true);
}

Variant ActiveXSite::GetProperty(DISPID id) {
    std::vector<Variant> none;
    return Invoke(id, DISPATCH_PROPERTYGET, none, false);
}

DISPID ActiveXSite::IdOf(const wchar_t* name) {
    if (!dispatch_) ThrowOleError(E_UNEXPECTED);
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // An unknown name raises, typically DISP_E_UNKNOWNNAME, so no DISPID_UNKNOWN is ever returned.
    Check(dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    return id;
}

Variant ActiveXSite::Call(const wchar_t* name, std::initializer_list<Variant> args) { return Call(IdOf(name), args); }

Variant ActiveXSite::Call(DISPID id, std::initializer_list<Variant> args) {
    // Call(id, {a, b}) passes rgvarg {b, a}.
    std::vector<Variant> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());  // dispatch takes the last argument first
    // Both flags are set so a member the control exposes as a property can also be fetched this
    // way.
    return Invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, reversed, false);
}

void ActiveXSite::Advise(const IID& events, EventHandler handler) {
    if (!object_) ThrowOleError(E_UNEXPECTED);
    if (point_) {  // one connection per site: a new handler replaces the old one
        if (cookie_) point_->Unadvise(cookie_);
        cookie_ = 0;
        ReleaseAndNull(point_);
    }
    if (sink_) {
        sink_->Detach();
        ReleaseAndNull(sink_);
    }
    IConnectionPointContainer* container = nullptr;
    // The container is needed only for the lookup and is released right after it.
    Check(object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    HRESULT hr = container->FindConnectionPoint(events, &point_);
    container->Release();
    // point_ is reset because FindConnectionPoint may leave any value in it on failure.
    if (FAILED(hr)) {
        point_ = nullptr;
        ThrowOleError(hr);
    }
    sink_ = new Sink(events, std::move(handler), &onError_);
    hr = point_->Advise(static_cast<IDispatch*>(sink_), &cookie_);
    // A refused Advise undoes the lookup and the sink, so the site is left with no connection at
    // all.
    if (FAILED(hr)) {
        cookie_ = 0;
        ReleaseAndNull(point_);
        sink_->Detach();
        ReleaseAndNull(sink_);
        ThrowOleError(hr);
    }
}

void ActiveXSite::PaintTo(HDC dc, int x, int y) {
    if (!view_) ThrowOleError(E_NOINTERFACE);
    // The picture is drawn at the site's current size, offset to (x, y); lindex -1 and no target
    // device ask for the whole content on screen.
    RECTL target{x, y, x + (bounds_.right - bounds_.left), y + (bounds_.bottom - bounds_.top)};
    Check(view_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &target, nullptr, nullptr, 0));
}

void ActiveXSite::SetBounds(const RECT& bounds) {
    bounds_ = bounds;
    // The Site's copy is updated so later GetWindowContext calls report the new rectangle.
    if (site_) site_->SetBounds(bounds);
    if (object_) {
        const int dpi = ScreenDpi();
        SIZEL extent{ToHimetric(bounds.right - bounds.left, dpi), ToHimetric(bounds.bottom - bounds.top, dpi)};
        // The extent is set without a check; only the in-place move below can raise.
        object_->SetExtent(DVASPECT_CONTENT, &extent);
    }
    if (inPlace_) Check(inPlace_->SetObjectRects(&bounds_, &bounds_));
}

void ActiveXSite::Repaint() {
    // Invalidates the whole window and paints it at once, unlike Update, which paints only what is
    // already invalid.
    if (HWND window = ControlWindow()) ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void ActiveXSite::Update() {
    if (HWND window = ControlWindow()) ::UpdateWindow(window);
}

void ActiveXSite::SetVisible(bool visible) {
    visible_ = visible;
    // SW_SHOWNA shows the window without activating it.
    if (HWND window = ControlWindow()) ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

HWND ActiveXSite::ControlWindow() const noexcept {
    HWND window = nullptr;
    // A windowless control, one whose GetWindow fails, and a site after Teardown all give nullptr.
    if (!inPlace_ || FAILED(inPlace_->GetWindow(&window))) return nullptr;
    return window;
}

}  // namespace ui
