#pragma once
// --view PATH: opens a server file in its viewer once the client is signed in and its main window
// shows (signed in by hand, by an --input script or by itself). The record is looked up with
// StorageServiceLogic::getObjectRealFile and handed to the file-opening dispatcher exactly as a
// tap in the file browser hands it; for a picture the data manager's picArray is first filled
// with the pictures of the file's folder, in the folder's order. A path that names nothing leaves
// the facade's alert on the main window.
//
// PATH is a server path of the signed-in account: "/FILE/..." or "/SHAREFILE/...", followed by a
// file key or a tree path ("/SHAREFILE/Projects/overview.html").
//
// Main thread only.

#include <optional>
#include <string>

namespace host {

class ViewOpening {
public:
    // How often the host looks whether the client is ready.
    static constexpr double kPollSeconds = 0.25;

    // Whether the text names a server file path this option takes; the reason when not.
    static std::optional<std::string> checkPath(const std::string& path);

    // Whether the file shows in the document viewer's web view (pages, CSV, forms, TIFF), which
    // draws nothing without a display. An office document shows as the pages of its PDF where
    // the converter is installed; without it, its message page is the web engine's.
    static bool drawnByWebEngine(const std::string& path);

    // Looks at the client every kPollSeconds on the main run loop and opens the path once ready.
    static void openWhenSignedIn(const std::string& path);
    // Signed in, the main window shown and nothing presented over it.
    static bool readyToOpen();
    // Looks the path up and hands the record to the dispatcher.
    static void open(const std::string& path);
};

}  // namespace host
