#pragma once
// SelectViewController: what the two pickers built on the browser share. FileSelectViewController
// gives the memo editor a path to insert and the chat composer a file or a shared folder to
// attach; SlideSelectViewController gives the slide viewer a picture or PDF pages for the slide
// list it edits. Both show a reduced first layer (My folder and the Shared folder) in the column
// display of a trimmed screen with a cancel button and the search; everything else (layers,
// navigation, sort, search) is the browser's.
//
// A picked path goes back by notification: kInsertPathNotification's objectValue is the answer
// dictionary {"path": the display path, "PATH_SELECT_IS_FOLDER": bool when known}; for an
// attachment its payload is the picked entry (std::shared_ptr<fileInformation>).
//
// Main thread only. Presented as a page sheet; closes itself (animated).

#include <cstdint>
#include <optional>
#include <string>

#include "Classes/browser/FinderViewController.h"

class SelectViewController : public FinderViewController {
public:
    static constexpr const char* kInsertPathNotification = "insert_file_or_folder_path_notification";
    static constexpr std::int64_t kTagInsertPath = 2400;
    static constexpr std::int64_t kTagAttach = 2401;
    static constexpr std::int64_t kFileInsertPath = 0;
    static constexpr std::int64_t kFileInsertAttach = 1;
    static constexpr std::int64_t kFileInsertSlide = 2;

    // What a confirmation hands to alertViewTag ("PATH_SELECT_FILE", "PATH_SELECT_IS_FOLDER",
    // "PATH_SELECT_FILEINFO").
    struct PathSelection {
        std::string path;
        std::optional<bool> isFolder;
        Entry fileInfo;
    };

    std::int32_t fileInsertType() const { return fileInsertType_; }
    void setFileInsertType(std::int32_t type) { fileInsertType_ = type; }

    // The reduced first layer: My folder (unless includesPersonalRoot() says no) and the Shared
    // folder, ordered by the user's sort type; nothing selected.
    void resetFileData() override;
    // The browser's screen, then the search and the cancel button.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool addBar() override;
    double rightButtonArrayLeft() const override;
    bool isShare() const override;
    // The browser's redraw; the column display is then scrolled so that the information pane of
    // a chosen file lies inside the sheet (its columns are laid out for the full screen).
    void refreshView(std::int64_t firstColumn) override;
    using FinderViewController::refreshView;
    std::string getCurrentPath(std::int64_t layer) const override;
    // A long touch on a folder of the column display offers it (files: openLongTouch).
    void handleLongPressColumnView(ui::GestureRecognizer& recognizer) override;

    // The cancel button (600, 0, 100, 44; "alert_cancel").
    void addBackButton();
    std::shared_ptr<ui::Button> cancelButton() const { return cancelButton_; }
    // Closes the picker (animated); `closed` runs once it has closed.
    void cancel(std::function<void()> closed = {});

    // The answer of a picker question: button -1 resigns, 0 confirms tag 2400 (a path) or 2401
    // (an attachment): the picker closes and posts kInsertPathNotification; anything else nothing.
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const PathSelection& option);
    // The path shown for an entry held by a folder (none: the entry's name alone).
    std::string displayPath(const Entry& entry, const Entry& holdingFolder) const;

protected:
    SelectViewController();
    // Whether the first layer offers My folder.
    virtual bool includesPersonalRoot() const { return true; }
    // Whether the toolbar stays (moved 102 points left, its style and offline buttons hidden).
    virtual bool keepsToolBar() const { return false; }
    // The question of a long touch on a column folder: the path question, or the attachment.
    virtual void offerColumnFolder(const Entry& entry, const std::string& path);
    // The path question (tag 2400) and the attachment question (tag 2401; carries the entry).
    void askInsertPath(const std::string& path);
    void askAttach(const std::string& path, const std::optional<bool>& isFolder, const Entry& file);

private:
    std::int32_t fileInsertType_ = 0;
    std::shared_ptr<ui::Button> cancelButton_;
    bool toolBarMoved_ = false;
};
