// The container side of an ActiveX control: creates a control by class id inside a
// parent window, activates it in place, and talks to it late-bound through IDispatch.
#pragma once

#include "ui/types.h"

#include <ocidl.h>
#include <ole2.h>
#include <windows.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace ui {

// A VARIANT that owns what it holds.
class Variant {
public:
    Variant() noexcept { ::VariantInit(&v_); }
    Variant(const wchar_t* text);
    Variant(const std::wstring& text);
    Variant(bool value) noexcept;
    Variant(int value) noexcept;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other) noexcept;
    ~Variant() { ::VariantClear(&v_); }

    VARIANT* Get() noexcept { return &v_; }
    const VARIANT* Get() const noexcept { return &v_; }
    VARTYPE Type() const noexcept { return v_.vt; }
    // Converted as OLE automation converts; a value that does not convert raises EOleSysError.
    std::wstring AsText() const;
    bool AsBool() const;
    int AsInt() const;

private:
    VARIANT v_;
};

// The OLE error raised for a failed step, worded by the system.
[[noreturn]] void ThrowOleError(HRESULT code, const std::string& detail = {});

class ActiveXSite {
public:
    // Arguments in their declared order (the first parameter first).
    using EventHandler = std::function<void(DISPID id, const std::vector<Variant>& args)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    // Creates the control and activates it in place at `bounds` (client coordinates of
    // `parent`). Raises EOleSysError carrying the failing HRESULT when any step fails
    // (REGDB_E_CLASSNOTREG for a class that is not registered); nothing is left behind then.
    ActiveXSite(HWND parent, const CLSID& clsid, const RECT& bounds, bool visible = true);
    ~ActiveXSite();
    ActiveXSite(const ActiveXSite&) = delete;
    ActiveXSite& operator=(const ActiveXSite&) = delete;

    // Properties by dispatch id; a refused put or get raises EOleSysError.
    void SetProperty(DISPID id, const Variant& value);
    Variant GetProperty(DISPID id);
    // Methods by name (looked up once with GetIDsOfNames) or by id; arguments in their
    // declared order.
    DISPID IdOf(const wchar_t* name);
    Variant Call(const wchar_t* name, std::initializer_list<Variant> args = {});
    Variant Call(DISPID id, std::initializer_list<Variant> args = {});

    // Connects `handler` to the control's event interface `events`. Events arrive from
    // the message loop. The handler must not destroy this site. An exception escaping the
    // handler goes to the error handler (dropped when there is none), never into the control.
    void Advise(const IID& events, EventHandler handler);
    void SetErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }

    // The control's current picture at (x, y) of `dc`, in the control's size.
    void PaintTo(HDC dc, int x, int y);
    // The control's window painted again: Repaint at once, Update only what is invalid.
    void Repaint();
    void Update();
    void SetBounds(const RECT& bounds);
    RECT Bounds() const noexcept { return bounds_; }
    void SetVisible(bool visible);
    bool Visible() const noexcept { return visible_; }

    HWND ControlWindow() const noexcept;  // nullptr when the control is windowless
    IDispatch* Dispatch() const noexcept { return dispatch_; }
    IOleObject* Object() const noexcept { return object_; }

private:
    class Site;
    class Sink;
    void Teardown() noexcept;
    Variant Invoke(DISPID id, WORD flags, std::vector<Variant>& reversed, bool put);

    HWND parent_;
    RECT bounds_;
    bool visible_;
    Site* site_ = nullptr;
    Sink* sink_ = nullptr;
    IOleObject* object_ = nullptr;
    IOleInPlaceObject* inPlace_ = nullptr;
    IDispatch* dispatch_ = nullptr;
    IViewObject* view_ = nullptr;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    ErrorHandler onError_;
};

}  // namespace ui
