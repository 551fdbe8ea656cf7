#pragma once
// QXGetImageOperation: fetches the 400-point thumbnail of one cover of the browser's cover flow
// on the browser's cover queue (the storage facade's synchronous download, or the offline copy
// drawn small), and hands the picture to the browser on the main thread. The operation carries
// the strip's generation: the browser drops a picture that arrives for a strip since rebuilt.
//
// The browser is held weakly and only touched on the main thread, so a browser that goes while
// operations run is neither kept nor freed on the queue's thread; the hand-over does not wait
// for the main thread, so tearing the strip down never waits on the queue either.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dispatch.h"

class FinderViewController;
namespace ui {
class Responder;
}

class QXGetImageOperation : public ns::Operation {
public:
    // initWithIndex:viewController:offlineFile:
    QXGetImageOperation(std::int64_t index, const std::weak_ptr<ui::Responder>& mainViewController, bool offlineFile,
                        std::uint64_t generation);

    std::optional<std::string> imageURL;
    std::optional<std::string> timestamp;
    bool isBriefCaseFile = false;
    std::int64_t photoIndex() const { return photoIndex_; }
    bool offlineFile() const { return offlineFile_; }

    void main() override;

private:
    std::int64_t photoIndex_;
    std::weak_ptr<ui::Responder> mainViewController_;
    bool offlineFile_;
    std::uint64_t generation_;
};
