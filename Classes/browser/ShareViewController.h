#pragma once
// ShareViewController: the folder tab of the main window (right tab kind 3), the file browser
// over a virtual root. It sets the folder tab's identity (tab id "TABID_FOLDER", root "/", no home
// folder) and builds its first layer: My folder, Share folder, Favourites (with shortcut files),
// My slide (servers of version 2.7) and the Offline folder (with the offline engine, unless the
// server switched offline use off), in that order whatever the sort type. Its toolbar carries the
// search. The media module installs it as the main window's folder tab, which the application
// delegate keeps.
//
// Main thread only.

#include "Classes/browser/FinderViewController.h"

class ShareViewController : public FinderViewController {
public:
    ShareViewController();

    TabKind tabKind() const override { return TabKind::Folder; }
    std::string className() const override { return "ShareViewController"; }

    void resetFileData() override;
    // The browser's screen with the search button and bar.
    void loadView() override;
    // The base's value less the search button's share (43 points) when there is one.
    double rightButtonArrayLeft() const override;
    // Whether the place shown lies in the shared tree: Share folder selected in the first layer,
    // or the shared part of the offline folder.
    bool isShare() const override;
};
