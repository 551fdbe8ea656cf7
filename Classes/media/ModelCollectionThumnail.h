#pragma once
// ModelCollectionThumnail: one row of the picker's album list: the album and the thumbnail of
// its newest item (none until it arrives, none for an album without items).
//
// Main thread only.

#include "platform/graphics/Image.h"
#include "platform/photos/PhotoLibrary.h"

class ModelCollectionThumnail {
public:
    photos::AssetCollectionPtr collection;
    ui::ImagePtr imageThumnail;
};
