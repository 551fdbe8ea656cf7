#pragma once
// The check in front of libheif: a HEIF file's boxes read as libheif reads them, before libheif
// sees any of them, so that a file whose decode would take far more memory or time than its
// picture's size allows is refused at once. Internal to the photo library (LibraryPicture.cpp
// calls it before every libheif context it opens). A pure function of its bytes: any thread.

#include "platform/foundation/Value.h"
#include "platform/graphics/ImageCodec.h"

namespace photos {

// Whether libheif may read the file and decode its primary picture within `limits`. False for a
// file whose boxes do not read, that holds more than one of a box libheif picks one of (the
// top-level "meta" and "ftyp", "iprp", "ipco", "ipma"), whose primary item is not named, or where
// any picture item reaches past the bounds:
//  - a grid or overlay whose own output is past the limits, or which decodes more than 1,024
//    coded pictures in all (through grids of grids) or coded streams of more pixels in all than
//    the limits' pixel bound and a quarter;
//  - a derivation chain deeper than 8 items, or a cycle, whatever the items' ids;
//  - a derived item whose input is not a picture item (libheif stops the process on one);
//  - a coded HEVC item whose stream (each sequence parameter set in its "hvcC" and in its data)
//    is larger than the item's "ispe" (rounded up to the largest coding block, 64) or the limits,
//    and the same of an AV1 item (the largest frame of each sequence header in its "av1C" and its
//    data); an item with other than one configuration ("hvcC", "av1C") and one "ispe";
//  - more than 20,000 properties in "ipco" or items in "ipma", or an "ipma" of more than 256 KB
//    (so that the check's own work is small whatever the file claims);
//  - a reference in "iref" whose box size is not exactly its fields (libheif reads the fields, not
//    the size, so such a box hides references from a reader that steps by it).
bool heifDerivedItemsWithinBounds(const ns::Data& bytes, const cg::codec::DecodeLimits& limits);

}  // namespace photos
