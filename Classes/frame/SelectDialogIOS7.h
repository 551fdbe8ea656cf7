#pragma once
// The list dialogs on TessaraAlertView: a title line over a list that shows every row at once
// (44 points each, never scrolling), one round check mark button per row, and the buttons
// "alert_ok" (index 0) and "alert_cancel" (index 1). The owner fills the list with
// changeDataArrayVH before show, presets the choice, and reads it in its button callback.
// - SingleSelectDialogIOS7: one choice (selectIndex, -1 for none).
// - MultiSelectDialogIOS7: any number of choices (selectedIndexs, rows in the order chosen).
// - MultiSelectDialogHaveALLIOS7: row 0 selects or clears all; row r shows entry r - 1.
// - MultiSelectDialogHaveALLInfoIOS7: the same with two-line rows (infoArray above, the entry
//   in a sideways-scrolling line below).
// A tap on a row outside its check mark does nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/TessaraAlertView.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/scrolling/TableView.h"

namespace ui {
class Label;
class Button;
class TableViewCell;
}

// What the list dialogs share: the build, the rows and the check mark taps.
class SelectDialogBase : public TessaraAlertView, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kTextLabelTag = 313;
    static constexpr int kCheckButtonTag = 314;
    static constexpr int kInfoScrollTag = 315;
    static constexpr int kInfoLabelTag = 316;

    void setTitle(const std::string& title);
    // Stores the entries and sizes the content to show every row; call before show.
    void changeDataArrayVH(std::vector<std::string> entries);
    const std::vector<std::string>& dataArrayVH() const { return dataArrayVH_; }
    void setDataArrayIndexArray(ns::Value indexes) { dataArrayIndexArray_ = std::move(indexes); }
    const ns::Value& dataArrayIndexArray() const { return dataArrayIndexArray_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::TableView>& tableview() const { return tableview_; }

    // The action of every row's check mark.
    virtual void clickBtn(ui::Button& sender);

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    SelectDialogBase(std::string reuseIdentifier, bool hasAllRow);

    virtual bool isRowChosen(long row) const = 0;
    virtual void toggleRow(long row) = 0;
    // The cell's check mark image names.
    virtual std::string offImageName() const { return "multi_select_off"; }
    virtual std::string onImageName() const { return "multi_select_on"; }
    virtual ui::Color entryBackground() const;
    virtual std::shared_ptr<ui::TableViewCell> makeCell();
    virtual void fillCell(ui::TableViewCell& cell, long row);
    bool hasAllRow() const { return hasAllRow_; }

private:
    std::string reuseIdentifier_;
    bool hasAllRow_;
    std::vector<std::string> dataArrayVH_;
    ns::Value dataArrayIndexArray_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::TableView> tableview_;
};

class SingleSelectDialogIOS7 : public SelectDialogBase {
public:
    SingleSelectDialogIOS7();
    std::int64_t selectIndex() const { return selectIndex_; }
    void setSelectIndex(std::int64_t index);

protected:
    bool isRowChosen(long row) const override { return selectIndex_ == row; }
    void toggleRow(long row) override { selectIndex_ = row; }

private:
    std::int64_t selectIndex_ = -1;
};

class MultiSelectDialogIOS7 : public SelectDialogBase {
public:
    MultiSelectDialogIOS7();
    const std::vector<std::int64_t>& selectedIndexs() const { return selectedIndexs_; }
    void setSelectedIndexs(std::vector<std::int64_t> rows);

protected:
    MultiSelectDialogIOS7(std::string reuseIdentifier, bool hasAllRow);
    bool isRowChosen(long row) const override;
    void toggleRow(long row) override;
    ui::Color entryBackground() const override { return ui::Color::white(); }
    std::vector<std::int64_t> selectedIndexs_;
};

class MultiSelectDialogHaveALLIOS7 : public MultiSelectDialogIOS7 {
public:
    MultiSelectDialogHaveALLIOS7();

protected:
    explicit MultiSelectDialogHaveALLIOS7(std::string reuseIdentifier);
    void toggleRow(long row) override;
    std::string offImageName() const override { return "multi_select_off.png"; }
    std::string onImageName() const override { return "multi_select_on.png"; }
    ui::Color entryBackground() const override;
    void fillCell(ui::TableViewCell& cell, long row) override;
};

class MultiSelectDialogHaveALLInfoIOS7 : public MultiSelectDialogHaveALLIOS7 {
public:
    MultiSelectDialogHaveALLInfoIOS7();
    void setInfoArray(std::vector<std::string> info) { infoArray_ = std::move(info); }
    const std::vector<std::string>& infoArray() const { return infoArray_; }

protected:
    std::string offImageName() const override { return "multi_select_off"; }
    std::string onImageName() const override { return "multi_select_on"; }
    std::shared_ptr<ui::TableViewCell> makeCell() override;
    void fillCell(ui::TableViewCell& cell, long row) override;

private:
    std::vector<std::string> infoArray_;
};
