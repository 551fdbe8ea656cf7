#pragma once
// FileSelectViewController: the file picker of the memo editor (fileInsertType 0: a path to
// insert) and of the chat composer (1: a file, or a folder of the Shared folder, to attach). In
// attach mode My folder is offered only when the brand lets chats carry folders. A long touch in
// the list, grid or cover flow offers the entry; in the columns the folders are offered the same
// way. See SelectViewController.
//
// Main thread only.

#include "Classes/browser/SelectViewController.h"

class FileSelectViewController : public SelectViewController {
public:
    FileSelectViewController();
    std::string className() const override { return "FileSelectViewController"; }

    void openLongTouch(const Entry& entry) override;
    bool isFileSelectViewController() const override { return true; }

protected:
    bool includesPersonalRoot() const override;
    bool keepsToolBar() const override { return true; }
    bool isFileSelectScreen() const override { return true; }
};
