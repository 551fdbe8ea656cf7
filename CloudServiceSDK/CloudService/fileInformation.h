#pragma once
// fileInformation: the record of one file or folder of the server's virtual tree, of the
// offline store, or of a file handed over by another application. Lists of records are passed
// between threads, so records are held by std::shared_ptr and never copied by value: use
// copy() for the platform's copy and copyObjectDeep() to take over another record's values.
//
// Texts are std::optional<std::string>: nullopt is "absent", which differs from "" (the
// comparison and the archive keep the two apart). Every text setter stores its own copy and
// every reader answers a copy, under the record's lock, so a reader on one thread always sees
// a whole value that another thread stored. The numbers and flags are atomics.
//
// The keyed archive writes the archived fields under their property names; the class is
// registered with ns::KeyedUnarchiver as "fileInformation" when this library is loaded (and by
// registerArchiveClass(), which may be called again without harm).
//
// The thumbnail and option dictionaries are shared objects and not guarded: copyObjectDeep()
// makes two records share them, and they are meant to be touched on the main thread only.

#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

class fileInformation : public ns::Archivable {
public:
    using Text = std::optional<std::string>;
    // Thumbnails by size text ("50" for the list thumbnail): an image object or the path text
    // of an image file.
    using ThumbnailDictionary = std::map<std::string, std::any>;
    // Extra values by key ("isConfidential", "flg", "isMenuCut", ...).
    using OptionDictionary = ns::Value::Dictionary;
    // Key path to display text (the configuration's display-name dictionary).
    using DisplayNameDictionary = std::map<std::string, std::string>;

    static constexpr const char* kClassName = "fileInformation";

    // fileType
    static constexpr std::uint64_t kFileTypeFile = 0;
    static constexpr std::uint64_t kFileTypeFolder = 1;
    // fileExt of a favourite shortcut file.
    static constexpr std::int64_t kFileExtShortCut = 21;
    // accessType
    static constexpr std::int64_t kAccessOwner = 1;
    static constexpr std::int64_t kAccessEdit = 2;
    static constexpr std::int64_t kAccessReadOnly = 3;

    static constexpr const char* kShortCutExtension = ".fvrt";
    static constexpr const char* kFolderShortCutExtension = ".folder.fvrt";
    static constexpr const char* kOffLineFvrtFileUk = "UK_OFFLINE_FVRTFOLDER_FILE";
    static constexpr const char* kActionTypeCopy = "COPY";
    static constexpr const char* kActionFileTypeCopying = "1";
    static constexpr const char* kConfidentialDistributionSuffix = "_confidential_distribution";
    static constexpr const char* kConfidentialDistributionFolderSuffix =
        "sharefolder_confidential_distribution";
    // User-defaults key of the access-control folders: shared-folder path (below
    // "/SHAREFOLDER", percent-decoded, beginning with "/") to folder id.
    static constexpr const char* kACLFolderKey = "ACLFolder_key";

    // String-table keys of displayNameShow().
    static constexpr const char* kTitleConfidentialDistro = "confidential_distro_folder";
    static constexpr const char* kTitleFavoriteFolder = "folder_name_favoritefolder2";
    static constexpr const char* kTitleMySlide = "pdfpicker_root_myslide";
    static constexpr const char* kTitleTrash = "folder_name_trash";

    // A new record with the initial values: offlineflg and expiretime -1, an empty thumbnail
    // dictionary, no option dictionary, every other field absent, 0 or false.
    fileInformation();
    ~fileInformation() override;
    fileInformation(const fileInformation&) = delete;
    fileInformation& operator=(const fileInformation&) = delete;

    static void registerArchiveClass();

    // --- Copying ----------------------------------------------------------------------------

    // A new record carrying every archived field and isReadOnly; isStartDownloadThumbnail,
    // copyFromOtherApp, url, isSearchResult and the option dictionary are not carried, and
    // the copy has its own new empty thumbnail dictionary.
    std::shared_ptr<fileInformation> copyWithZone() const;
    std::shared_ptr<fileInformation> copy() const { return copyWithZone(); }
    // Takes every stored value of `other` (not indexThumnail); the thumbnail and option
    // dictionaries are taken by reference, so both records then share them.
    void copyObjectDeep(const fileInformation& other);
    void copyObjectDeep(const std::shared_ptr<const fileInformation>& other);

