#include "CloudServiceSDK/CloudService/CmdCache.h"

#include <unistd.h>

#include <string_view>
#include <utility>

#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/PathUtilities.h"

namespace {

using Text = CmdCache::Text;

// The part of the path below the temporary store, or nullopt when the path is not inside it.
std::optional<std::string> belowTempStore(const std::string& path) {
    const std::string root = PathLocalStore::temporaryDirectory() + "/";
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return std::nullopt;
    std::string rest = path.substr(root.size());
    if (!PathLocalStore::isSafeRelativePath(rest)) return std::nullopt;
    return rest;
}

// A stored path read back: moved into the current temporary store, dropped when outside it.
Text storedPath(const Text& stored) {
    if (!stored || stored->empty()) return std::nullopt;
    std::string path = PathLocalStore::reRootedTempPath(*stored);
    if (path.empty() || !belowTempStore(path)) return std::nullopt;
    return path;
}

void cmdCacheEncodeText(ns::KeyedArchiver& coder, const Text& text, const char* key) {
    if (text) coder.encodeString(*text, key);
}

Text cmdCacheDecodeText(const ns::KeyedUnarchiver& coder, const char* key) {
    if (!coder.containsValueForKey(key)) return std::nullopt;
    const ns::Value value = coder.decodeValue(key);
    if (!value.isString()) return std::nullopt;
    return value.stringValue();
}

}  // namespace

CmdCache::CmdCache() {
    registerArchiveClass();
}

CmdCache::~CmdCache() = default;

void CmdCache::registerArchiveClass() {
    static const bool registered = [] {
        ns::KeyedUnarchiver::registerClass<CmdCache>(kClassName);
        return true;
    }();
    (void)registered;
}

#define CC_CACHE_FIELD(Type, getter, setter, member) \
    Type CmdCache::getter() const {                  \
        std::lock_guard<std::mutex> lock(lock_);     \
        return member;                               \
    }                                                \
    void CmdCache::setter(Type v) {                  \
        std::lock_guard<std::mutex> lock(lock_);     \
        member = std::move(v);                       \
    }

CC_CACHE_FIELD(Text, url, setUrl, url_)
CC_CACHE_FIELD(std::optional<ns::Date>, date, setDate, date_)
CC_CACHE_FIELD(std::uint64_t, size, setSize, size_)
CC_CACHE_FIELD(Text, fileName, setFileName, fileName_)
CC_CACHE_FIELD(Text, attachFileName, setAttachFileName, attachFileName_)
CC_CACHE_FIELD(bool, isUsing, setIsUsing, isUsing_)

#undef CC_CACHE_FIELD

void CmdCache::deleteFiles() const {
    const Text command = fileName();
    const Text body = attachFileName();
    if (command && belowTempStore(*command)) PathLocalStore::deleteFile(*command);
    if (!body) return;
    const std::optional<std::string> rest = belowTempStore(*body);
    if (!rest) return;
    PathLocalStore::deleteFile(*body);
    // A body file of a fresh download sits alone in a folder of its own ("CacheFile/<random>/");
    // that folder goes with it. rmdir() leaves a folder that still holds something.
    const std::vector<std::string> parts = ns::pathComponents(*rest);
    if (parts.size() == 3 && parts[0] == PathLocalStore::kCategoryCacheFile) {
        ::rmdir(ns::deletingLastPathComponent(*body).c_str());
    }
}

void CmdCache::encodeWithCoder(ns::KeyedArchiver& coder) const {
    std::lock_guard<std::mutex> lock(lock_);
    cmdCacheEncodeText(coder, url_, kKeyUrl);
    if (date_) coder.encodeDate(*date_, kKeyDate);
    coder.encodeInt64(static_cast<std::int64_t>(size_), kKeySize);
    cmdCacheEncodeText(coder, fileName_, kKeyFileName);
    cmdCacheEncodeText(coder, attachFileName_, kKeyAttachFileName);
}

void CmdCache::initWithCoder(const ns::KeyedUnarchiver& coder) {
    Text url = cmdCacheDecodeText(coder, kKeyUrl);
    std::optional<ns::Date> date = coder.decodeDate(kKeyDate);
    const std::int64_t size = coder.decodeInt64(kKeySize);
    Text fileName = storedPath(cmdCacheDecodeText(coder, kKeyFileName));
    Text attachFileName = storedPath(cmdCacheDecodeText(coder, kKeyAttachFileName));
    std::lock_guard<std::mutex> lock(lock_);
    url_ = std::move(url);
    date_ = date;
    size_ = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    fileName_ = std::move(fileName);
    attachFileName_ = std::move(attachFileName);
    isUsing_ = false;
}
