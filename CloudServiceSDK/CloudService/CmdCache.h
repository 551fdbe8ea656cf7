#pragma once
// CmdCache: one entry of the GET cache (HistoryBuffer). It remembers the last successful download
// of one server path: the archived command of that download (fileName, a command file of the
// temporary store's category "cmd") and, for a download into a file, the cached body file
// (attachFileName, in the category "CacheFile"). Its date is sent back to the server as
// "If-Modified-Since"; a "not modified" answer is then served from the entry.
//
// Keyed archive (class "CmdCache"): "url", "date", "size" (64-bit), "fileName",
// "attachFileName"; isUsing is not archived. Paths read back from an archive are moved into the
// current temporary store; a path that does not lie in it is dropped, so an entry never names a
// file outside the cache's folders.
//
// The fields are read and written under the entry's own lock, so the page-image viewer may read
// an entry while a download fills it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

class CmdCache : public ns::Archivable {
public:
    using Text = std::optional<std::string>;

    static constexpr const char* kClassName = "CmdCache";
    static constexpr const char* kKeyUrl = "url";
    static constexpr const char* kKeyDate = "date";
    static constexpr const char* kKeySize = "size";
    static constexpr const char* kKeyFileName = "fileName";
    static constexpr const char* kKeyAttachFileName = "attachFileName";

    CmdCache();
    ~CmdCache() override;
    CmdCache(const CmdCache&) = delete;
    CmdCache& operator=(const CmdCache&) = delete;

    static void registerArchiveClass();

    // The server path of the download (the command's remoteFileName), the lookup key.
    Text url() const;
    void setUrl(Text v);
    // The validator: the file's time stamp when the entry was stored.
    std::optional<ns::Date> date() const;
    void setDate(std::optional<ns::Date> v);
    // Bytes on disk: the command file plus the body file.
    std::uint64_t size() const;
    void setSize(std::uint64_t v);
    // Full path of the archived command.
    Text fileName() const;
    void setFileName(Text v);
    // Full path of the cached body of a file download; unset for a memory download.
    Text attachFileName() const;
    void setAttachFileName(Text v);
    // A download found the entry and has not been served from it yet.
    bool isUsing() const;
    void setIsUsing(bool v);

    // Deletes the command file and the body file (with its folder when that is left empty).
    // Only files inside the temporary store are touched.
    void deleteFiles() const;

    // --- ns::Archivable ---
    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;

private:
    mutable std::mutex lock_;
    Text url_;
    std::optional<ns::Date> date_;
    std::uint64_t size_ = 0;
    Text fileName_;
    Text attachFileName_;
    bool isUsing_ = false;
};
