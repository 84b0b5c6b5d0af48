/*
 * Wraps the common list view in report mode, keeping its own copies of columns, captions and rows
 * so they can be read back and handed to custom-draw handlers. SetColumns, AddItem and Clear
 * update these copies and the control together, so row indexes in items_ match the control's rows.
 * During painting, CustomDraw asks for per-row and per-cell notices, lets the handlers set Canvas,
 * and passes its colours to the control; WndProc blocks resizing of fixed-width columns.
 */
#include "ui/listview.h"

#include <commctrl.h>

namespace ui {

ListView::ListView(Form* owner, Control* parent, const ControlLayout& layout) : Control(owner, parent, layout) {
    // A list left at the parent colour gets the window colour instead.
    if (color_ == clParent) color_ = clWindow;
    INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&init);
    CreateSystemControl(WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS,
                        WS_EX_CLIENTEDGE);
    // ex serves as both mask and value, so only these two extended styles change.
    const DWORD ex = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT;
    ::SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    ::SendMessageA(handle_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ToColorRef(GetColor())));
    ::SendMessageA(handle_, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ToColorRef(GetColor())));
    ::SendMessageA(handle_, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ToColorRef(font_.color)));
}

void ListView::SetColumns(std::span<const ListColumnLayout> columns) {
    // Columns are removed from the last one down, so each index sent still names an existing
    // column.
    while (!columns_.empty()) {
        ::SendMessageA(handle_, LVM_DELETECOLUMN, columns_.size() - 1, 0);
        columns_.pop_back();
        captions_.pop_back();
    }
    for (const ListColumnLayout& c : columns) {
        captions_.emplace_back(c.caption);
        LVCOLUMNA col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = c.alignment == Alignment::Center ? LVCFMT_CENTER
                  : c.alignment == Alignment::Right ? LVCFMT_RIGHT
                                                    : LVCFMT_LEFT;
        col.cx = c.width;
        // The caption is kept in captions_ for ColumnCaption; the pointer is read only during the
        // send below.
        col.pszText = captions_.back().data();
        // The new column's index is the count before push_back: 0 for the first, 1 for the second.
        col.iSubItem = static_cast<int>(columns_.size());
        ::SendMessageA(handle_, LVM_INSERTCOLUMNA, columns_.size(), reinterpret_cast<LPARAM>(&col));
        columns_.push_back(c);
    }
}

std::string ListView::ColumnCaption(int index) const { return captions_.at(static_cast<std::size_t>(index)); }

void ListView::SetColumnCaption(int index, const std::string& caption) {
    std::string& text = captions_.at(static_cast<std::size_t>(index));
    text = caption;
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT;
    col.pszText = text.data();
    ::SendMessageA(handle_, LVM_SETCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
}

void ListView::SetCellText(int row, int column, const std::string& text) {
    // A copy, because pszText takes a non-const pointer.
    std::string copy = text;
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = copy.data();
    ::SendMessageA(handle_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void ListView::AddItem(const ListItem& added) {
    items_.push_back(added);
    // items_ grows first, so the new row's index matches its place in items_ and in the control.
    const int row = static_cast<int>(items_.size()) - 1;
    std::string caption = added.Caption;
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = caption.data();
    ::SendMessageA(handle_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // SubItems[0] goes to column 1, since column 0 holds the caption.
    for (std::size_t i = 0; i < added.SubItems.size(); ++i)
        SetCellText(row, static_cast<int>(i) + 1, added.SubItems[i]);
}

void ListView::Clear() {
    // Both stores are emptied together to keep row indexes matching.
    items_.clear();
    ::SendMessageA(handle_, LVM_DELETEALLITEMS, 0, 0);
}

// Runs inside a paint: whatever a handler raises ends here, so drawing never fails.
LRESULT ListView::CustomDraw(void* param) noexcept {
    auto* draw = static_cast<NMLVCUSTOMDRAW*>(param);
    const DWORD stage = draw->nmcd.dwDrawStage;
    // Answering the prepaint with NOTIFYITEMDRAW makes the control send a notice for each row.
    if (stage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (stage != CDDS_ITEMPREPAINT && stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) return CDRF_DODEFAULT;
    const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    // Rows with no entry in items_ are drawn the default way.
    if (row >= items_.size()) return CDRF_DODEFAULT;
    bool defaultDraw = true;
    try {
        if (stage == CDDS_ITEMPREPAINT) {
            // Each row starts from the font colour and the control's colour; whatever the row
            // handler leaves becomes each cell's starting point.
            Canvas = ListCanvas{font_.color, GetColor()};
            if (OnCustomDrawItem) OnCustomDrawItem(items_[row], defaultDraw);
            rowCanvas_ = Canvas;
        } else {
            Canvas = rowCanvas_;
            if (OnCustomDrawSubItem) OnCustomDrawSubItem(items_[row], draw->iSubItem, defaultDraw);
        }
    } catch (...) {
        // If a handler throws, the colours go back to those saved in rowCanvas_.
        Canvas = rowCanvas_;
    }
    draw->clrText = ToColorRef(Canvas.FontColor);
    draw->clrTextBk = ToColorRef(Canvas.BrushColor);
    if (!defaultDraw) return CDRF_SKIPDEFAULT;
    // NOTIFYSUBITEMDRAW asks for per-cell notices, and NEWFONT makes the control use the colours
    // set above.
    return stage == CDDS_ITEMPREPAINT ? (CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT) : CDRF_NEWFONT;
}

bool ListView::Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Returning true reports the message as handled with result; any other message goes to
    // Control::Reflected.
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
        result = CustomDraw(reinterpret_cast<void*>(lParam));
        return true;
    }
    return Control::Reflected(message, wParam, lParam, result);
}

LRESULT ListView::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        // The header of a fixed-width column neither drags nor fits to its text.
        auto* header = reinterpret_cast<NMHEADERA*>(lParam);
        switch (header->hdr.code) {
            case HDN_BEGINTRACKA:
            case HDN_BEGINTRACKW:
            case HDN_DIVIDERDBLCLICKA:
            case HDN_DIVIDERDBLCLICKW:
                // iItem is checked against columns_ before indexing, so a negative or larger index
                // falls through; TRUE stops the drag or the double-click fit.
                if (header->iItem >= 0 && static_cast<std::size_t>(header->iItem) < columns_.size() &&
                    columns_[static_cast<std::size_t>(header->iItem)].fixedWidth)
                    return TRUE;
                break;
            default:
                break;
        }
    }
    return Control::WndProc(message, wParam, lParam);
}

}  // namespace ui
