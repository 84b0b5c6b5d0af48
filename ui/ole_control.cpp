#include "ui/ole_control.h"

#include "ui/types.h"

#include <ole2.h>

namespace ui {

void RaiseOleError(HRESULT code) { throw EOleSysError(SysErrorMessage(static_cast<DWORD>(code)), code); }

OleControl::OleControl(Form* owner, Control* parent, const ControlLayout& layout, const CLSID& clsid)
    : Control(owner, parent, layout) {
    IOleObject* object = nullptr;
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    reinterpret_cast<void**>(&object));
    if (FAILED(hr)) RaiseOleError(hr);
    object->Release();
    throw EOleError("OLE control hosting is not available");
}

}  // namespace ui
