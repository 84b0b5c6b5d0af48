// Declarative window layouts: one table per form, read once when the form is built.
#pragma once

#include "ui/types.h"

#include <span>

namespace ui {

constexpr Color clParent = 0xFFFFFFFFu;  // take the parent's colour

enum class Kind { Label, Panel, Button, Edit, CheckBox, Timer, ShockwaveFlash, ListView, Memo, Image };

// One component of a layout. Rows are created in table order, so a panel comes
// before its children and the order of focusable rows is their tab order.
struct ControlLayout {
    Kind kind;
    const char* name;
    const char* parent = nullptr;  // a panel's name; nullptr: the form itself
    Bounds bounds{};
    const char* caption = "";
    Color color = clParent;
    const Font* font = nullptr;  // nullptr: the parent's font
    bool visible = true;
    bool enabled = true;
    bool tabStop = false;
    int tag = 0;
    Alignment alignment = Alignment::Left;
    bool wordWrap = false;
    bool transparent = false;
    bool autoSize = false;
    bool bevel = true;  // panels: the raised outer bevel
    bool isDefault = false;
    bool isCancel = false;
    int interval = 1000;  // timers, milliseconds
    char passwordChar = 0;  // edits
    bool stretch = false;  // images: the picture scaled to the bounds
    // Flash controls
    bool menu = true;
    const char* scale = "ShowAll";
    const char* allowScriptAccess = "always";
};

struct FormLayout {
    const char* className;  // also the registered window class name
    const char* name;
    const char* caption;
    Bounds bounds{};
    bool clientSize = true;  // bounds give the client area, else the outer size
    Color color = clBtnFace;
    Font font{};
    BorderStyle borderStyle = BorderStyle::Sizeable;
    unsigned borderIcons = biSystemMenu | biMinimize | biMaximize;
    bool stayOnTop = false;
    WindowState windowState = WindowState::Normal;
    Position position = Position::Designed;
    bool keyPreview = false;
    bool visible = false;
    bool mainIcon = true;  // the program's icon resource "MAINICON"
    int alphaBlend = -1;  // 0..255 makes a layered window of that opacity
    std::span<const ControlLayout> controls{};
};

}  // namespace ui
