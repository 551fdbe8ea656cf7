#pragma once
// The general pasteboard joined to the desktop's clipboard in a window build: a copy in the
// application reaches the desktop, and what another program copied is what the application
// pastes. The desktop holds text only: a copy of text goes out as it is; a copy of anything
// else stays the pasteboard's own until the desktop's text changes. Headless runs install no
// bridge and keep the in-process pasteboard.
//
// Called on the thread that uses the pasteboard (the main thread in the application).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Pasteboard.h"

namespace host {

// The desktop's clipboard (SDL's in the window host; a fake in tests).
class DesktopClipboard {
public:
    virtual ~DesktopClipboard() = default;
    // The text it holds, nullopt when none.
    virtual std::optional<std::string> text() = 0;
    virtual void setText(const std::string& text) = 0;
};

class ClipboardBridge : public ui::Pasteboard::Host {
public:
    explicit ClipboardBridge(std::shared_ptr<DesktopClipboard> desktop) : desktop_(std::move(desktop)) {}

    // Connects `desktop` to the general pasteboard; nullptr disconnects.
    static void install(std::shared_ptr<DesktopClipboard> desktop);

    void pasteboardDidChange(const std::vector<ui::Pasteboard::Item>& items) override;
    std::optional<std::vector<ui::Pasteboard::Item>> currentItems() override;

private:
    std::shared_ptr<DesktopClipboard> desktop_;
    std::mutex mutex_;
    // The desktop's text when the pasteboard last changed: while the desktop still holds it, the
    // pasteboard's own contents are the newer ones.
    std::optional<std::string> seen_;
};

}  // namespace host