    // True when `other` equals this record field by field (the archived fields; an absent
    // text differs from an empty one). A null record is never equal.
    bool compareFileInformation(const fileInformation& other) const;
    bool compareFileInformation(const std::shared_ptr<const fileInformation>& other) const;

    // Debugging text: "<fileInformation: 0x...;\n" then "name = value;\n" per property, ">".
    std::string description() const;

    // --- Keyed archive (ns::Archivable) ----------------------------------------------------

    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // The initial values of the constructor are not kept: every archived field takes its
    // archived value (a missing key gives absent, 0 or false), the fields that are not
    // archived go back to absent or false, and the thumbnail dictionary is dropped until read.
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;

    // --- Compact record (the offline listing files, CloudServiceCommand) ---------------------

    // Appends the archived fields (exactly those of the keyed archive) in the compact encoding of
    // CompactRecord.h: a varint mask of the texts present, those texts, the numbers, one byte
    // of flags.
    void appendCompactRecord(std::string& out) const;
    // Takes the fields of one compact record as initWithCoder takes an archive's. False, and the
    // record unchanged, when the bytes are not one whole record.
    bool readCompactRecord(std::string_view record);

    // --- Derived tests ----------------------------------------------------------------------

    bool isFile() const { return fileType() == kFileTypeFile; }
    bool isFolder() const { return fileType() == kFileTypeFolder; }
    // 3 when read-only or from the offline store; else 1 for the owner; else 2 with the edit
    // permission; else 3.
    std::int64_t accessType() const;
    bool isRedIconFileForPS() const { return accessType() == kAccessReadOnly; }
    bool isShortCutOfFolder() const;
    bool isShortCutOfFile() const;
    bool isLocking() const;
    bool isNullFileInfo() const;
    bool isOffLineFvrtFile() const;
    bool isCopyingStatus() const;
    bool isShareFileOrFolder() const;
    // The trash of the personal tree, or the trash of one shared folder (not folders below).
    bool isTrashFolder() const;
    bool isACLFolder() const;
    // The name to show: special titles of virtual folders, a shortcut's name without its
    // extensions, the dictionary's text for the key path, else displayName.
    Text displayNameShow(const DisplayNameDictionary* dic) const;
    Text displayNameShow() const { return displayNameShow(nullptr); }

    // --- Dictionaries -----------------------------------------------------------------------

    // Never null: created empty on first read when the record has none (a decoded record).
    std::shared_ptr<ThumbnailDictionary> imgThumnails();
    void setImgThumnails(std::shared_ptr<ThumbnailDictionary> dic);
    // nullptr until the first addOptionValue().
    std::shared_ptr<OptionDictionary> option() const { return option_; }
    void setOption(std::shared_ptr<OptionDictionary> dic) { option_ = std::move(dic); }
    // Creates the option dictionary when needed; a null value removes the key.
    void addOptionValue(const ns::Value& value, const std::string& key);

    // --- Texts ------------------------------------------------------------------------------

