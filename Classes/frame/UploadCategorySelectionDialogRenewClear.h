#pragma once
// UploadCategorySelectionDialogRenewClear: the dialog of the settings screen's upload-folder
// reset button. It lists the upload categories that have a folder of their own (name above, the
// folder's display path below) with a select-all row; OK with nothing ticked says so and keeps
// the list open; OK with a choice closes the list and asks "message_reset_upfolder". Confirming
// empties the folder setting of each chosen category (which then uploads into its default
// folder again) and posts UploadCategorySelectionDialogRenew::kUploadSetClearBtnReset; cancelling
// changes nothing.
//
// Threading: main thread only.
// Ownership: one shared instance per class (Singleton), reused with its fields overwritten by
// each show; it keeps the chosen categories until the confirmation is answered.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/frame/Singleton.h"
#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"

class UploadCategorySelectionDialogRenewClear : public Singleton, public TessaraAlertViewDelegate {
public:
    // The tag of the confirmation; alertViewTag acts only on it.
    static constexpr std::int64_t kConfirmAlertTag = 666666;

    UploadCategorySelectionDialogRenewClear() = default;
    ~UploadCategorySelectionDialogRenewClear() override = default;

    // Shows the reset list. `selected`: the category numbers to show ticked (nullopt or empty for
    // none; the settings screen passes none).
    static void showWithTmpUploadFolder(const std::optional<std::vector<std::int64_t>>& selected,
                                        std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate);

    // The answer to the confirmation: tag kConfirmAlertTag with index 0 resets the chosen
    // categories; anything else does nothing.
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    // The category of each category row, in row order (row k + 1 shows clearIndexs()[k]).
    const std::vector<std::int64_t>& clearIndexs() const { return clearIndexs_; }
    const std::vector<std::int64_t>& realSelectedIndexes() const { return realSelectedIndexes_; }
    std::shared_ptr<UploadCategorySelectionDialogRenewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

private:
    std::vector<std::int64_t> clearIndexs_;
    std::vector<std::int64_t> realSelectedIndexes_;
    std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate_;
};
