/*
 * An embeddable movie-player control: one object answers the OLE embedding, in-place, view,
 * dispatch, class-info, connection-point and persistence interfaces, and drives player_, which
 * renders a movie into BGRA frames. The host changes a Setting or calls a method through Invoke;
 * these feed the player and then Changed, which marks the cached frames stale, repaints what
 * changed and tells the view sink. After DoVerb activates it in place, a child window made by
 * Activate carries the frame timer, input and painting, and the window procedure finds this object
 * through GWLP_USERDATA. FSCommands from the movie are queued and fired as events, one posted
 * message each.
 */
#include "player/control/flash_control.h"

#include "player/control/ids.h"
#include "player/control/module.h"

#include <oleauto.h>

#include <algorithm>
#include <cwctype>
#include <new>

namespace glimmer::control {

namespace {

// Registered on the first activation in the module and shared by every control;
// UnregisterWindowClass removes it.
constexpr wchar_t kWindowClass[] = L"GlimmerPlayerView";
// Tells the window to fire one queued FSCommand event.
constexpr UINT kFireMessage = WM_APP + 0x150;
constexpr UINT_PTR kFrameTimer = 1;
constexpr int kDefaultWidth = 550, kDefaultHeight = 400;  // pixels, the empty stage

// Registered on the first call and then kept; a failed registration gives 0, which HandleMessage
// checks before comparing.
UINT TestFsCommandMessage() {
    static const UINT message = ::RegisterWindowMessageW(kTestFsCommandMessage);
    return message;
}

// Case is ignored one character at a time: "play" matches "Play", but "Play" and "Playing" differ
// because one name ends first.
bool SameNameNoCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b)) return false;
    return *a == *b;
}

struct Method {
    const wchar_t* name;
    DISPID id;
};
// The methods known by name; GetIDsOfNames searches them after the settings.
constexpr Method kMethods[] = {
    {L"Play", dispid::Play},           {L"Stop", dispid::Stop},
    {L"IsPlaying", dispid::IsPlaying}, {L"LoadMovie", dispid::LoadMovie},
    {L"Rewind", dispid::Rewind},       {L"GotoFrame", dispid::GotoFrame},
    {L"TotalFrames", dispid::TotalFrames}, {L"CurrentFrame", dispid::CurrentFrame},
};

// HIMETRIC units are hundredths of a millimetre, 2540 to the inch: at 96 dpi the 550-pixel default
// width is MulDiv(550, 2540, 96) = 14552.
LONG PixelsToHimetric(int pixels, int dpi) { return ::MulDiv(pixels, 2540, dpi); }
int HimetricToPixels(LONG himetric, int dpi) { return ::MulDiv(himetric, dpi, 2540); }
int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    // Falls back to 96 when there is no screen DC or it reports no positive value.
    int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Keys for the movie's buttons: the special keys from their key-down, characters from
// WM_CHAR (the special keys' own characters are left to the key-down).
int VirtualButtonKey(WPARAM vk) {
    switch (vk) {
    case VK_LEFT: return player::kKeyLeft;
    case VK_RIGHT: return player::kKeyRight;
    case VK_HOME: return player::kKeyHome;
    case VK_END: return player::kKeyEnd;
    case VK_INSERT: return player::kKeyInsert;
    case VK_DELETE: return player::kKeyDelete;
    case VK_BACK: return player::kKeyBackspace;
    case VK_RETURN: return player::kKeyEnter;
    case VK_UP: return player::kKeyUp;
    case VK_DOWN: return player::kKeyDown;
    case VK_PRIOR: return player::kKeyPageUp;
    case VK_NEXT: return player::kKeyPageDown;
    case VK_TAB: return player::kKeyTab;
    case VK_ESCAPE: return player::kKeyEscape;
    // Any other key gives 0, which HandleMessage treats as no key for the movie.
    default: return 0;
    }
}

// Only printable ASCII from 32 to 126; the WM_CHAR of Enter, Tab, Backspace or Escape gives 0, so
// those keys come only from their key-down.
int CharButtonKey(WPARAM ch) { return ch >= 32 && ch < 127 ? static_cast<int>(ch) : 0; }

// Draws the part `part` of a BGRA frame with the frame's top-left at (x, y);
// StretchDIBits works on any DC, metafiles included.
void Blit(HDC dc, int x, int y, const raster::Frame& frame, RECT part) {
    // The part is clamped to the frame; a part wholly outside ends empty and draws nothing.
    part.left = std::max(part.left, 0L);
    part.top = std::max(part.top, 0L);
    part.right = std::min(part.right, static_cast<LONG>(frame.width));
    part.bottom = std::min(part.bottom, static_cast<LONG>(frame.height));
    if (part.right <= part.left || part.bottom <= part.top) return;
    const int w = static_cast<int>(part.right - part.left), h = static_cast<int>(part.bottom - part.top);
    // the rows of the part as a top-down picture of their own: no doubt about the origin
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // The whole frame's width makes each source row frame.width pixels long; the negative height
    // marks top-down rows. For a 100x50 frame and part (10,20)-(30,25): rows starts at pixel 2000,
    // w = 20, h = 5, drawn at (x+10, y+20) from source column 10, row 0.
    info.bmiHeader.biWidth = frame.width;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t* rows = frame.pixels.data() + static_cast<std::size_t>(part.top) * frame.width;
    ::StretchDIBits(dc, x + static_cast<int>(part.left), y + static_cast<int>(part.top), w, h, static_cast<int>(part.left), 0, w,
                    h, rows, &info, DIB_RGB_COLORS, SRCCOPY);
}

