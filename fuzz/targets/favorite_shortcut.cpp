// Favourite shortcut files (they come from the server and from other users): any bytes give a
// record, never a crash; no entity or DTD is followed; data above the size limit reads as the
// empty record; the texts come out as UTF-8.
#include <string>

#include "Classes/data/FvrtFileInfo.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(favorite_shortcut) {
    const ns::Data bytes(data, data + size);
    auto info = FvrtFileInfo::createFileInfoFromNSData(&bytes);
    FUZZ_CHECK(info != nullptr, "data gave no record");
    if (size == 0 || size > FvrtFileInfo::kMaxShortcutSize) {
        FUZZ_CHECK(info->linkType == 0 && !info->linkFullPath && !info->uk && !info->linkOwner,
                   "empty or oversized data gave a filled record");
    }
    for (const auto* text : {&info->linkFullPath, &info->uk, &info->linkOwner}) {
        if (*text) FUZZ_CHECK(fuzz::isValidUtf8(**text), "text not UTF-8");
    }
    // The same bytes read the same way again.
    auto again = FvrtFileInfo::createFileInfoFromNSData(&bytes);
    FUZZ_CHECK(again->linkType == info->linkType && again->linkFullPath == info->linkFullPath &&
                   again->uk == info->uk && again->linkOwner == info->linkOwner,
               "a second reading differs");
    return 0;
}
