// A report-style list view with columns, rows kept by us, and custom drawing of rows
// and cells through a small canvas of two colours.
#pragma once

#include "ui/controls.h"

#include <span>
#include <string>
#include <vector>

namespace ui {

struct ListColumnLayout {
    const char* caption = "";
    int width = 50;
    bool fixedWidth = false;  // minimum = maximum: the user cannot drag it
    Alignment alignment = Alignment::Left;
    int tag = 0;
};

struct ListItem {
    std::string Caption;
    std::vector<std::string> SubItems;
};

// The colours the custom-draw handlers set; the list draws the texts itself.
struct ListCanvas {
    Color FontColor = clWindowText;
    Color BrushColor = clWindow;
};

class ListView : public Control {
public:
    ListView(Form* owner, Control* parent, const ControlLayout& layout);

    void SetColumns(std::span<const ListColumnLayout> columns);
    int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    int ColumnTag(int index) const { return columns_.at(static_cast<std::size_t>(index)).tag; }
    std::string ColumnCaption(int index) const;
    void SetColumnCaption(int index, const std::string& caption);

    void AddItem(const ListItem& item);
    int ItemCount() const noexcept { return static_cast<int>(items_.size()); }
    const ListItem& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    void Clear();

    // Font colour and brush while a row or a cell is drawn.
    ListCanvas Canvas;
    // A row before its cells; then each cell, column 0 included (SubItem 0).
    std::function<void(const ListItem& item, bool& defaultDraw)> OnCustomDrawItem;
    std::function<void(const ListItem& item, int subItem, bool& defaultDraw)> OnCustomDrawSubItem;

    bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT CustomDraw(void* draw) noexcept;
    void SetCellText(int row, int column, const std::string& text);

    std::vector<ListColumnLayout> columns_;
    std::vector<std::string> captions_;
    std::vector<ListItem> items_;
    ListCanvas rowCanvas_;
};

}  // namespace ui
