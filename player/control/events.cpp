/*
 * Connects the control's events to the host's sinks. Advise accepts a sink that answers the events
 * interface or plain IDispatch, holds one reference to it under a cookie counted up from 1, and
 * Unadvise or DropAll give those references back. Fire walks a snapshot of the connections, so a
 * sink may advise or unadvise during its own call. Reference counting is forwarded to the owning
 * control, so a pointer to this point keeps the whole control alive.
 */
#include "player/control/events.h"

#include <oleauto.h>
#include <olectl.h>

namespace glimmer::control {

// Only IUnknown and IConnectionPoint are answered; the AddRef goes to the owner, like every count
// on this object.
STDMETHODIMP ConnectionPoint::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = events_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    // The container pointer is not owned here; the caller gets its own reference through the
    // AddRef below.
    if (!out) return E_POINTER;
    *out = container_;
    container_->AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IDispatch* dispatch = nullptr;
    // The events interface is tried first, then IDispatch; Fire only calls Invoke, so either is
    // enough. The reference QueryInterface adds is the one sinks_ keeps.
    if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
        dispatch = nullptr;
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            return CONNECT_E_CANNOTCONNECT;
    }
    try {
        // The map may throw while allocating; the sink's reference is then given back so that
        // nothing leaks.
        sinks_.emplace(next_, dispatch);
    } catch (...) {
        dispatch->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = next_++;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    IDispatch* sink = it->second;
    // Erased before Release, so a re-entrant call from the sink's Release finds the cookie already
    // gone.
    sinks_.erase(it);
    sink->Release();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

void ConnectionPoint::DropAll() {
    // The map is moved out first, so a sink's Release that calls back into this point sees no
    // connections instead of a map being walked.
    auto sinks = std::move(sinks_);
    sinks_.clear();
    for (auto& [cookie, sink] : sinks) sink->Release();
}

void ConnectionPoint::Fire(DISPID id, const std::vector<std::wstring>& args) {
    // a snapshot: the sink's handler may change the connections
    std::vector<std::pair<DWORD, IDispatch*>> targets(sinks_.begin(), sinks_.end());
    // Each snapshot entry gets its own reference, so a sink survives even when an earlier handler
    // unadvises it and the map's reference goes.
    for (auto& t : targets) t.second->AddRef();
    for (auto& [cookie, sink] : targets) {
        if (!sinks_.count(cookie)) continue;  // unadvised by an earlier sink
        std::vector<VARIANTARG> values(args.size());
        bool ok = true;
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Invoke takes rgvarg in reverse: for {command, args}, values[1] is command and
            // values[0] is args.
            VARIANTARG& v = values[args.size() - 1 - i];  // dispatch arguments come last first
            ::VariantInit(&v);
            v.vt = VT_BSTR;
            v.bstrVal = ::SysAllocStringLen(args[i].data(), static_cast<UINT>(args[i].size()));
            // A failed string allocation skips Invoke for this sink only; VariantClear below still
            // frees the strings that were made.
            if (!v.bstrVal) ok = false;
        }
        if (ok) {
            // No named arguments; the result, the exception info and the HRESULT of Invoke are all
            // ignored.
            DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
            sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
        for (auto& v : values) ::VariantClear(&v);
    }
    for (auto& t : targets) t.second->Release();
}

}  // namespace glimmer::control
