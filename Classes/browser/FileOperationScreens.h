#pragma once
// FileOperationScreens: the two screens of the long-touch menu that the media library builds,
// the web-link screen and the net-print screen, reached through factories that MediaModule
// fills in its install(); the browser links nothing of that library. A factory answers the
// screen ready to present (its navigation controller included): the web-link screen is given the
// file's key path, the net-print screen its key path and display name. The browser presents the
// answer as a form sheet from the main split view.
//
// An empty slot makes the recording stand-in (FileOperationStandInScreen): a real screen inside a
// navigation controller, titled with the class name, listing what it was given, with a close
// button. Every screen made is recorded for tests.
//
// Threading: slots are set at start-up (and by tests); make() runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"

namespace ui {
class Button;
}

enum class FileOperationScreenKind { WebPublishViewController, NetPrintViewController };

// What the browser hands an operation screen.
struct FileOperationScreenRequest {
    // The key path (setFileUrl: of the web-link screen, setUk: of the net-print screen).
    std::string uk;
    // The display name (setFileName: of the net-print screen).
    std::optional<std::string> fileName;
};

class FileOperationScreens {
public:
    using Factory = std::function<std::shared_ptr<ui::ViewController>(const FileOperationScreenRequest&)>;
    struct Made {
        FileOperationScreenKind kind;
        FileOperationScreenRequest request;
    };

    FileOperationScreens() = delete;

    static const char* className(FileOperationScreenKind kind);
    static void setFactory(FileOperationScreenKind kind, Factory factory);
    static void resetAll();
    // The slot's screen (the stand-in when it is empty), recorded.
    static std::shared_ptr<ui::ViewController> make(FileOperationScreenKind kind, const FileOperationScreenRequest& request);
    static std::vector<Made> takeMade();
};

// The stand-in of an empty slot (shown inside a navigation controller).
class FileOperationStandInScreen : public ui::ViewController {
public:
    FileOperationStandInScreen(FileOperationScreenKind kind, FileOperationScreenRequest request);
    void loadView() override;
    FileOperationScreenKind kind() const { return kind_; }
    const FileOperationScreenRequest& request() const { return request_; }
    std::shared_ptr<ui::Button> closeButton() const { return closeButton_; }

private:
    FileOperationScreenKind kind_;
    FileOperationScreenRequest request_;
    std::shared_ptr<ui::Button> closeButton_;
};