// The whole frame, drawn with its top-left at (x, y).
void Blit(HDC dc, int x, int y, const raster::Frame& frame) { Blit(dc, x, y, frame, RECT{0, 0, frame.width, frame.height}); }

// HandleMessage answers this message with the current serial_.
UINT PictureSerialMessage() {
    static const UINT message = ::RegisterWindowMessageW(kPictureSerialMessage);
    return message;
}

void ShowAbout(HWND owner) {
    ::MessageBoxW(owner, L"Glimmer Player\nA small player of vector movies.", L"About Glimmer Player",
                  MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// With full off only the About item appears; the check marks show the playing and loop state at
// the moment the menu is built.
HMENU BuildContextMenu(bool full, bool playing, bool loop) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return nullptr;
    if (full) {
        ::AppendMenuW(menu, MF_STRING | (playing ? MF_CHECKED : MF_UNCHECKED), kMenuPlay, L"&Play");
        ::AppendMenuW(menu, MF_STRING | (loop ? MF_CHECKED : MF_UNCHECKED), kMenuLoop, L"&Loop");
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    ::AppendMenuW(menu, MF_STRING, kMenuAbout, L"About Glimmer Player...");
    return menu;
}

void UnregisterWindowClass() noexcept { ::UnregisterClassW(kWindowClass, Module()); }

// Returns nullptr instead of throwing when allocation or construction fails.
FlashControl* CreateFlashControl() noexcept {
    try {
        return new FlashControl();
    } catch (...) {
        return nullptr;
    }
}

// events_ counts its references on the control's IOleObject and names the control as its
// container.
FlashControl::FlashControl()
    : events_(static_cast<IOleObject*>(this), static_cast<IConnectionPointContainer*>(this), kEventsId) {
    // the control's own defaults; hosts put their layout's values over them
    auto text = [](const wchar_t* name, DISPID id, const wchar_t* value = L"") {
        return Setting{name, id, Kind::Text, value, false, 0};
    };
    auto flag = [](const wchar_t* name, DISPID id, bool value) { return Setting{name, id, Kind::Flag, {}, value, 0}; };
    // Each entry is a property that Invoke gets and puts by its DISPID; Kind chooses the VARIANT
    // type GetSetting returns and PutSetting converts to.
    settings_ = {
        text(L"Movie", dispid::Movie),
        flag(L"Menu", dispid::Menu, true),
        text(L"Scale", dispid::Scale, L"ShowAll"),
        flag(L"Playing", dispid::Playing, true),
        flag(L"Loop", dispid::Loop, true),
        text(L"Quality", dispid::Quality, L"High"),
        text(L"WMode", dispid::WMode, L"Window"),
        text(L"BGColor", dispid::BGColor),
        text(L"SAlign", dispid::SAlign),
        text(L"Base", dispid::Base),
        text(L"AllowScriptAccess", dispid::AllowScriptAccess),
        text(L"AllowNetworking", dispid::AllowNetworking, L"all"),
        text(L"AllowFullScreen", dispid::AllowFullScreen, L"false"),
        flag(L"DeviceFont", dispid::DeviceFont, false),
        flag(L"EmbedMovie", dispid::EmbedMovie, false),
        flag(L"SeamlessTabbing", dispid::SeamlessTabbing, true),
        flag(L"Profile", dispid::Profile, false),
        Setting{L"ProfilePort", dispid::ProfilePort, Kind::Number, {}, false, 0},
    };
    int dpi = ScreenDpi();
    // The empty stage's 550x400 pixels in HIMETRIC at the screen's DPI, until the host calls
    // SetExtent.
    extent_ = {PixelsToHimetric(kDefaultWidth, dpi), PixelsToHimetric(kDefaultHeight, dpi)};
    // The movie's commands wait for the message loop: a host never sees an event from
    // inside one of its own calls.
    player_.SetFsCommandHandler([this](const std::string& command, const std::string& args) {
        // Queued even without a window; Activate posts the message once it has one.
        pending_.emplace_back(FromMovieText(command), FromMovieText(args));
        if (window_) ::PostMessageW(window_, kFireMessage, 0, 0);
    });
    // Paired with the ReleaseServerRef in the destructor.
    AddServerRef();
}

FlashControl::~FlashControl() {
    if (window_) {
        // the window must not reach this object any more
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    // Sinks are released before the site and advise pointers.
    events_.DropAll();
    if (inPlaceSite_) inPlaceSite_->Release();
    if (site_) site_->Release();
    if (adviseHolder_) adviseHolder_->Release();
    if (viewSink_) viewSink_->Release();
    ReleaseServerRef();
}

// ---- IUnknown

STDMETHODIMP FlashControl::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each interface is handed out through its own base; IUnknown goes through IOleObject, the
    // same base events_ forwards its counts to, so all pointers share one count.
    if (riid == IID_IUnknown || riid == IID_IOleObject) *out = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject) *out = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleControl) *out = static_cast<IOleControl*>(this);
    else if (riid == IID_IViewObject || riid == IID_IViewObject2) *out = static_cast<IViewObject2*>(this);
    else if (riid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2) *out = static_cast<IProvideClassInfo2*>(this);
    else if (riid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer*>(this);
    else if (riid == IID_IPersist || riid == IID_IPersistStreamInit) *out = static_cast<IPersistStreamInit*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// One count for every interface, the connection point included; Release deletes the object when it
// reaches zero.
STDMETHODIMP_(ULONG) FlashControl::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) FlashControl::Release() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

// ---- IOleObject

STDMETHODIMP FlashControl::SetClientSite(IOleClientSite* site) {
    // AddRef before Release, so passing the site that is already set does not free it in between.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

STDMETHODIMP FlashControl::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
}

STDMETHODIMP FlashControl::Close(DWORD) {
    // Destroys the window and leaves the in-place state before the advise sinks hear OnClose.
    Deactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

STDMETHODIMP FlashControl::GetMoniker(DWORD, DWORD, IMoniker** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FlashControl::GetClipboardData(DWORD, IDataObject** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FlashControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT pos) {
    // A site passed with the verb is taken only when none is set yet.
    if (site && !site_) SetClientSite(site);
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
        // All activating verbs do the same in-place activation, then show the window that Activate
        // made hidden.
        HRESULT hr = Activate(parent, pos);
        if (SUCCEEDED(hr) && window_) ::ShowWindow(window_, SW_SHOWNA);
        return hr;
    }
    case OLEIVERB_HIDE:
        if (window_) ::ShowWindow(window_, SW_HIDE);
        return S_OK;
    default:
        // Negative verbs are predefined ones this control does not do; an unknown positive verb
        // gets OLEOBJ_S_INVALIDVERB.
        return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
    }
}

STDMETHODIMP FlashControl::EnumVerbs(IEnumOLEVERB** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FlashControl::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClassId;
    return S_OK;
}

STDMETHODIMP FlashControl::GetUserType(DWORD, LPOLESTR* type) {
    if (!type) return E_POINTER;
    static constexpr wchar_t kName[] = L"Glimmer Player";
    *type = static_cast<LPOLESTR>(::CoTaskMemAlloc(sizeof kName));
    if (!*type) return E_OUTOFMEMORY;
    std::copy(std::begin(kName), std::end(kName), *type);
    return S_OK;
}

STDMETHODIMP FlashControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // Only recorded here; Activate sizes the window from it when the site gives no rectangle.
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP FlashControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP FlashControl::Advise(IAdviseSink* sink, DWORD* cookie) {
    // The OLE advise holder is made on the first Advise and keeps the sinks from then on; Close
    // sends them OnClose.
    if (!adviseHolder_) {
        HRESULT hr = ::CreateOleAdviseHolder(&adviseHolder_);
        if (FAILED(hr)) return hr;
    }
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP FlashControl::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP FlashControl::EnumAdvise(IEnumSTATDATA** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(out) : E_NOTIMPL;
}

STDMETHODIMP FlashControl::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
              OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
}

// ---- in place

HRESULT FlashControl::Activate(HWND parent, LPCRECT pos) {
    // Activating twice is harmless; a client site is required, since the in-place site comes from
    // it.
    if (window_) return S_OK;
    if (!site_) return E_UNEXPECTED;
    IOleInPlaceSite* inPlace = nullptr;
    HRESULT hr = site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace));
    if (FAILED(hr) || !inPlace) return FAILED(hr) ? hr : E_NOINTERFACE;
    // A site that refuses gets no OnInPlaceActivate.
    if (inPlace->CanInPlaceActivate() != S_OK) {
        inPlace->Release();
        return E_FAIL;
    }
    inPlace->OnInPlaceActivate();

    HWND siteWindow = nullptr;
    // The site's own window is preferred over the parent passed to DoVerb.
    if (SUCCEEDED(inPlace->GetWindow(&siteWindow)) && siteWindow) parent = siteWindow;
    RECT rect = pos ? *pos : RECT{0, 0, 0, 0};
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT posRect{}, clipRect{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof frameInfo;
    // The site's position rectangle replaces the one passed in.
    if (SUCCEEDED(inPlace->GetWindowContext(&frame, &document, &posRect, &clipRect, &frameInfo))) rect = posRect;
    if (frame) frame->Release();
    if (document) document->Release();
    // An empty rectangle takes the extent's size: the default 14552 x 10583 HIMETRIC at 96 dpi
    // gives back 550 x 400 pixels.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        int dpi = ScreenDpi();
        rect.right = rect.left + HimetricToPixels(extent_.cx, dpi);
        rect.bottom = rect.top + HimetricToPixels(extent_.cy, dpi);
    }
    // With no parent at all, OnInPlaceActivate is undone before failing.
    if (!parent) {
        inPlace->OnInPlaceDeactivate();
        inPlace->Release();
        return E_INVALIDARG;
    }

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The class is registered only when the module does not have it yet.
    if (!::GetClassInfoExW(Module(), kWindowClass, &wc)) {
        wc = {};
        wc.cbSize = sizeof wc;
        // its own DC: a paint many times a second then sets up no new one each time
        wc.style = CS_DBLCLKS | CS_OWNDC;
        wc.lpfnWndProc = &FlashControl::WindowProc;
        wc.hInstance = Module();
        wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kWindowClass;
        ::RegisterClassExW(&wc);  // a failure shows in CreateWindowExW
    }
    pos_ = rect;
    // hidden at first: DoVerb shows it once it is in place
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.left, rect.top,
                                    rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, Module(), this);
    if (!window) {
        DWORD error = ::GetLastError();
        inPlace->OnInPlaceDeactivate();
        inPlace->Release();
        return HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_WINDOW_HANDLE);
    }
    // The site reference from QueryInterface is kept until Deactivate releases it.
    inPlaceSite_ = inPlace;
    // StartTimer needs window_, and commands queued before activation get their message only now.
    StartTimer();
    if (!pending_.empty()) ::PostMessageW(window_, kFireMessage, 0, 0);
    return S_OK;
}

