// The connection point of the control's events. Its own object, because
// IConnectionPoint::Unadvise and IOleObject::Unadvise cannot share one class; it lives
// inside the control and shares the control's reference count.
#pragma once

#include <ocidl.h>

#include <map>
#include <string>
#include <vector>

namespace glimmer::control {

class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown* owner, IConnectionPointContainer* container, const IID& events)
        : owner_(owner), container_(container), events_(events) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    ~ConnectionPoint() { DropAll(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** out) override;

    // Calls every sink's Invoke with the event's arguments in their declared order.
    // A sink may advise or unadvise during the call.
    void Fire(DISPID id, const std::vector<std::wstring>& args);
    bool HasSinks() const { return !sinks_.empty(); }
    void DropAll();

private:
    IUnknown* owner_;
    IConnectionPointContainer* container_;
    IID events_;
    std::map<DWORD, IDispatch*> sinks_;
    DWORD next_ = 1;
};

}  // namespace glimmer::control
