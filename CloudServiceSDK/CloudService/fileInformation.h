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
    // A record of a server listing: the initial values of the default record, but no thumbnail
    // dictionary until the first read of it, as a decoded record (a listing holds a record per
    // entry, and few of them ever get a thumbnail).
    struct Listed {
        explicit constexpr Listed() = default;
    };
    explicit fileInformation(Listed);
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

    // Never null: created empty on first read when the record has none (a decoded or listed
    // record; copyObjectDeep() from such a record shares the dictionary only once it is made).
    std::shared_ptr<ThumbnailDictionary> imgThumnails();
    void setImgThumnails(std::shared_ptr<ThumbnailDictionary> dic);
    // nullptr until the first addOptionValue().
    std::shared_ptr<OptionDictionary> option() const { return option_; }
    void setOption(std::shared_ptr<OptionDictionary> dic) { option_ = std::move(dic); }
    // Creates the option dictionary when needed; a null value removes the key.
    void addOptionValue(const ns::Value& value, const std::string& key);

    // --- Texts ------------------------------------------------------------------------------

    Text fileId() const { return load(kTextFileId); }
    void setFileId(Text v) { store(kTextFileId, std::move(v)); }
    Text displayName() const { return load(kTextDisplayName); }
    void setDisplayName(Text v) { store(kTextDisplayName, std::move(v)); }
    Text lastModifiedTime() const { return load(kTextLastModifiedTime); }
    void setLastModifiedTime(Text v) { store(kTextLastModifiedTime, std::move(v)); }
    Text accessiBility() const { return load(kTextAccessiBility); }
    void setAccessiBility(Text v) { store(kTextAccessiBility, std::move(v)); }
    Text fullPath() const { return load(kTextFullPath); }
    void setFullPath(Text v) { store(kTextFullPath, std::move(v)); }
    Text uk() const { return load(kTextUk); }
    void setUk(Text v) { store(kTextUk, std::move(v)); }
    Text folderid() const { return load(kTextFolderid); }
    void setFolderid(Text v) { store(kTextFolderid, std::move(v)); }
    Text fatherid() const { return load(kTextFatherid); }
    void setFatherid(Text v) { store(kTextFatherid, std::move(v)); }
    Text author() const { return load(kTextAuthor); }
    void setAuthor(Text v) { store(kTextAuthor, std::move(v)); }
    Text deviceid() const { return load(kTextDeviceid); }
    void setDeviceid(Text v) { store(kTextDeviceid, std::move(v)); }
    Text cryptoFileName() const { return load(kTextCryptoFileName); }
    void setCryptoFileName(Text v) { store(kTextCryptoFileName, std::move(v)); }
    Text timestamp() const { return load(kTextTimestamp); }
    void setTimestamp(Text v) { store(kTextTimestamp, std::move(v)); }
    Text ownername() const { return load(kTextOwnername); }
    void setOwnername(Text v) { store(kTextOwnername, std::move(v)); }
    Text creationdate() const { return load(kTextCreationdate); }
    void setCreationdate(Text v) { store(kTextCreationdate, std::move(v)); }
    Text owner() const { return load(kTextOwner); }
    void setOwner(Text v) { store(kTextOwner, std::move(v)); }
    Text authorname() const { return load(kTextAuthorname); }
    void setAuthorname(Text v) { store(kTextAuthorname, std::move(v)); }
    // A file URL text ("file:///...") of a file handed over by another application.
    Text url() const { return load(kTextUrl); }
    void setUrl(Text v) { store(kTextUrl, std::move(v)); }
    Text lockUserId() const { return load(kTextLockUserId); }
    void setLockUserId(Text v) { store(kTextLockUserId, std::move(v)); }
    Text lockUserName() const { return load(kTextLockUserName); }
    void setLockUserName(Text v) { store(kTextLockUserName, std::move(v)); }
    Text lockStartTime() const { return load(kTextLockStartTime); }
    void setLockStartTime(Text v) { store(kTextLockStartTime, std::move(v)); }
    Text actionType() const { return load(kTextActionType); }
    void setActionType(Text v) { store(kTextActionType, std::move(v)); }
    Text actionFileType() const { return load(kTextActionFileType); }
    void setActionFileType(Text v) { store(kTextActionFileType, std::move(v)); }
    Text actionProgress() const { return load(kTextActionProgress); }
    void setActionProgress(Text v) { store(kTextActionProgress, std::move(v)); }
    Text actionSrc() const { return load(kTextActionSrc); }
    void setActionSrc(Text v) { store(kTextActionSrc, std::move(v)); }
    Text actionDest() const { return load(kTextActionDest); }
    void setActionDest(Text v) { store(kTextActionDest, std::move(v)); }
    Text originalPath() const { return load(kTextOriginalPath); }
    void setOriginalPath(Text v) { store(kTextOriginalPath, std::move(v)); }
    Text preAuthorname() const { return load(kTextPreAuthorname); }
    void setPreAuthorname(Text v) { store(kTextPreAuthorname, std::move(v)); }
    Text preAuthor() const { return load(kTextPreAuthor); }
    void setPreAuthor(Text v) { store(kTextPreAuthor, std::move(v)); }
    Text preModified() const { return load(kTextPreModified); }
    void setPreModified(Text v) { store(kTextPreModified, std::move(v)); }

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
    // The listing reader's table of fields (RestStorageServiceAdaptor+Listing.cpp): it sets texts
    // from the reader's buffer without a string of their own, and numbers without ordering, into a
    // record no other thread has yet.
    friend struct fileInformationListedTexts;
    Snapshot snapshot() const;
    void assign(const Snapshot& s);

    // The texts in the order of their accessors above.
    enum TextSlot : std::uint8_t {
        kTextFileId,
        kTextDisplayName,
        kTextLastModifiedTime,
        kTextAccessiBility,
        kTextFullPath,
        kTextUk,
        kTextFolderid,
        kTextFatherid,
        kTextAuthor,
        kTextDeviceid,
        kTextCryptoFileName,
        kTextTimestamp,
        kTextOwnername,
        kTextCreationdate,
        kTextOwner,
        kTextAuthorname,
        kTextUrl,
        kTextLockUserId,
        kTextLockUserName,
        kTextLockStartTime,
        kTextActionType,
        kTextActionFileType,
        kTextActionProgress,
        kTextActionSrc,
        kTextActionDest,
        kTextOriginalPath,
        kTextPreAuthorname,
        kTextPreAuthor,
        kTextPreModified,
        kTextSlotCount,
    };

    // The texts that are present, packed in slot order into one string: each as its length (a
    // varint) and its bytes, with a mask of the slots present. A listing holds a record per entry
    // and most of a record's texts are absent: a text costs its own bytes, an absent one nothing.
    class PackedTexts {
    public:
        bool has(TextSlot slot) const { return (mask_ >> slot) & 1u; }
        Text get(TextSlot slot) const;
        void set(TextSlot slot, Text value);
        void setPresent(TextSlot slot, std::string_view value);
        void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
        std::size_t byteSize() const { return bytes_.size(); }
        // The slots present (bit n for slot n) and their entries, in the form described above.
        std::uint32_t mask() const { return mask_; }
        std::string_view bytes() const { return bytes_; }
        // Gives back the room beyond the texts when it is more than `spare` bytes.
        void trim(std::size_t spare) {
            if (bytes_.capacity() - bytes_.size() > spare) bytes_.shrink_to_fit();
        }
        // Calls fn(slot, text) for every present text, in slot order.
        template <typename Fn>
        void forEach(Fn&& fn) const;
        // Appends a text after every present one (slot above them all).
        void append(TextSlot slot, std::string_view text);
        // A text written piece by piece as it comes, after every present one (appendsAt): opened,
        // its pieces appended, then closed once whole; the texts are neither read nor changed
        // between. open answers the offset of its entry, for close.
        bool appendsAt(TextSlot slot) const { return (mask_ >> slot) == 0; }
        std::size_t open(TextSlot slot) {
            const std::size_t at = bytes_.size();
            bytes_.push_back('\0');  // the length: one byte while it is under 128
            mask_ |= 1u << slot;
            return at;
        }
        void appendPiece(std::string_view piece) { bytes_.append(piece); }
        void close(std::size_t at) {
            const std::size_t length = bytes_.size() - at - 1;
            if (length < 0x80) {
                bytes_[at] = static_cast<char>(length);
            } else {
                widenLength(at, length);
            }
        }

    private:
        // The offset of the slot's entry (or of where it would go) in bytes_.
        std::size_t offsetOf(TextSlot slot) const;
        // Writes the length of an opened text of 128 bytes or more in the place of its one byte.
        void widenLength(std::size_t at, std::size_t length);
        std::uint32_t mask_ = 0;
        std::string bytes_;
    };
    static_assert(kTextSlotCount <= 32);

    Text load(TextSlot slot) const {
        std::lock_guard<std::mutex> lock(textLock_);
        return texts_.get(slot);
    }
    void store(TextSlot slot, Text v) {
        std::lock_guard<std::mutex> lock(textLock_);
        texts_.set(slot, std::move(v));
    }

    mutable std::mutex textLock_;
    // The texts present, in one allocation (see PackedTexts); guarded by textLock_.
    PackedTexts texts_;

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