void FlashControl::Deactivate() {
    if (window_) ::DestroyWindow(window_);  // WM_NCDESTROY clears window_
    window_ = nullptr;
    // The member is cleared before OnInPlaceDeactivate, so a re-entrant call does not deactivate
    // the site twice.
    if (inPlaceSite_) {
        IOleInPlaceSite* site = inPlaceSite_;
        inPlaceSite_ = nullptr;
        site->OnInPlaceDeactivate();
        site->Release();
    }
}

STDMETHODIMP FlashControl::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP FlashControl::InPlaceDeactivate() {
    Deactivate();
    return S_OK;
}

STDMETHODIMP FlashControl::SetObjectRects(LPCRECT pos, LPCRECT) {
    // The clip rectangle is ignored; pos_ keeps the position even while there is no window.
    if (!pos) return E_POINTER;
    pos_ = *pos;
    if (window_)
        ::SetWindowPos(window_, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

// ---- view

STDMETHODIMP FlashControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                                BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    // Drawn at the bounds' size: CurrentFrame gives the window's frame when the size matches it,
    // otherwise a separate one. Exceptions turn into HRESULTs here, since they must not cross the
    // COM call.
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    try {
        int w = static_cast<int>(bounds->right - bounds->left), h = static_cast<int>(bounds->bottom - bounds->top);
        if (w <= 0 || h <= 0) return S_OK;
        Blit(dc, static_cast<int>(bounds->left), static_cast<int>(bounds->top), CurrentFrame(w, h));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP FlashControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    // Only one view sink is kept; Tell calls it after each visible change.
    if (sink) sink->AddRef();
    if (viewSink_) viewSink_->Release();
    viewSink_ = sink;
    viewSinkAspects_ = aspects;
    viewSinkFlags_ = flags;
    return S_OK;
}

STDMETHODIMP FlashControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewSinkAspects_;
    if (flags) *flags = viewSinkFlags_;
    if (sink) {
        *sink = viewSink_;
        if (viewSink_) viewSink_->AddRef();
    }
    return S_OK;
}

STDMETHODIMP FlashControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

// ---- class info, connection points, persistence

STDMETHODIMP FlashControl::GetClassInfo(ITypeInfo** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FlashControl::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    // Only the default source dispatch interface is answered, and it is the events interface
    // events_ serves.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = kEventsId;
    return S_OK;
}

STDMETHODIMP FlashControl::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FlashControl::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the events interface has a connection point; its AddRef counts on the control.
    if (riid != kEventsId) return CONNECT_E_NOCONNECTION;
    *out = &events_;
    events_.AddRef();
    return S_OK;
}

