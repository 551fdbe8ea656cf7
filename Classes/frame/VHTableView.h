#pragma once
// VHTableView: the application's plain table view. Main thread only.

#include <memory>

#include "platform/uikit/scrolling/TableView.h"

class VHTableView : public ui::TableView {
public:
    explicit VHTableView(const cg::Rect& frame, ui::TableViewStyle style = ui::TableViewStyle::Plain)
        : ui::TableView(frame, style) {}
    // A plain table view with a zero frame.
    static std::shared_ptr<VHTableView> createNewVHTableViewDefault() {
        return std::make_shared<VHTableView>(cg::Rect{0, 0, 0, 0});
    }
};
