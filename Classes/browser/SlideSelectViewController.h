#pragma once
// SlideSelectViewController: the slide picker of the slide viewer (fileInsertType 2; 1 leaves My
// folder out). Opening a picture hands it to the viewer at once; opening a PDF opens it in the
// page-image viewer's slide mode 2, which hands the pages picked. Long touches offer a folder's
// path in the column display only. See SelectViewController.
//
// Notifications: it posts kSlideSave2 (userInfo none; payload the rows, SlideListModel::Rows: the
// picture's one row) and, once closed, kSlideSave4; it closes on kSlideSave3, which the viewer
// posts after handing over PDF pages, and then posts kSlideSave4.
//
// Main thread only.

#include "Classes/browser/SelectViewController.h"

class SlideSelectViewController : public SelectViewController {
public:
    static constexpr const char* kSlideSave2 = "NotificationGoToSlideSave2";
    static constexpr const char* kSlideSave3 = "NotificationGoToSlideSave3";
    static constexpr const char* kSlideSave4 = "NotificationGoToSlideSave4";

    SlideSelectViewController();
    std::string className() const override { return "SlideSelectViewController"; }

    // The browser's screen, the picker's, and the observer of kSlideSave3.
    void loadView() override;
    void openLongTouch(const Entry& entry) override { (void)entry; }
    void documentEdit(const Entry& entry, const std::optional<ResultDictionary>& option) override;
    // A file chosen (its preview, the list or the grid) goes to documentEdit at once: it is only
    // named in the slide list, so the automatic lock on opening does not apply.
    void requestOpenFile(const Entry& file, bool lockFirst) override;
    // The viewer has taken the pages: close, then kSlideSave4.
    void notificationGoToSlideSave3();

protected:
    bool includesPersonalRoot() const override { return fileInsertType() != kFileInsertAttach; }
    void offerColumnFolder(const Entry& entry, const std::string& path) override;
    // Hands the PDF to the opener with the options given (tests record it instead).
    virtual void openInSlideMode(const Entry& entry, const ResultDictionary& option);

private:
    void closeAndPostSlideSave4();
};