STDMETHODIMP FlashControl::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    // Reports a saved size of 0.
    size->QuadPart = 0;
    return S_OK;
}

// ---- dispatch

STDMETHODIMP FlashControl::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP FlashControl::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP FlashControl::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    // Only the first name is a member: settings are searched, then methods, ignoring case, and a
    // later match replaces an earlier one.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    ids[0] = DISPID_UNKNOWN;
    if (names[0]) {
        for (const Setting& s : settings_)
            if (SameNameNoCase(names[0], s.name)) ids[0] = s.id;
        for (const Method& m : kMethods)
            if (SameNameNoCase(names[0], m.name)) ids[0] = m.id;
    }
    if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // named arguments: none of our members takes them
    for (UINT i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Any name after the first fails the call with DISP_E_UNKNOWNNAME, though ids[0] still
        // holds the member's id.
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

FlashControl::Setting* FlashControl::FindSetting(DISPID id) {
    // A linear search; method ids and unknown ids give nullptr.
    for (Setting& s : settings_)
        if (s.id == id) return &s;
    return nullptr;
}

HRESULT FlashControl::GetSetting(const Setting& s, VARIANT* result) {
    // A get with no place for the result succeeds and returns nothing.
    if (!result) return S_OK;
    ::VariantInit(result);
    switch (s.kind) {
    case Kind::Text:
        result->vt = VT_BSTR;
        result->bstrVal = ::SysAllocStringLen(s.text.data(), static_cast<UINT>(s.text.size()));
        if (!result->bstrVal) {
            result->vt = VT_EMPTY;
            return E_OUTOFMEMORY;
        }
        break;
    case Kind::Flag: {
        bool value = s.flag;
        // Once a movie is loaded, Playing reports the player's own state rather than the stored
        // flag.
        if (s.id == dispid::Playing && player_.HasMovie()) value = player_.IsPlaying();
        result->vt = VT_BOOL;
        result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case Kind::Number:
        result->vt = VT_I4;
        result->lVal = s.number;
        break;
    }
    return S_OK;
}

HRESULT FlashControl::PutSetting(Setting& s, const VARIANT& value) {
    VARIANT v;
    ::VariantInit(&v);
    const VARTYPE type = s.kind == Kind::Text ? VT_BSTR : s.kind == Kind::Flag ? VT_BOOL : VT_I4;
    // The value is converted to the setting's type; any failure becomes DISP_E_TYPEMISMATCH, and
    // Invoke then reports argument 0.
    HRESULT hr = ::VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, type);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    switch (s.kind) {
    // A null BSTR is taken as empty text.
    case Kind::Text: s.text.assign(v.bstrVal ? v.bstrVal : L"", v.bstrVal ? ::SysStringLen(v.bstrVal) : 0); break;
    case Kind::Flag: s.flag = v.boolVal != VARIANT_FALSE; break;
    case Kind::Number: s.number = v.lVal; break;
    }
    ::VariantClear(&v);

    // After storing, these settings act at once: Movie loads, Scale re-renders, Playing and Loop
    // go to the player; the rest only keep their values.
    switch (s.id) {
    case dispid::Movie: LoadMovie(s.text); break;
    case dispid::Scale:
        player_.SetScale(ToUtf8(s.text));
        Changed();
        break;
    case dispid::Playing:
        if (s.flag) player_.Play();
        else player_.Stop();
        break;
    case dispid::Loop: player_.SetLoop(s.flag); break;
    default: break;
    }
    return S_OK;
}

void FlashControl::LoadMovie(const std::wstring& url) {
    Setting* base = FindSetting(dispid::Base);
    // The path comes from the URL and the Base setting; the movie is unloaded first, so a failed
    // load leaves the player empty.
    std::wstring path = MoviePath(url, base ? base->text : std::wstring());
    player_.Unload();
    if (!path.empty()) {
        // Read here rather than by the player: wide paths, and a directory or a locked file
        // is just an unreadable movie.
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size{};
            std::vector<std::uint8_t> data;
            // Only a file whose size is above 0 and within swf::Limits' maxFileSize is read; a
            // short read clears the data and nothing loads.
            if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
                size.QuadPart <= static_cast<LONGLONG>(swf::Limits{}.maxFileSize)) {
                data.resize(static_cast<std::size_t>(size.QuadPart));
                DWORD read = 0;
                if (!::ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &read, nullptr) || read != data.size())
                    data.clear();
            }
            ::CloseHandle(file);
            if (!data.empty()) player_.LoadBytes(data);
        }
    }
    Setting* playing = FindSetting(dispid::Playing);
    Setting* loop = FindSetting(dispid::Loop);
    // The Playing and Loop settings carry over to each new movie.
    if (player_.HasMovie()) {
        player_.SetLoop(loop && loop->flag);
        if (playing && playing->flag) player_.Play();
        else player_.Stop();
    }
    // The timer restarts at the new movie's frame interval, or stops when nothing loaded.
    StartTimer();
    Changed();
}

