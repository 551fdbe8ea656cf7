#pragma once
// FolderTabBrowser: the browser in the folder tab of the main window, until the folder tab's own
// screen exists. It sets the folder tab's identity (tab id "TABID_FOLDER", root "/", no home
// folder) and builds its first layer: My folder, Share folder, Favourites (with shortcut files),
// My slide (servers of version 2.7) and the Offline folder (with the offline engine, unless the
// server switched offline use off), in that order. Its toolbar carries the search.
//
// Main thread only.

#include "Classes/browser/FinderViewController.h"

class FolderTabBrowser : public FinderViewController {
public:
    FolderTabBrowser();

    TabKind tabKind() const override { return TabKind::Folder; }
    std::string className() const override { return "FolderTabBrowser"; }

    void resetFileData() override;
    // The browser's screen with the search button and bar.
    void loadView() override;
    // Whether the place shown lies in the shared tree: Share folder selected in the first layer,
    // or the shared part of the offline folder.
    bool isShare() const override;
};
