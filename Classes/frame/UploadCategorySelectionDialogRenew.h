#pragma once
// UploadCategorySelectionDialogRenew: the dialog that makes a folder the upload folder of the
// upload categories the user ticks (0 album, 1 memo, 2 recorder, 3 favourites; a category that
// the company policy switches off is not offered, favourites always is). It is a multi-choice
// list with a select-all row; OK with nothing ticked says so and keeps the list open; OK with a
// choice writes the folder into the settings record for each chosen category, posts
// kUploadSetClearBtnReset and confirms with an alert; either button closes the list.
//
// UploadCategorySelectionDialogRenewDelegate is implemented by the screens that open the
// upload-folder dialogs (the file browser and the settings screen): they keep the open list
// dialog while told of it and give the orientation to show it in.
//
// Threading: main thread only.
// Ownership: one shared instance per class (Singleton), reused with its fields overwritten by
// each show; the open list dialog is held by the window it is shown in and by the delegate.

#include <memory>
#include <string>

#include "Classes/frame/Singleton.h"
#include "Classes/frame/TessaraAlertView.h"
#include "platform/uikit/controllers/Orientation.h"

class UploadCategorySelectionDialogRenewDelegate {
public:
    virtual ~UploadCategorySelectionDialogRenewDelegate() = default;
    // The open upload-folder dialog, or nullptr once it has closed.
    virtual void reSetTessaraAlertView(std::shared_ptr<TessaraAlertView> dialog) = 0;
    // The orientation to show the dialog in.
    virtual ui::InterfaceOrientation getViewControllerInterfaceOrientation() = 0;
};

class UploadCategorySelectionDialogRenew : public Singleton, public TessaraAlertViewDelegate {
public:
    // Posted (object nil) after the upload folders changed; the settings screen refreshes its
    // reset button on it.
    static constexpr const char* kUploadSetClearBtnReset = "uploadSetClearBtnReset";

    UploadCategorySelectionDialogRenew() = default;
    ~UploadCategorySelectionDialogRenew() override = default;

    // Shows the list for making `folder` (the server path of a folder) the upload folder of the
    // chosen categories, titled `title` (the folder's display name).
    static void showWithTmpUploadFolder(const std::string& folder, const std::string& title,
                                        std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate);

    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    const std::string& tmpUploadFolder() const { return tmpUploadFolder_; }
    void setTmpUploadFolder(std::string folder) { tmpUploadFolder_ = std::move(folder); }
    const std::string& alertViewTitle() const { return alertViewTitle_; }
    void setAlertViewTitle(std::string title) { alertViewTitle_ = std::move(title); }
    std::shared_ptr<UploadCategorySelectionDialogRenewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

private:
    std::string tmpUploadFolder_;
    std::string alertViewTitle_;
    std::weak_ptr<UploadCategorySelectionDialogRenewDelegate> delegate_;
};
