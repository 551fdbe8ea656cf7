#pragma once
// SortSelectView: the list of the sort menu. A heading row, a cancel row, then one row per sort
// order offered (texts in dataArray), the row of the order selectedSort stands for carrying a
// checkmark. Every row is 44 points high, centred text, no selection highlight. A tap on an
// order tells delegateSortSelectView (selectSort) and then, on a tablet, delegateSortSelectView2
// (cancelSort2, which closes the menu); a tap on the cancel row only closes it.
//
// The sort orders themselves are the numbers of the per-user settings record's sortType, each
// with the string-table key of its menu item (sortItems()).
//
// Main thread only. The view owns its table and is the table's data source and delegate; both
// delegates are held weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/TableView.h"

class SortSelectViewDelegate {
public:
    virtual ~SortSelectViewDelegate() = default;
    // The text of the order picked.
    virtual void selectSort(const std::string& text) = 0;
    virtual void cancelSort() {}
};

class SortSelectViewDelegate2 {
public:
    virtual ~SortSelectViewDelegate2() = default;
    virtual void cancelSort2() {}
};

class SortSelectView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // One sort order: its number and the key of its menu item, in menu order (name, size, date,
    // owner; ascending before descending). The date orders appear twice: by update date, and by
    // deletion date inside a trash.
    struct SortItem {
        std::int64_t sortType;
        const char* key;
    };
    static const std::vector<SortItem>& sortItems();
    // The sort number an item text stands for (the localized texts compared in menu order);
    // none for a text that is no item's.
    static std::optional<std::int64_t> sortTypeOfText(const std::string& text);

    static constexpr double kRowHeight = 44;
    static constexpr double kWidth = 306;
    // Rows above the orders: the heading and the cancel row.
    static constexpr long kHeadRows = 2;

    explicit SortSelectView(const cg::Rect& frame = {});

    const std::vector<std::string>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<std::string> texts) { dataArray_ = std::move(texts); }
    std::int64_t selectedSort() const { return selectedSort_; }
    void setSelectedSort(std::int64_t sortType) { selectedSort_ = sortType; }
    std::shared_ptr<SortSelectViewDelegate> delegateSortSelectView() const { return delegate_.lock(); }
    void setDelegateSortSelectView(std::weak_ptr<SortSelectViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SortSelectViewDelegate2> delegateSortSelectView2() const { return delegate2_.lock(); }
    void setDelegateSortSelectView2(std::weak_ptr<SortSelectViewDelegate2> delegate) { delegate2_ = std::move(delegate); }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    // Places the table at 0, 0 with that size.
    void setTableViewFrame(double width, double height);
    // Whether the row of this order text carries the checkmark.
    bool isChecked(const std::string& text) const;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::vector<std::string> dataArray_;
    std::int64_t selectedSort_ = 0;
    std::weak_ptr<SortSelectViewDelegate> delegate_;
    std::weak_ptr<SortSelectViewDelegate2> delegate2_;
    std::shared_ptr<ui::TableView> tableView_;
};