    Text fileId() const { return load(fileId_); }
    void setFileId(Text v) { store(fileId_, std::move(v)); }
    Text displayName() const { return load(displayName_); }
    void setDisplayName(Text v) { store(displayName_, std::move(v)); }
    Text lastModifiedTime() const { return load(lastModifiedTime_); }
    void setLastModifiedTime(Text v) { store(lastModifiedTime_, std::move(v)); }
    Text accessiBility() const { return load(accessiBility_); }
    void setAccessiBility(Text v) { store(accessiBility_, std::move(v)); }
    Text fullPath() const { return load(fullPath_); }
    void setFullPath(Text v) { store(fullPath_, std::move(v)); }
    Text uk() const { return load(uk_); }
    void setUk(Text v) { store(uk_, std::move(v)); }
    Text folderid() const { return load(folderid_); }
    void setFolderid(Text v) { store(folderid_, std::move(v)); }
    Text fatherid() const { return load(fatherid_); }
    void setFatherid(Text v) { store(fatherid_, std::move(v)); }
    Text author() const { return load(author_); }
    void setAuthor(Text v) { store(author_, std::move(v)); }
    Text deviceid() const { return load(deviceid_); }
    void setDeviceid(Text v) { store(deviceid_, std::move(v)); }
    Text cryptoFileName() const { return load(cryptoFileName_); }
    void setCryptoFileName(Text v) { store(cryptoFileName_, std::move(v)); }
    Text timestamp() const { return load(timestamp_); }
    void setTimestamp(Text v) { store(timestamp_, std::move(v)); }
    Text ownername() const { return load(ownername_); }
    void setOwnername(Text v) { store(ownername_, std::move(v)); }
    Text creationdate() const { return load(creationdate_); }
    void setCreationdate(Text v) { store(creationdate_, std::move(v)); }
    Text owner() const { return load(owner_); }
    void setOwner(Text v) { store(owner_, std::move(v)); }
    Text authorname() const { return load(authorname_); }
    void setAuthorname(Text v) { store(authorname_, std::move(v)); }
    // A file URL text ("file:///...") of a file handed over by another application.
    Text url() const { return load(url_); }
    void setUrl(Text v) { store(url_, std::move(v)); }
    Text lockUserId() const { return load(lockUserId_); }
    void setLockUserId(Text v) { store(lockUserId_, std::move(v)); }
    Text lockUserName() const { return load(lockUserName_); }
    void setLockUserName(Text v) { store(lockUserName_, std::move(v)); }
    Text lockStartTime() const { return load(lockStartTime_); }
    void setLockStartTime(Text v) { store(lockStartTime_, std::move(v)); }
    Text actionType() const { return load(actionType_); }
    void setActionType(Text v) { store(actionType_, std::move(v)); }
    Text actionFileType() const { return load(actionFileType_); }
    void setActionFileType(Text v) { store(actionFileType_, std::move(v)); }
    Text actionProgress() const { return load(actionProgress_); }
    void setActionProgress(Text v) { store(actionProgress_, std::move(v)); }
    Text actionSrc() const { return load(actionSrc_); }
    void setActionSrc(Text v) { store(actionSrc_, std::move(v)); }
    Text actionDest() const { return load(actionDest_); }
    void setActionDest(Text v) { store(actionDest_, std::move(v)); }
    Text originalPath() const { return load(originalPath_); }
    void setOriginalPath(Text v) { store(originalPath_, std::move(v)); }
    Text preAuthorname() const { return load(preAuthorname_); }
    void setPreAuthorname(Text v) { store(preAuthorname_, std::move(v)); }
    Text preAuthor() const { return load(preAuthor_); }
    void setPreAuthor(Text v) { store(preAuthor_, std::move(v)); }
    Text preModified() const { return load(preModified_); }
    void setPreModified(Text v) { store(preModified_, std::move(v)); }

    // --- Numbers and flags ------------------------------------------------------------------

