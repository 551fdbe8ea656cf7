/*
 * Lets the user make one folder the upload folder of several categories. showWithTmpUploadFolder()
 * stores the folder in the shared instance and shows a list of the categories the policy allows,
 * with each row's category number attached to the dialog. The button handler translates ticked
 * rows back through those numbers, saves, and notifies observers.
 */
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"

#include <algorithm>
#include <vector>

#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// True when the company policy hides the category (favourites is never hidden).
bool hiddenByPolicy(const ConfigInfo* record, std::int64_t category) {
    // Without a configuration record no policy is known, and all categories are offered.
    if (!record) return false;
    switch (category) {
        case 0:
            return record->disableAlbum() != 0;
        case 1:
            return record->disableMemo() != 0;
        case 2:
            return record->disableRecorder() != 0;
        default:
            return false;
    }
}

}  // namespace

void UploadCategorySelectionDialogRenew::showWithTmpUploadFolder(
    const std::string& folder, const std::string& title,
    std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate) {
    auto shared = instance<UploadCategorySelectionDialogRenew>();
    shared->setTmpUploadFolder(folder);
    shared->setAlertViewTitle(title);
    shared->setDelegate(std::move(delegate));

    const auto names = Settings::uploadCategories();
    const auto record = commonAppDelegate::configDefine();
    std::vector<std::string> rows;
    // Runs parallel to rows, since hidden categories shift the positions. With album hidden it is
    // [1, 2, 3], so ticking the second category, dialog row 2, reads entry 1 and gives category 2,
    // the recorder.
    ns::Value rowCategories = ns::Value::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto category = static_cast<std::int64_t>(i);
        if (hiddenByPolicy(record.get(), category)) continue;
        rows.push_back(names[i]);
        rowCategories.append(ns::Value(category));
    }

    auto dialog = std::make_shared<MultiSelectDialogHaveALLIOS7>();
    auto owner = shared->delegate();
    // The delegate gets the dialog before it is shown; the handler below takes it back with
    // nullptr.
    if (owner) owner->reSetTessaraAlertView(dialog);
    dialog->setDelegate(shared);
    dialog->changeDataArrayVH(std::move(rows));
    dialog->setDataArrayIndexArray(std::move(rowCategories));
    dialog->setTitle(title);
    dialog->show(owner ? owner->getViewControllerInterfaceOrientation() : ui::InterfaceOrientation::Portrait);
}

void UploadCategorySelectionDialogRenew::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog,
                                                                          std::int64_t buttonIndex) {
    if (buttonIndex == 0) {
        auto* list = dynamic_cast<MultiSelectDialogHaveALLIOS7*>(&dialog);
        if (!list || list->selectedIndexs().empty()) {
            AlertView::alertWithMessage(ns::localizedString("message_select_any_functions"));
            // Returns before the delegate is told and the dialog closed, so the list stays open
            // for another try.
            return;
        }
        std::vector<std::int64_t> rows = list->selectedIndexs();
        std::sort(rows.begin(), rows.end());
        const ns::Value& rowCategories = list->dataArrayIndexArray();
        std::vector<std::int64_t> categories;
        for (std::int64_t row : rows) {
            // Row 0 is the select-all row and stands for no category; the others are one higher
            // than their entry in rowCategories.
            if (row <= 0 || static_cast<std::size_t>(row - 1) >= rowCategories.size()) continue;
            categories.push_back(rowCategories[static_cast<std::size_t>(row - 1)].integerValue());
        }
        if (auto settings = commonAppDelegate::settings()) {
            // The chosen categories are set before the folder is saved, as the save call receives
            // only the folder.
            settings->setSelectedUploadCategoryIndexes(categories);
            settings->saveUploadFolder(tmpUploadFolder_);
        }
        // Posted after the save, so an observer that reads the settings finds the new folders.
        ns::NotificationCenter::defaultCenter().post(kUploadSetClearBtnReset);
        AlertView::alertWithMessage(ns::localizedString("message_set_upfolder"));
    }
    // Any button other than 0 comes straight here and changes no setting.
    if (auto owner = delegate()) owner->reSetTessaraAlertView(nullptr);
    dialog.close();
}
