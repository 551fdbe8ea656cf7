// The fields of a picture's metadata as the picture decoder's helper answers them
// (MetadataFields.h): the helper may be a process a hostile picture has taken over, so whatever it
// sends, the fields the client takes are of the keys it uses, each once and within its bound, and
// read again the same after being written. The same bytes go through the helper's reader of a
// metadata write's changes: what it takes is written back as it was read.
#include "fuzz/FuzzTarget.h"
#include "platform/graphics/MetadataFields.h"

CC_FUZZ_TARGET(metadata_fields) {
    using namespace cg::metafields;
    if (const auto changes = decodeChanges(data, size)) {
        for (const auto* position : {&changes->latitude, &changes->longitude})
            FUZZ_CHECK(!*position || (*position)->reference.size() <= kMaxGpsReferenceBytes,
                       "a position's reference past its bound");
        FUZZ_CHECK(encodeChanges(*changes) == ns::Data(data, data + size), "the changes do not write back as they were read");
    }
    const auto fields = decodeFields(data, size);
    if (!fields) return 0;
    FUZZ_CHECK(fields->items.size() <= kMetadataFieldCount, "more fields than keys were taken");
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < fields->items.size(); ++k) {
        const auto& item = fields->items[k];
        bool known = false;
        for (const auto& key : kMetadataFieldKeys) {
            if (item.key != key.key) continue;
            known = true;
            FUZZ_CHECK(item.raw.size() <= key.maxRaw && item.text.size() <= key.maxText, "a field past its bound");
        }
        FUZZ_CHECK(known, "a field of a key the client does not use");
        FUZZ_CHECK(item.typeName.size() <= kMaxTypeNameBytes, "a type name past its bound");
        for (std::size_t j = 0; j < k; ++j) FUZZ_CHECK(fields->items[j].key != item.key, "a key taken twice");
        bytes += item.raw.size() + item.text.size() + item.typeName.size();
    }
    FUZZ_CHECK(bytes <= size, "fields larger than the answer");
    const ns::Data again = encodeFields(*fields);
    FUZZ_CHECK(again == ns::Data(data, data + size), "the fields do not write back as they were read");
    return 0;
}
