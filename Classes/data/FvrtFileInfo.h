#pragma once
// FvrtFileInfo: one favourite shortcut, the content of a ".fvrt" file: the link kind, the server
// folder it leads to, the key path of its target file (file shortcuts) and the user who made it.
// FvrtDelegate: the screen that opened a shortcut (the file browser), through which the storage
// facade hands the shortcut's folder back and asks whether its target may be edited.
//
// The file is one XML document whose root ("FavoriteInfo") holds the children "linkType",
// "linkFullPath" (in a CDATA section), "owner" and, for file shortcuts, "resourceUrl". Shortcut
// files come from the server and from other users: they are read without network access, entity
// substitution or DTD loading, and data above kMaxShortcutSize reads as the empty record.
// createXMLDataFromSelf2 writes the same file: one line, UTF-8, the owner the signed-in user; a
// link path holding "]]>" is split over two CDATA sections so that it reads back unchanged.
//
// A plain value record; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class fileInformation;

class FvrtFileInfo {
public:
    // Link kinds.
    static constexpr std::int64_t kLinkFolder = 0;
    static constexpr std::int64_t kLinkFile = 1;
    static constexpr std::int64_t kLinkOfflineFolder = 2;
    static constexpr std::int64_t kLinkOfflineFile = 3;
    static constexpr std::size_t kMaxShortcutSize = 1024 * 1024;

    std::optional<std::string> linkFullPath;
    std::int64_t linkType = 0;
    std::optional<std::string> uk;
    std::optional<std::string> linkOwner;

    // The record of a shortcut file; none for no data, the empty record for data that does not
    // parse (or is too large).
    static std::shared_ptr<FvrtFileInfo> createFileInfoFromNSData(const ns::Data* data);
    static std::shared_ptr<FvrtFileInfo> createFileInfoFromNSData(const std::string& bytes);
    // The shortcut file's bytes; resourceUrl is written for the file kinds (1 and 3) only.
    ns::Data createXMLDataFromSelf2() const;
};

// The callbacks of the screen that opened a shortcut. Held weakly by whoever opens files for it.
class FvrtDelegate {
public:
    virtual ~FvrtDelegate() = default;
    virtual std::shared_ptr<fileInformation> createNewInfoForPic(const std::shared_ptr<fileInformation>& info) = 0;
    // Whether the target file may be edited (no: it opens read-only).
    virtual bool editableFvrt(const std::shared_ptr<fileInformation>& info) = 0;
    // Opens the shortcut's folder (for a file shortcut the folder that holds the file).
    virtual void fvrtFileOpen(const std::shared_ptr<FvrtFileInfo>& info) = 0;
};