    std::uint64_t fileType() const { return fileType_.load(); }
    void setFileType(std::uint64_t v) { fileType_.store(v); }
    std::uint64_t fileSize() const { return fileSize_.load(); }
    void setFileSize(std::uint64_t v) { fileSize_.store(v); }
    bool isEmpty() const { return isEmpty_.load(); }
    void setIsEmpty(bool v) { isEmpty_.store(v); }
    std::int64_t fileExt() const { return fileExt_.load(); }
    void setFileExt(std::int64_t v) { fileExt_.store(v); }
    std::int64_t canEdit() const { return canEdit_.load(); }
    void setCanEdit(std::int64_t v) { canEdit_.store(v); }
    std::int64_t editpermission() const { return editpermission_.load(); }
    void setEditpermission(std::int64_t v) { editpermission_.store(v); }
    bool isStartDownloadThumbnail() const { return isStartDownloadThumbnail_.load(); }
    void setIsStartDownloadThumbnail(bool v) { isStartDownloadThumbnail_.store(v); }
    bool isReadOnly() const { return isReadOnly_.load(); }
    void setIsReadOnly(bool v) { isReadOnly_.store(v); }
    bool copyFromOtherApp() const { return copyFromOtherApp_.load(); }
    void setCopyFromOtherApp(bool v) { copyFromOtherApp_.store(v); }
    bool isSearchResult() const { return isSearchResult_.load(); }
    void setIsSearchResult(bool v) { isSearchResult_.store(v); }
    std::int64_t offlineflg() const { return offlineflg_.load(); }
    void setOfflineflg(std::int64_t v) { offlineflg_.store(v); }
    std::int64_t expiretime() const { return expiretime_.load(); }
    void setExpiretime(std::int64_t v) { expiretime_.store(v); }
    bool isOffLineMode() const { return isOffLineMode_.load(); }
    void setIsOffLineMode(bool v) { isOffLineMode_.store(v); }
    bool isBinder() const { return isBinder_.load(); }
    void setIsBinder(bool v) { isBinder_.store(v); }
    bool isBriefCaseFile() const { return isBriefCaseFile_.load(); }
    void setIsBriefCaseFile(bool v) { isBriefCaseFile_.store(v); }
    bool isBriefCaseFileDownloaded() const { return isBriefCaseFileDownloaded_.load(); }
    void setIsBriefCaseFileDownloaded(bool v) { isBriefCaseFileDownloaded_.store(v); }
    std::int64_t indexThumnail() const { return indexThumnail_.load(); }
    void setIndexThumnail(std::int64_t v) { indexThumnail_.store(v); }

private:
    struct Snapshot;
    // The table of texts of the compact record (fileInformation.cpp).
    friend struct fileInformationCompactTexts;
    Snapshot snapshot() const;
    void assign(const Snapshot& s);

    Text load(const Text& field) const {
        std::lock_guard<std::mutex> lock(textLock_);
        return field;
    }
    void store(Text& field, Text v) {
        std::lock_guard<std::mutex> lock(textLock_);
        field = std::move(v);
    }

    mutable std::mutex textLock_;
    Text fileId_;
    Text displayName_;
    Text lastModifiedTime_;
    Text accessiBility_;
    Text fullPath_;
    Text uk_;
    Text folderid_;
    Text fatherid_;
    Text author_;
    Text deviceid_;
    Text cryptoFileName_;
    Text timestamp_;
    Text ownername_;
    Text creationdate_;
    Text owner_;
    Text authorname_;
    Text url_;
    Text lockUserId_;
    Text lockUserName_;
    Text lockStartTime_;
    Text actionType_;
    Text actionFileType_;
    Text actionProgress_;
    Text actionSrc_;
    Text actionDest_;
    Text originalPath_;
    Text preAuthorname_;
    Text preAuthor_;
    Text preModified_;

    std::atomic<std::uint64_t> fileType_{0};
    std::atomic<std::uint64_t> fileSize_{0};
    std::atomic<bool> isEmpty_{false};
    std::atomic<std::int64_t> fileExt_{0};
    std::atomic<std::int64_t> canEdit_{0};
    std::atomic<std::int64_t> editpermission_{0};
    std::atomic<bool> isStartDownloadThumbnail_{false};
    std::atomic<bool> isReadOnly_{false};
    std::atomic<bool> copyFromOtherApp_{false};
    std::atomic<bool> isSearchResult_{false};
    std::atomic<std::int64_t> offlineflg_{-1};
    std::atomic<std::int64_t> expiretime_{-1};
    std::atomic<bool> isOffLineMode_{false};
    std::atomic<bool> isBinder_{false};
    std::atomic<bool> isBriefCaseFile_{false};
    std::atomic<bool> isBriefCaseFileDownloaded_{false};
    std::atomic<std::int64_t> indexThumnail_{0};

    std::shared_ptr<ThumbnailDictionary> imgThumnails_;
    std::shared_ptr<OptionDictionary> option_;
};
