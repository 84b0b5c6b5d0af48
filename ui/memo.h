// A multi-line edit without word wrap, so that each line it holds is one line of
// the text put into it; the updater keeps one hidden as a line buffer.
#pragma once

#include "ui/controls.h"

#include <string>

namespace ui {

class Memo : public Control {
public:
    Memo(Form* owner, Control* parent, const ControlLayout& layout);
    std::string Text() const { return Caption(); }
    void SetText(const std::string& text) { SetCaption(text); }
};

}  // namespace ui
