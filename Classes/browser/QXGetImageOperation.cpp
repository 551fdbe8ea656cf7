// The background fetch of one cover picture.
#include "Classes/browser/QXGetImageOperation.h"

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/StorageServiceLogic.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Image.h"

QXGetImageOperation::QXGetImageOperation(std::int64_t index, const std::weak_ptr<ui::Responder>& mainViewController,
                                         bool offlineFile, std::uint64_t generation)
    : photoIndex_(index), mainViewController_(mainViewController), offlineFile_(offlineFile), generation_(generation) {}

void QXGetImageOperation::main() {
    // An operation cancelled while still queued ends here without starting a download.
    if (isCancelled()) return;
    ui::ImagePtr image;
    if (imageURL) {
        auto response = StorageServiceLogic::downloadThumbnailImage(imageURL, FinderViewController::kThumbnailCover,
                                                                    timestamp, offlineFile_, false, isBriefCaseFile);
        if (response) image = response->thumbnailImage();
    } else {
        // Without a URL the picture comes from a named image numbered by the index: index 3 asks
        // for "3.jpg".
        image = ui::Image::named(ns::format("%ld.jpg", static_cast<long>(photoIndex_)));
    }
    // The synchronous download can outlast a cancellation, so the flag is read again; a failed
    // fetch also ends here, and the cover keeps what it shows.
    if (!image || isCancelled()) return;
    // The block copies what it needs and does not capture this, because the operation may be gone
    // when it runs.
    ns::performOnMain(
        [weak = mainViewController_, image, index = photoIndex_, generation = generation_] {
            if (auto browser = std::dynamic_pointer_cast<FinderViewController>(weak.lock()))
                browser->imageDidLoad(image, index, generation);
        },
        false);
}
