#pragma once
// The participant and substitute popovers: one navigation stack whose root screen
// (CompanionViewController or OwerSelectViewController) pushes the department picker, which
// pushes the user picker; Add in the user picker hands the ticked users to the root screen
// through UserPickerRoot and pops back to it. presentUserPickerStack is how an editor opens such
// a stack.
//
// Main thread only.

#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

class CompanionInfo;
namespace ui {
class NavigationController;
class View;
class ViewController;
}  // namespace ui

// What the root screen of the stack answers to the user picker's Add.
class UserPickerRoot {
public:
    virtual ~UserPickerRoot() = default;
    // Participants mode: the ticked users, in row order.
    virtual void addSelectCompanion(const std::vector<std::shared_ptr<CompanionInfo>>& users) = 0;
    // Substitute mode: the ticked user.
    virtual void refreshSubstitutionInfo(const std::shared_ptr<CompanionInfo>& user) = 0;
};

struct UserPickerStack {
    // Each screen's content: a 320 x 176 list over a 44 point row of buttons.
    static constexpr double kWidth = 320;
    static constexpr double kListHeight = 176;
    static constexpr double kButtonHeight = 44;

    // A navigation stack on the root screen, presented by `presenter` as a popover anchored to the
    // rectangle of the source view (its bounds when empty), sized to show the bar, the list and
    // the buttons. Answers the stack.
    static std::shared_ptr<ui::NavigationController> present(const std::shared_ptr<ui::ViewController>& presenter,
                                                              const std::shared_ptr<ui::ViewController>& root,
                                                              const std::shared_ptr<ui::View>& sourceView,
                                                              cg::Rect sourceRect, unsigned arrowDirections);
};
