#pragma once
// The small types shared by table views and their cells: index paths, styles and the
// placement a table gives each cell.

#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace ui {

// A row of a section (NSIndexPath with section and row).
struct IndexPath {
    long section = 0;
    long row = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(long section_, long row_) : section(section_), row(row_) {}
    static constexpr IndexPath forRow(long row, long section) { return {section, row}; }
    // Index paths order by section, then row.
    constexpr auto operator<=>(const IndexPath&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const IndexPath& p) {
    return os << "[" << p.section << ", " << p.row << "]";
}

enum class TableViewStyle { Plain, Grouped, InsetGrouped };

enum class TableViewScrollPosition { None, Top, Middle, Bottom };

enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };

enum class TableViewCellAccessoryType {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark,
    DetailButton
};

enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

enum class TableViewCellEditingStyle { None, Delete, Insert };

// Where a table shows a cell, so that the cell can draw its background and separator.
struct TableViewCellPlacement {
    TableViewStyle style = TableViewStyle::Plain;
    bool firstInSection = false;
    bool lastInSection = false;
    // The table's separator style and colour, and the separator inset for this cell (the
    // cell's own when set, else the table's).
    TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor;
    EdgeInsets separatorInset;
};

// The standard row height and the height that asks for the standard value.
constexpr double kTableViewDefaultRowHeight = 44.0;
constexpr double kTableViewAutomaticDimension = -1.0;

}  // namespace ui
