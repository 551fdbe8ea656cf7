// The protected store's archive file (the secrets of the client): whatever the file holds, reading
// an item gives a dictionary or none, a save afterwards succeeds and reads back, and every item
// that could be read before the save reads the same after it (a damaged file loses nothing more).
#include <map>
#include <optional>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"
#include "platform/security/ProtectedStore.h"

CC_FUZZ_TARGET(protected_store) {
    fuzz::setUpSandbox();
    const std::string folder = fuzz::sandboxHome() + "/protected";
    ns::FileManager::createDirectory(folder, true, mode_t(0700));
    ns::ProtectedStore store(folder);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(ns::FileManager::writeFile(store.filePath(), bytes, false), "a file of the case could not be written");

    static const char* const kItems[] = {"KeyChainDB.Varnholt.ConfigInfo", "KeyChainDB.Varnholt", "a", ""};
    std::map<std::string, std::optional<ns::Value::Dictionary>> before;
    for (const char* item : kItems) before[item] = store.load(item);

    const ns::Value::Dictionary entry{{"userPass", ns::Value(std::string("secret"))}};
    FUZZ_CHECK(store.save("fuzz.item", entry), "a save over a damaged file failed");
    const auto saved = store.load("fuzz.item");
    FUZZ_CHECK(saved && saved->count("userPass") && fuzz::sameValue(saved->at("userPass"), entry.at("userPass")),
               "a saved entry does not read back");
    for (const char* item : kItems) {
        if (std::string(item) == "fuzz.item") continue;
        const auto after = store.load(item);
        FUZZ_CHECK(after.has_value() == before[item].has_value(), std::string("item changed by a save: ") + item);
        if (after) {
            FUZZ_CHECK(fuzz::sameValue(ns::Value(*after), ns::Value(*before[item])),
                       std::string("item's entries changed by a save: ") + item);
        }
    }
    ns::FileManager::removeItem(store.filePath());
    return 0;
}