HRESULT FlashControl::CallMethod(DISPID id, DISPPARAMS* params, VARIANT* result, UINT* argError) {
    const UINT argc = params ? params->cArgs : 0;
    // Arguments in declared order: with argc 2, arg(0) is rgvarg[1] and arg(1) is rgvarg[0].
    auto arg = [&](UINT i) -> VARIANTARG& { return params->rgvarg[argc - 1 - i]; };  // declared order
    // Each method takes an exact count of arguments, with no optional ones.
    auto expect = [&](UINT n) { return argc == n ? S_OK : DISP_E_BADPARAMCOUNT; };
    auto setBool = [&](bool value) {
        if (result) {
            ::VariantInit(result);
            result->vt = VT_BOOL;
            result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        }
    };
    auto setLong = [&](long value) {
        if (result) {
            ::VariantInit(result);
            result->vt = VT_I4;
            result->lVal = value;
        }
    };
    HRESULT hr = S_OK;
    switch (id) {
    case dispid::Play:
        if (FAILED(hr = expect(0))) return hr;
        player_.Play();
        // Keeps the Playing setting in step with the player.
        if (Setting* s = FindSetting(dispid::Playing)) s->flag = true;
        return S_OK;
    case dispid::Stop:
        if (FAILED(hr = expect(0))) return hr;
        player_.Stop();
        if (Setting* s = FindSetting(dispid::Playing)) s->flag = false;
        return S_OK;
    case dispid::IsPlaying:
        if (FAILED(hr = expect(0))) return hr;
        setBool(player_.HasMovie() && player_.IsPlaying());
        return S_OK;
    case dispid::Rewind:
        if (FAILED(hr = expect(0))) return hr;
        // The same frame that GotoFrame gives for any negative number.
        player_.GotoFrame(0);
        Changed();
        return S_OK;
    case dispid::TotalFrames:
        if (FAILED(hr = expect(0))) return hr;
        setLong(static_cast<long>(player_.FrameCount()));
        return S_OK;
    case dispid::CurrentFrame:
        if (FAILED(hr = expect(0))) return hr;
        setLong(static_cast<long>(player_.CurrentFrame()));
        return S_OK;
    case dispid::GotoFrame: {
        if (FAILED(hr = expect(1))) return hr;
        VARIANT v;
        ::VariantInit(&v);
        if (FAILED(::VariantChangeType(&v, &arg(0), 0, VT_I4))) {
            // argError counts in rgvarg order: declared argument 0 is index argc - 1.
            if (argError) *argError = argc - 1;
            return DISP_E_TYPEMISMATCH;
        }
        // Negative frame numbers are clamped to 0.
        player_.GotoFrame(v.lVal < 0 ? 0u : static_cast<std::uint32_t>(v.lVal));
        Changed();
        return S_OK;
    }
    case dispid::LoadMovie: {
        if (FAILED(hr = expect(2))) return hr;
        VARIANT layer, url;
        ::VariantInit(&layer);
        ::VariantInit(&url);
        // LoadMovie takes the layer first and the URL second.
        if (FAILED(::VariantChangeType(&layer, &arg(0), 0, VT_I4))) {
            if (argError) *argError = argc - 1;
            return DISP_E_TYPEMISMATCH;
        }
        if (FAILED(::VariantChangeType(&url, &arg(1), 0, VT_BSTR))) {
            if (argError) *argError = argc - 2;
            return DISP_E_TYPEMISMATCH;
        }
        std::wstring text(url.bstrVal ? url.bstrVal : L"", url.bstrVal ? ::SysStringLen(url.bstrVal) : 0);
        ::VariantClear(&url);
        // Only layer 0 loads; this check comes after both conversions, so a wrong type is still
        // reported for its argument.
        if (layer.lVal != 0) return E_NOTIMPL;  // one level only
        // The Movie setting follows, so a later get returns the new URL.
        if (Setting* s = FindSetting(dispid::Movie)) s->text = text;
        LoadMovie(text);
        return S_OK;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

STDMETHODIMP FlashControl::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO*, UINT* argError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    try {
        // Hold releases on every return and on exceptions, keeping the object alive to the end of
        // this call.
        AddRef();  // a put may run the host's code (view advise) that releases us
        struct Hold {
            FlashControl* self;
            ~Hold() { self->Release(); }
        } hold{this};
        if (Setting* s = FindSetting(id)) {
            if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                // A put must carry exactly one value, named DISPID_PROPERTYPUT.
                if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
                if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                    params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                    return DISP_E_PARAMNOTOPTIONAL;
                HRESULT hr = PutSetting(*s, params->rgvarg[0]);
                if (hr == DISP_E_TYPEMISMATCH && argError) *argError = 0;
                return hr;
            }
            if (flags & DISPATCH_PROPERTYGET) {
                if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
                return GetSetting(*s, result);
            }
            return DISP_E_MEMBERNOTFOUND;
        }
        // Methods answer to either flag, so a caller that reads TotalFrames as a property still
        // gets its value.
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        if (params && params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        return CallMethod(id, params, result, argError);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- the window

void FlashControl::StartTimer() {
    // Reset even without a window, so the first WM_TIMER measures from now and not from an older
    // tick.
    lastTick_ = ::GetTickCount();
    if (!window_) return;
    UINT interval = player_.HasMovie() ? player_.FrameIntervalMs() : 0;
    // The movie's frame interval, at least 10 ms; with no movie or an interval of 0 the timer is
    // killed.
    if (interval) ::SetTimer(window_, kFrameTimer, std::max(interval, 10u), nullptr);
    else ::KillTimer(window_, kFrameTimer);
}

void FlashControl::Changed() {
    // Both frames go stale; unlike Stepped, the view sink is told even when no pixels changed.
    frameStale_ = spareStale_ = true;
    if (window_) RefreshWindowFrame();
    Tell();
}

void FlashControl::Stepped() {
    frameStale_ = spareStale_ = true;
    // a step that changes nothing on screen (a still frame, a stopped sprite) costs no paint
    if (window_ && !RefreshWindowFrame()) return;
    Tell();
}

void FlashControl::Tell() {
    // After an increment serial_ is not 0: a wrap goes on to 1.
    if (++serial_ == 0) serial_ = 1;
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

// Returns whether anything was drawn or invalidated; a fresh frame of the client's size needs
// nothing.
bool FlashControl::RefreshWindowFrame() {
    RECT client{};
    ::GetClientRect(window_, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (!frameStale_ && frame_.width == w && frame_.height == h) return false;
    frameStale_ = true;  // until a render has gone through
    const auto& changed = player_.RenderChanges(frame_, w, h);
    frameStale_ = false;
    // Nothing changed, so no paint and no Tell.
    if (changed.empty()) return false;
    // A visible window is drawn at once; otherwise the changed parts are invalidated for WM_PAINT.
    if (ShowParts(changed)) return true;
    if (changed.size() == 1) {
        RECT part{changed[0].left, changed[0].top, changed[0].right, changed[0].bottom};
        ::InvalidateRect(window_, &part, FALSE);
    } else {
        // one region, one call to the window system, however many parts
        if (!changedRegion_) changedRegion_.reset(::CreateRectRgn(0, 0, 0, 0));
        if (!partRegion_) partRegion_.reset(::CreateRectRgn(0, 0, 0, 0));
        // When a region cannot be made, or a combine fails, the whole window is invalidated
        // instead.
        bool whole = !changedRegion_ || !partRegion_;
        if (!whole) ::SetRectRgn(changedRegion_.get(), 0, 0, 0, 0);
        for (const player::PixelRect& r : changed) {
            if (whole) break;
            ::SetRectRgn(partRegion_.get(), r.left, r.top, r.right, r.bottom);
            whole = ::CombineRgn(changedRegion_.get(), changedRegion_.get(), partRegion_.get(), RGN_OR) == ERROR;
        }
        ::InvalidateRgn(window_, whole ? nullptr : changedRegion_.get(), FALSE);
    }
    return true;
}

// A shown window gets its changed parts at once through its own DC: a frame then costs
// no round of invalidation, paint message and update-region queries.
bool FlashControl::ShowParts(const std::vector<player::PixelRect>& parts) {
    // False makes the caller fall back to invalidation.
    if (!::IsWindowVisible(window_)) return false;
    HDC dc = ::GetDC(window_);
    if (!dc) return false;
    for (const player::PixelRect& r : parts) Blit(dc, 0, 0, frame_, RECT{r.left, r.top, r.right, r.bottom});
    ::ReleaseDC(window_, dc);
    return true;
}

void FlashControl::PaintWindow(HDC dc, const RECT& paint) {
    RECT client{};
    ::GetClientRect(window_, &client);
    const raster::Frame& frame = CurrentFrame(client.right - client.left, client.bottom - client.top);
    // Only what is invalid: mostly the few parts that changed.
    if (paintRegion_) {
        // paintRegion_ holds the update region WM_PAINT took before BeginPaint; the first call
        // only asks for the data's size.
        const DWORD size = ::GetRegionData(paintRegion_.get(), 0, nullptr);
        if (size >= sizeof(RGNDATAHEADER)) {
            if (regionData_.size() < size) regionData_.resize(size);
            auto* data = reinterpret_cast<RGNDATA*>(regionData_.data());
            // Up to 16 rectangles are drawn one by one; more of them, or any failure, fall back to
            // the paint's bounding rectangle.
            if (::GetRegionData(paintRegion_.get(), size, data) == size && data->rdh.nCount <= 16) {
                const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
                for (DWORD i = 0; i < data->rdh.nCount; ++i) Blit(dc, 0, 0, frame, rects[i]);
                return;
            }
        }
    }
    Blit(dc, 0, 0, frame, paint);
}

const raster::Frame& FlashControl::CurrentFrame(int width, int height) {
    if (window_) {
        RECT client{};
        ::GetClientRect(window_, &client);
        // At the client's size the window's frame serves, refreshed first.
        if (width == client.right - client.left && height == client.bottom - client.top) {
            RefreshWindowFrame();
            return frame_;
        }
        // another size: drawn apart, so that the window's frame stays what the window shows
        if (spareStale_ || spare_.width != width || spare_.height != height) {
            spare_.width = width;
            spare_.height = height;
            spare_.pixels.resize(static_cast<std::size_t>(width) * height);
            spareStale_ = true;
            player_.PaintTo(spare_.View(), 0, 0, width, height);
            spareStale_ = false;
        }
        return spare_;
    }
    // Without a window, frame_ serves any size asked for.
    if (frameStale_ || frame_.width != width || frame_.height != height) {
        frameStale_ = true;  // until a render has gone through
        player_.RenderChanges(frame_, width, height);
        frameStale_ = false;
    }
    return frame_;
}

void FlashControl::ShowContextMenu(POINT at) {
    Setting* menuSetting = FindSetting(dispid::Menu);
    Setting* loop = FindSetting(dispid::Loop);
    const bool full = menuSetting && menuSetting->flag;
    HMENU menu = BuildContextMenu(full, player_.HasMovie() && player_.IsPlaying(), loop && loop->flag);
    if (!menu) return;
    // Without a mouse position the menu opens at the client's top-left corner.
    if (at.x == -1 && at.y == -1) {  // from the keyboard
        at = {0, 0};
        ::ClientToScreen(window_, &at);
    }
    // TPM_RETURNCMD returns the chosen item instead of posting WM_COMMAND; a dismissed menu gives
    // 0.
    UINT command = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
    ::DestroyMenu(menu);
    switch (command) {
    case kMenuPlay:
        if (player_.IsPlaying()) player_.Stop();
        else player_.Play();
        // The Playing setting follows what the player now does.
        if (Setting* s = FindSetting(dispid::Playing)) s->flag = player_.IsPlaying();
        break;
    case kMenuLoop:
        if (loop) {
            loop->flag = !loop->flag;
            player_.SetLoop(loop->flag);
        }
        break;
    case kMenuAbout: ShowAbout(window_); break;
    default: break;
    }
}

void FlashControl::FireQueued() {
    // one event per message: a handler that runs a modal loop still sees the rest in order
    if (pending_.empty()) return;
    auto [command, args] = std::move(pending_.front());
    // Taken off the queue before firing, so a re-entrant FireQueued moves on to the next event.
    pending_.pop_front();
    // The message for the rest is posted before this event fires.
    if (!pending_.empty() && window_) ::PostMessageW(window_, kFireMessage, 0, 0);
    events_.Fire(dispid::FSCommand, {command, args});
}

LRESULT CALLBACK FlashControl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message with the create parameters; window_ is set here so it
    // exists while CreateWindowExW runs.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<FlashControl*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto* self = reinterpret_cast<FlashControl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE, or after the destructor cleared the pointer, get default
    // handling.
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // window_ is cleared only if it still names this window.
        if (self->window_ == window) self->window_ = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        self->AddRef();  // an event handler may release the host's last reference
        struct Hold {
            FlashControl* self;
            ~Hold() { self->Release(); }
        } hold{self};
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        // An exception must not cross the window procedure; the message gets default handling
        // instead.
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT FlashControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = window_;
    switch (message) {
    case WM_TIMER:
        if (wParam == kFrameTimer) {
            DWORD now = ::GetTickCount();
            // Unsigned subtraction stays right across the tick count's wrap: from 0xFFFFFFF0 to
            // 0x10, elapsed is 32.
            DWORD elapsed = now - lastTick_;
            lastTick_ = now;
            // Only a tick that advanced the movie leads to a repaint.
            if (player_.Tick(elapsed) > 0) Stepped();
            return 0;
        }
        break;
    // Reported as erased, since each paint covers the whole invalid area from the frame.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        // Rendered first, so the new parts are in the update region read next.
        if (frameStale_) RefreshWindowFrame();  // its parts join the update region
        if (!paintRegion_) paintRegion_.reset(::CreateRectRgn(0, 0, 0, 0));
        // On ERROR the region is dropped and PaintWindow paints ps.rcPaint instead.
        if (paintRegion_ && ::GetUpdateRgn(window, paintRegion_.get(), FALSE) == ERROR) paintRegion_.reset();
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        if (dc) {
            try {
                PaintWindow(dc, ps.rcPaint);
            } catch (...) {
                ::EndPaint(window, &ps);
                // EndPaint runs before the exception leaves, so the update region is still
                // validated.
                throw;
            }
            ::EndPaint(window, &ps);
        }
        return 0;
    }
    // The next paint sees a client size that differs from frame_ and renders at the new size.
    case WM_SIZE: ::InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_CONTEXTMENU:
        // The coordinates are sign-extended, so a keyboard menu's (-1, -1) is kept.
        ShowContextMenu({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        // the movie's buttons hear the pointer; the host still gets the message as before
        RECT client{};
        ::GetClientRect(window, &client);
        // Sign-extended, since a captured pointer can lie left of or above the client area.
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        const int w = client.right - client.left, h = client.bottom - client.top;
        bool ran = false;
        if (message == WM_MOUSEMOVE) ran = player_.MouseMove(x, y, w, h);
        else if (message == WM_LBUTTONDOWN) ran = player_.MouseDown(x, y, w, h);
        else ran = player_.MouseUp(x, y, w, h);
        if (ran) Changed();
        // The message goes on to DefWindowProc as before.
        break;
    }
    case WM_KEYDOWN:
    case WM_CHAR: {
        const int key = message == WM_CHAR ? CharButtonKey(wParam) : VirtualButtonKey(wParam);
        // A key counts only if the movie's buttons took it.
        if (key && player_.KeyPress(key)) Changed();
        break;
    }
    case WM_DESTROY: ::KillTimer(window, kFrameTimer); return 0;
    case kFireMessage: FireQueued(); return 0;
    default:
        // A failed registration gives 0, which is WM_NULL, so 0 is never taken for these messages.
        if (message == PictureSerialMessage() && message != 0) return serial_;
        if (message == TestFsCommandMessage() && message != 0) {
            // A test message: a "quit" command comes back through the FSCommand handler and the
            // queue like one from the movie.
            player_.FsCommand("quit", "");
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace glimmer::control
