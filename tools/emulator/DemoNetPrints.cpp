/*
 * Adds sample net-print registrations to the tree, with dates counted from the given time.
 * seedDemoNetPrints adds a fixed set and leaves keys that are already present alone, while
 * seedLargePagesNetPrint checks an image's signature and replaces its single registration on each
 * successful call.
 */
#include "tools/emulator/DemoNetPrints.h"

#include "tools/emulator/Protocol.h"

namespace emu {

int seedDemoNetPrints(FolderTree& tree, const UserRef& user, std::int64_t nowSeconds) {
    struct Seed {
        const char* key;
        const char* fileName;
        const char* path;
        const char* printId;
        const char* resultCode;
        int pages;
        int keepDays;
    };
    const Seed seeds[] = {
        {"demo-handbook", "site-handbook.pdf", "/SHAREFOLDER/Projects/site-handbook.pdf", "48213907", "0", 11, 7},
        {"demo-timetable", "timetable.xlsx", "/SHAREFOLDER/Projects/timetable.xlsx", "", "-2", 1, 3},
        {"demo-overview", "overview.html", "/SHAREFOLDER/Projects/overview.html", "", "3", 1, 1},
    };
    int added = 0;
    for (const Seed& seed : seeds) {
        if (tree.netPrintByKey(seed.key)) continue;
        NetPrintRegistration r;
        r.key = seed.key;
        r.printId = seed.printId;
        r.user = user;
        r.path = seed.path;
        r.fileName = seed.fileName;
        r.keepDays = std::to_string(seed.keepDays);
        r.uploadDate = httpDate(nowSeconds - 3600);
        // Seven days kept put the end 7 * 86400 = 604800 seconds ahead. A key skipped above keeps
        // the dates of the call that added it.
        r.endDate = httpDate(nowSeconds + static_cast<std::int64_t>(seed.keepDays) * 86400);
        r.resultCode = seed.resultCode;
        r.pages = seed.pages;
        if (r.resultCode == "0") r.missingPages = {3};
        tree.addNetPrint(r);
        ++added;
    }
    return added;
}

bool seedLargePagesNetPrint(FolderTree& tree, const UserRef& user, std::int64_t nowSeconds,
                            std::shared_ptr<const std::string> pageImage, int pages) {
    // These checks and the signature test come before the removal below, so a refused call leaves
    // an earlier registration in place.
    if (!pageImage || pages < 1) return false;
    const std::string& bytes = *pageImage;
    std::string type;
    // rfind from position 0 can match only at the very start, so the rest of a large image is not
    // searched.
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) type = "image/png";
    else if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) type = "image/jpeg";
    else return false;
    NetPrintRegistration r;
    r.key = "demo-large-pages";
    r.printId = "48213908";
    r.user = user;
    r.path = "/SHAREFOLDER/Projects/large-pages.pdf";
    r.fileName = "large-pages.pdf";
    r.keepDays = "7";
    r.uploadDate = httpDate(nowSeconds - 1800);
    r.endDate = httpDate(nowSeconds + 7 * 86400);
    r.pages = pages;
    r.pageImage = std::move(pageImage);
    r.pageImageType = type;
    tree.removeNetPrint(user, r.key);
    tree.addNetPrint(r);
    return true;
}

}  // namespace emu
