#pragma once
// The facade's internal steps of opening a file, shared by the dispatcher
// (StorageServiceLogic+OpenFile.cpp), the favourite shortcuts (+Shortcuts.cpp) and the hand-over
// to other applications (+HandOver.cpp). Main thread.

#include <memory>

#include "Classes/data/StorageServiceLogic.h"

namespace ui {
class NavigationController;
class View;
}

namespace fileopening {

using Options = std::shared_ptr<StorageServiceLogic::OpenFileOptions>;

// One opening; accessLogged: the offline access record of this opening is already written (the
// reopen after a question), so none is written again.
void openFile(const std::shared_ptr<fileInformation>& info, Options option, bool readonly,
              const std::shared_ptr<ui::NavigationController>& navigationController, bool accessLogged);
// The shortcut rules (kind 21).
void openShortcut(const std::shared_ptr<fileInformation>& info, const Options& option,
                  const std::shared_ptr<ui::NavigationController>& navigationController);
// The hand-over; logAccess: write the offline access record (the dispatcher has written it).
void openWithOtherApp(const std::shared_ptr<fileInformation>& info, bool logAccess);
// The view of the navigation controller's top screen (where the screens that open files anchor
// the open-in menu; the hand-over uses the delegate's anchor view).
std::shared_ptr<ui::View> topView(const std::shared_ptr<ui::NavigationController>& navigationController);

}  // namespace fileopening
