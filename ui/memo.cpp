#include "ui/memo.h"

namespace ui {

Memo::Memo(Form* owner, Control* parent, const ControlLayout& layout) : Control(owner, parent, layout) {
    if (color_ == clParent) color_ = clWindow;
    // No ES_AUTOHSCROLL would wrap long lines; with it the lines stay the text's lines.
    CreateSystemControl("EDIT", ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL,
                        WS_EX_CLIENTEDGE);
}

}  // namespace ui
