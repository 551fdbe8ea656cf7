#pragma once
// OwerSelectViewController: the substitute-owner screen, the root of the substitute popover's
// stack. It shows the substitute's display name; Select pushes the department picker (the user
// picker then hands the chosen user back through refreshSubstitutionInfo), Clear makes the
// substitute a new record with three empty texts, and Close reports the current record to the
// delegate (absent when none was handed in or chosen). It never closes itself, and a popover
// dismissed any other way reports nothing. The record handed in is never changed.
//
// Main thread only. The delegate is held weakly.

#include <memory>

#include "Classes/calendar/UserPickerStack.h"
#include "platform/uikit/controllers/ViewController.h"

class CompanionInfo;
namespace ui {
class Button;
class Label;
}  // namespace ui

class OwnerSelectDelegate {
public:
    virtual ~OwnerSelectDelegate() = default;
    virtual void selectOwnerResult(const std::shared_ptr<CompanionInfo>& substitute) = 0;
};

class OwerSelectViewController : public ui::ViewController, public UserPickerRoot {
public:
    static constexpr double kButtonWidth = 100;

    OwerSelectViewController() = default;

    void loadView() override;
    // Keeps the record (may be absent) and shows its display name.
    void refreshSubstitutionInfo(const std::shared_ptr<CompanionInfo>& user) override;
    // The substitute screen takes one user only, through refreshSubstitutionInfo: nothing.
    void addSelectCompanion(const std::vector<std::shared_ptr<CompanionInfo>>& users) override { (void)users; }
    // Pushes a department picker.
    void selectAction();
    // A new empty record becomes the substitute.
    void clearAction();
    // Reports the substitute to the delegate; the screen stays.
    void closeBtnAction();

    std::shared_ptr<OwnerSelectDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OwnerSelectDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<CompanionInfo>& substitutionInfo() const { return substitutionInfo_; }
    const std::shared_ptr<ui::Label>& substitutionLable() const { return substitutionLable_; }
    const std::shared_ptr<ui::Button>& selectBtn() const { return selectBtn_; }
    const std::shared_ptr<ui::Button>& clearBtn() const { return clearBtn_; }
    const std::shared_ptr<ui::Button>& closeBtn() const { return closeBtn_; }

private:
    void makeLabel();

    std::shared_ptr<CompanionInfo> substitutionInfo_;
    std::shared_ptr<ui::Label> substitutionLable_;
    std::shared_ptr<ui::Button> selectBtn_;
    std::shared_ptr<ui::Button> clearBtn_;
    std::shared_ptr<ui::Button> closeBtn_;
    std::weak_ptr<OwnerSelectDelegate> delegate_;
};
