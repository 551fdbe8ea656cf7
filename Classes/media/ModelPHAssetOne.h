#pragma once
// ModelPHAssetOne: one item of the picker's grid: the library item, its thumbnail once a cell
// has fetched it (kept, so a reused cell does not fetch it again, within the items' byte budget
// of AssetView::kKeptThumbnailBytes, past which it is let go and asked again; decoded off the
// main thread, asked for once while it is on its way), whether it is chosen, and
// whether it is on the device (kUnknown until the local check answers, kNotLocal, any other
// value: on the device).
//
// Main thread only.

#include <cstdint>

#include "platform/graphics/Image.h"
#include "platform/photos/PhotoLibrary.h"

class ModelPHAssetOne {
public:
    static constexpr std::int64_t kUnknown = -1;
    static constexpr std::int64_t kNotLocal = 0;
    static constexpr std::int64_t kLocal = 1;

    photos::AssetPtr asset;
    ui::ImagePtr imageThumnail;
    bool thumbnailRequested = false;
    bool isSelected = false;
    std::int64_t isInLocalAlbum = kUnknown;
    // How often the item was filled in with what its file says (tests).
    int fillIns = 0;
};
