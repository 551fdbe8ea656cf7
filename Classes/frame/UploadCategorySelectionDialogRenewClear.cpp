/*
 * Lets the user reset the upload folders of chosen categories. The list offers those that have a
 * folder now, and clearIndexs_ maps its rows to category numbers. OK stores the choice in
 * realSelectedIndexes_ and asks for confirmation; alertViewTag() then does the clearing and
 * notifies observers. Both members live in the shared instance, because the choice must outlast
 * the list dialog.
 */
#include "Classes/frame/UploadCategorySelectionDialogRenewClear.h"

#include <algorithm>
#include <string>

#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"

void UploadCategorySelectionDialogRenewClear::showWithTmpUploadFolder(
    const std::optional<std::vector<std::int64_t>>& selected,
    std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate) {
    auto shared = instance<UploadCategorySelectionDialogRenewClear>();
    shared->setDelegate(std::move(delegate));
    // The instance is reused, so rows left from the previous show would shift the mapping.
    shared->clearIndexs_.clear();

    const auto names = Settings::uploadCategories();
    const auto record = commonAppDelegate::configDefine();
    std::vector<std::string> paths;
    std::vector<std::string> categoryNames;
    // Without a configuration record the loop does not run and the list has no category rows.
    for (std::int64_t category = 0; record && category < 4; ++category) {
        const auto folder = Settings::chosenUploadFolder(*record, category);
        if (!folder || folder->empty()) continue;
        // A category without a name gets an empty one, which keeps names, paths and clearIndexs_
        // the same length and in step.
        categoryNames.push_back(static_cast<std::size_t>(category) < names.size()
                                    ? names[static_cast<std::size_t>(category)]
                                    : std::string{});
        // Shows the path's display text where there is one, otherwise the raw path.
        paths.push_back(Path::txtForLanguageFromPath(folder).value_or(*folder));
        shared->clearIndexs_.push_back(category);
    }

    auto dialog = std::make_shared<MultiSelectDialogHaveALLInfoIOS7>();
    auto owner = shared->delegate();
    if (owner) owner->reSetTessaraAlertView(dialog);
    dialog->setDelegate(shared);
    dialog->setInfoArray(std::move(categoryNames));
    dialog->changeDataArrayVH(std::move(paths));

    const std::vector<std::int64_t> given = selected.value_or(std::vector<std::int64_t>{});
    std::vector<std::int64_t> ticked;
    // Turns category numbers into dialog rows, which start at 1 after the select-all row. With
    // folders set for 0 and 2 and category 2 given, k = 1 matches and row 2 is ticked.
    for (std::size_t k = 0; k < shared->clearIndexs_.size(); ++k) {
        if (std::find(given.begin(), given.end(), shared->clearIndexs_[k]) != given.end()) {
            ticked.push_back(static_cast<std::int64_t>(k) + 1);
        }
    }
    // Row 0, select-all, is ticked when as many categories are given as there are rows; the
    // comparison is by count.
    if (!given.empty() && given.size() == shared->clearIndexs_.size()) ticked.push_back(0);
    dialog->setSelectedIndexs(std::move(ticked));
    dialog->setTitle(ns::localizedString("word_select_functions_to_reset"));
    dialog->show(owner ? owner->getViewControllerInterfaceOrientation() : ui::InterfaceOrientation::Portrait);
}

void UploadCategorySelectionDialogRenewClear::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog,
                                                                               std::int64_t buttonIndex) {
    if (buttonIndex == 0) {
        auto* list = dynamic_cast<MultiSelectDialogHaveALLInfoIOS7*>(&dialog);
        if (!list || list->selectedIndexs().empty()) {
            AlertView::alertWithMessage(ns::localizedString("message_select_any_functions"));
            return;
        }
        std::vector<std::int64_t> rows = list->selectedIndexs();
        std::sort(rows.begin(), rows.end());
        // Kept in a member since the clearing happens later, from the confirmation's callback,
        // when the list's own selection is no longer at hand.
        realSelectedIndexes_.clear();
        for (std::int64_t row : rows) {
            // Skips the select-all row and any row beyond the mapping.
            if (row <= 0 || static_cast<std::size_t>(row - 1) >= clearIndexs_.size()) continue;
            realSelectedIndexes_.push_back(clearIndexs_[static_cast<std::size_t>(row - 1)]);
        }
        // The confirmation answers the instance that asked, if it is still alive by then.
        std::weak_ptr<Singleton> self = weak_from_this();
        AlertView::alertWithTitle(
            std::nullopt, ns::localizedString("message_reset_upfolder"), ns::localizedString("alert_ok"),
            [self] {
                if (auto asker =
                        std::static_pointer_cast<UploadCategorySelectionDialogRenewClear>(self.lock())) {
                    asker->alertViewTag(kConfirmAlertTag, 0);
                }
            },
            ns::localizedString("alert_cancel"), [] {});
    }
    // The list closes after the question is put, whatever the answer will be; cancelling the
    // confirmation leaves the folders as they are.
    if (auto owner = delegate()) owner->reSetTessaraAlertView(nullptr);
    dialog.close();
}

void UploadCategorySelectionDialogRenewClear::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    // Only OK on the confirmation passes; the callback above supplies exactly this tag and button
    // 0.
    if (tag != kConfirmAlertTag || buttonIndex != 0) return;
    if (auto settings = commonAppDelegate::settings()) settings->clearUploadFolder(realSelectedIndexes_);
    // Sent after the clearing, so observers read the folders as they are now.
    ns::NotificationCenter::defaultCenter().post(UploadCategorySelectionDialogRenew::kUploadSetClearBtnReset);
}
