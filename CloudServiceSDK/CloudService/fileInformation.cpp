#include "CloudServiceSDK/CloudService/fileInformation.h"

#include <iterator>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CompactRecord.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/SharedFolderIdMaps.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/TextEncoding.h"

namespace {

using Text = fileInformation::Text;

constexpr const char* kFolderTrash = "/FOLDER/.Trash.";
constexpr const char* kFolderFavorite = "/FOLDER/.Favorite.";
constexpr const char* kFolderMySlide = "/FOLDER/.MySlide.";
constexpr const char* kFileInformationShareFolderRoot = "/SHAREFOLDER";
constexpr const char* kShareFolderPrefix = "/SHAREFOLDER/";
constexpr const char* kFileInformationShareFilePrefix = "/SHAREFILE/";
constexpr const char* kTrashName = ".Trash.";

bool fileInformationEquals(const Text& text, std::string_view value) {
    return text && *text == value;
}
bool fileInformationHasPrefix(const Text& text, std::string_view prefix) {
    return text && ns::hasPrefix(*text, prefix);
}
bool hasSuffix(const Text& text, std::string_view suffix) {
    return text && ns::hasSuffix(*text, suffix);
}

// Registered when the library is loaded, so that archives decode without further set-up.
const bool fileInformationRegistered = [] {
    fileInformation::registerArchiveClass();
    return true;
}();

}  // namespace

// Every stored value of a record, read under one lock so that a copy sees one consistent state.
struct fileInformation::Snapshot {
    Text fileId, displayName, lastModifiedTime, accessiBility, fullPath, uk, folderid, fatherid, author,
        deviceid, cryptoFileName, timestamp, ownername, creationdate, owner, authorname, url, lockUserId,
        lockUserName, lockStartTime, actionType, actionFileType, actionProgress, actionSrc, actionDest,
        originalPath, preAuthorname, preAuthor, preModified;
    std::uint64_t fileType = 0, fileSize = 0;
    std::int64_t fileExt = 0, canEdit = 0, editpermission = 0, offlineflg = -1, expiretime = -1;
    bool isEmpty = false, isStartDownloadThumbnail = false, isReadOnly = false, copyFromOtherApp = false,
         isSearchResult = false, isOffLineMode = false, isBinder = false, isBriefCaseFile = false,
         isBriefCaseFileDownloaded = false;
    std::shared_ptr<ThumbnailDictionary> imgThumnails;
    std::shared_ptr<OptionDictionary> option;
};

// The archived texts in their order in a compact record; the mask's bit i says that text i is
// present (an absent text differs from an empty one, as in the archive).
struct fileInformationCompactTexts {
    using S = fileInformation::Snapshot;
    static constexpr Text S::*kFields[] = {
        &S::fileId,        &S::displayName,   &S::lastModifiedTime, &S::accessiBility, &S::fullPath,
        &S::uk,            &S::folderid,      &S::fatherid,         &S::author,        &S::deviceid,
        &S::cryptoFileName, &S::timestamp,    &S::ownername,        &S::creationdate,  &S::owner,
        &S::authorname,    &S::lockUserId,    &S::lockUserName,     &S::lockStartTime, &S::actionType,
        &S::actionFileType, &S::actionProgress, &S::actionSrc,      &S::actionDest,    &S::originalPath,
        &S::preAuthorname, &S::preAuthor,     &S::preModified,
    };
    // Every text of a snapshot by its slot.
    static constexpr Text S::*kSlotFields[] = {
        &S::fileId,
        &S::displayName,
        &S::lastModifiedTime,
        &S::accessiBility,
        &S::fullPath,
        &S::uk,
        &S::folderid,
        &S::fatherid,
        &S::author,
        &S::deviceid,
        &S::cryptoFileName,
        &S::timestamp,
        &S::ownername,
        &S::creationdate,
        &S::owner,
        &S::authorname,
        &S::url,
        &S::lockUserId,
        &S::lockUserName,
        &S::lockStartTime,
        &S::actionType,
        &S::actionFileType,
        &S::actionProgress,
        &S::actionSrc,
        &S::actionDest,
        &S::originalPath,
        &S::preAuthorname,
        &S::preAuthor,
        &S::preModified,
    };
    // The texts of the compact record by slot, in the same order (every slot but the url).
    using F = fileInformation;
    static constexpr F::TextSlot kOwnSlots[] = {
        F::kTextFileId,
        F::kTextDisplayName,
        F::kTextLastModifiedTime,
        F::kTextAccessiBility,
        F::kTextFullPath,
        F::kTextUk,
        F::kTextFolderid,
        F::kTextFatherid,
        F::kTextAuthor,
        F::kTextDeviceid,
        F::kTextCryptoFileName,
        F::kTextTimestamp,
        F::kTextOwnername,
        F::kTextCreationdate,
        F::kTextOwner,
        F::kTextAuthorname,
        F::kTextLockUserId,
        F::kTextLockUserName,
        F::kTextLockStartTime,
        F::kTextActionType,
        F::kTextActionFileType,
        F::kTextActionProgress,
        F::kTextActionSrc,
        F::kTextActionDest,
        F::kTextOriginalPath,
        F::kTextPreAuthorname,
        F::kTextPreAuthor,
        F::kTextPreModified,
    };
    static_assert(std::size(kSlotFields) == F::kTextSlotCount);
    // appendCompactRecord copies the packed texts whole: the record's texts must be every slot
    // but the url's, in slot order.
    static constexpr bool ownSlotsAreAllButUrl() {
        if (std::size(kOwnSlots) + 1 != F::kTextSlotCount) return false;
        for (std::size_t i = 0; i < std::size(kOwnSlots); ++i) {
            if (kOwnSlots[i] != static_cast<F::TextSlot>(i < F::kTextUrl ? i : i + 1)) return false;
        }
        return true;
    }
};
static_assert(fileInformationCompactTexts::ownSlotsAreAllButUrl());

namespace {

constexpr const auto& kSnapshotTexts = fileInformationCompactTexts::kSlotFields;

}  // namespace

// --- Packed texts --------------------------------------------------------------------------

std::size_t fileInformation::PackedTexts::offsetOf(TextSlot slot) const {
    compactrecord::Reader reader(bytes_);
    for (std::uint32_t before = mask_ & ((1u << slot) - 1); before; before &= before - 1) reader.text();
    return reader.position();
}

fileInformation::Text fileInformation::PackedTexts::get(TextSlot slot) const {
    if (!has(slot)) return std::nullopt;
    compactrecord::Reader reader(std::string_view(bytes_).substr(offsetOf(slot)));
    return std::string(reader.text());
}

void fileInformation::PackedTexts::append(TextSlot slot, std::string_view text) {
    compactrecord::Writer(bytes_).text(text);
    mask_ |= 1u << slot;
}

void fileInformation::PackedTexts::widenLength(std::size_t at, std::size_t length) {
    std::string number;
    compactrecord::Writer(number).unsignedNumber(length);
    bytes_.replace(at, 1, number);
}

void fileInformation::PackedTexts::set(TextSlot slot, Text value) {
    if (value) {
        setPresent(slot, *value);
        return;
    }
    if (!has(slot)) return;
    const std::size_t at = offsetOf(slot);
    compactrecord::Reader reader(std::string_view(bytes_).substr(at));
    reader.text();
    bytes_.erase(at, reader.position());
    mask_ &= ~(1u << slot);
    if (!mask_) std::string().swap(bytes_);
}

void fileInformation::PackedTexts::setPresent(TextSlot slot, std::string_view value) {
    if ((mask_ >> slot) == 0) {
        // No text after it: the common case of a record being filled in order.
        append(slot, value);
        return;
    }
    const std::size_t at = offsetOf(slot);
    std::size_t end = at;
    if (has(slot)) {
        compactrecord::Reader reader(std::string_view(bytes_).substr(at));
        reader.text();
        end = at + reader.position();
    }
    std::string entry;
    compactrecord::Writer(entry).text(value);
    bytes_.replace(at, end - at, entry);
    mask_ |= 1u << slot;
}

template <typename Fn>
void fileInformation::PackedTexts::forEach(Fn&& fn) const {
    compactrecord::Reader reader(bytes_);
    for (std::uint32_t present = mask_; present; present &= present - 1) {
        const auto slot = static_cast<TextSlot>(__builtin_ctz(present));
        fn(slot, reader.text());
    }
}

fileInformation::fileInformation() : imgThumnails_(std::make_shared<ThumbnailDictionary>()) {
    (void)fileInformationRegistered;
}

fileInformation::fileInformation(Listed) {
    (void)fileInformationRegistered;
}

fileInformation::~fileInformation() = default;

void fileInformation::registerArchiveClass() {
    ns::KeyedUnarchiver::registerClass<fileInformation>(kClassName);
}

fileInformation::Snapshot fileInformation::snapshot() const {
    Snapshot s;
    {
        std::lock_guard<std::mutex> lock(textLock_);
        texts_.forEach([&s](TextSlot slot, std::string_view text) { s.*kSnapshotTexts[slot] = std::string(text); });
    }
    s.fileType = fileType();
    s.fileSize = fileSize();
    s.fileExt = fileExt();
    s.canEdit = canEdit();
    s.editpermission = editpermission();
    s.offlineflg = offlineflg();
    s.expiretime = expiretime();
    s.isEmpty = isEmpty();
    s.isStartDownloadThumbnail = isStartDownloadThumbnail();
    s.isReadOnly = isReadOnly();
    s.copyFromOtherApp = copyFromOtherApp();
    s.isSearchResult = isSearchResult();
    s.isOffLineMode = isOffLineMode();
    s.isBinder = isBinder();
    s.isBriefCaseFile = isBriefCaseFile();
    s.isBriefCaseFileDownloaded = isBriefCaseFileDownloaded();
    s.imgThumnails = imgThumnails_;
    s.option = option_;
    return s;
}

void fileInformation::assign(const Snapshot& s) {
    PackedTexts texts;
    for (std::size_t slot = 0; slot < kTextSlotCount; ++slot) {
        if (const Text& text = s.*kSnapshotTexts[slot]) texts.append(static_cast<TextSlot>(slot), *text);
    }
    {
        std::lock_guard<std::mutex> lock(textLock_);
        texts_ = std::move(texts);
    }
    setFileType(s.fileType);
    setFileSize(s.fileSize);
    setFileExt(s.fileExt);
    setCanEdit(s.canEdit);
    setEditpermission(s.editpermission);
    setOfflineflg(s.offlineflg);
    setExpiretime(s.expiretime);
    setIsEmpty(s.isEmpty);
    setIsStartDownloadThumbnail(s.isStartDownloadThumbnail);
    setIsReadOnly(s.isReadOnly);
    setCopyFromOtherApp(s.copyFromOtherApp);
    setIsSearchResult(s.isSearchResult);
    setIsOffLineMode(s.isOffLineMode);
    setIsBinder(s.isBinder);
    setIsBriefCaseFile(s.isBriefCaseFile);
    setIsBriefCaseFileDownloaded(s.isBriefCaseFileDownloaded);
    imgThumnails_ = s.imgThumnails;
    option_ = s.option;
}

// --- Copying -------------------------------------------------------------------------------

std::shared_ptr<fileInformation> fileInformation::copyWithZone() const {
    Snapshot s = snapshot();
    // Not carried by a copy: the per-screen state and the handed-over file's location.
    s.isStartDownloadThumbnail = false;
    s.copyFromOtherApp = false;
    s.url.reset();
    s.isSearchResult = false;
    s.option.reset();
    s.imgThumnails = std::make_shared<ThumbnailDictionary>();
    auto copy = std::make_shared<fileInformation>();
    copy->assign(s);
    return copy;
}

void fileInformation::copyObjectDeep(const fileInformation& other) {
    if (&other == this) return;
    assign(other.snapshot());
}

void fileInformation::copyObjectDeep(const std::shared_ptr<const fileInformation>& other) {
    if (other) copyObjectDeep(*other);
}

bool fileInformation::compareFileInformation(const fileInformation& other) const {
    if (&other == this) return true;
    const Snapshot a = snapshot();
    const Snapshot b = other.snapshot();
    // The order of the archive; the first difference decides.
    return a.fileId == b.fileId && a.fileType == b.fileType && a.fileSize == b.fileSize &&
           a.displayName == b.displayName && a.lastModifiedTime == b.lastModifiedTime &&
           a.accessiBility == b.accessiBility && a.fullPath == b.fullPath && a.isEmpty == b.isEmpty &&
           a.fileExt == b.fileExt && a.uk == b.uk && a.folderid == b.folderid && a.fatherid == b.fatherid &&
           a.author == b.author && a.deviceid == b.deviceid && a.cryptoFileName == b.cryptoFileName &&
           a.canEdit == b.canEdit && a.editpermission == b.editpermission && a.timestamp == b.timestamp &&
           a.ownername == b.ownername && a.creationdate == b.creationdate && a.owner == b.owner &&
           a.authorname == b.authorname && a.offlineflg == b.offlineflg && a.expiretime == b.expiretime &&
           a.isOffLineMode == b.isOffLineMode && a.lockUserId == b.lockUserId &&
           a.lockUserName == b.lockUserName && a.lockStartTime == b.lockStartTime &&
           a.actionType == b.actionType && a.actionFileType == b.actionFileType &&
           a.actionProgress == b.actionProgress && a.actionSrc == b.actionSrc &&
           a.actionDest == b.actionDest && a.originalPath == b.originalPath &&
           a.preModified == b.preModified && a.preAuthor == b.preAuthor &&
           a.preAuthorname == b.preAuthorname && a.isBinder == b.isBinder &&
           a.isBriefCaseFile == b.isBriefCaseFile &&
           a.isBriefCaseFileDownloaded == b.isBriefCaseFileDownloaded;
}

bool fileInformation::compareFileInformation(const std::shared_ptr<const fileInformation>& other) const {
    return other && compareFileInformation(*other);
}

// --- Keyed archive ---------------------------------------------------------------------------

void fileInformation::encodeWithCoder(ns::KeyedArchiver& coder) const {
    const Snapshot s = snapshot();
    // An absent text is archived as null, a present one as its string.
    auto text = [&coder](const Text& value, const char* key) {
        if (value) {
            coder.encodeString(*value, key);
        } else {
            coder.encodeValue(ns::Value(), key);
        }
    };
    text(s.fileId, "fileId");
    coder.encodeInt64(static_cast<std::int64_t>(s.fileType), "fileType");
    coder.encodeInt64(static_cast<std::int64_t>(s.fileSize), "fileSize");
    text(s.displayName, "displayName");
    text(s.lastModifiedTime, "lastModifiedTime");
    text(s.accessiBility, "accessiBility");
    text(s.fullPath, "fullPath");
    coder.encodeBool(s.isEmpty, "isEmpty");
    coder.encodeInt64(s.fileExt, "fileExt");
    text(s.uk, "uk");
    text(s.folderid, "folderid");
    text(s.fatherid, "fatherid");
    text(s.author, "author");
    text(s.deviceid, "deviceid");
    text(s.cryptoFileName, "cryptoFileName");
    coder.encodeInt64(s.canEdit, "canEdit");
    coder.encodeInt64(s.editpermission, "editpermission");
    text(s.timestamp, "timestamp");
    text(s.ownername, "ownername");
    text(s.creationdate, "creationdate");
    text(s.owner, "owner");
    text(s.authorname, "authorname");
    coder.encodeInt64(s.offlineflg, "offlineflg");
    coder.encodeInt64(s.expiretime, "expiretime");
    coder.encodeBool(s.isOffLineMode, "isOffLineMode");
    text(s.lockUserId, "lockUserId");
    text(s.lockUserName, "lockUserName");
    text(s.lockStartTime, "lockStartTime");
    text(s.actionType, "actionType");
    text(s.actionFileType, "actionFileType");
    text(s.actionProgress, "actionProgress");
    text(s.actionSrc, "actionSrc");
    text(s.actionDest, "actionDest");
    text(s.originalPath, "originalPath");
    text(s.preAuthorname, "preAuthorname");
    text(s.preAuthor, "preAuthor");
    text(s.preModified, "preModified");
    coder.encodeBool(s.isBinder, "isBinder");
    coder.encodeBool(s.isBriefCaseFile, "isBriefCaseFile");
    coder.encodeBool(s.isBriefCaseFileDownloaded, "isBriefCaseFileDownloaded");
}

void fileInformation::initWithCoder(const ns::KeyedUnarchiver& coder) {
    auto text = [&coder](const char* key) -> Text {
        const ns::Value v = coder.decodeValue(key);
        if (const std::string* s = v.asString()) return *s;
        return std::nullopt;
    };
    Snapshot s;  // fields that are not archived start absent or false
    s.fileId = text("fileId");
    s.fileType = static_cast<std::uint64_t>(coder.decodeInt64("fileType"));
    s.fileSize = static_cast<std::uint64_t>(coder.decodeInt64("fileSize"));
    s.displayName = text("displayName");
    s.lastModifiedTime = text("lastModifiedTime");
    s.accessiBility = text("accessiBility");
    s.fullPath = text("fullPath");
    s.isEmpty = coder.decodeBool("isEmpty");
    s.fileExt = coder.decodeInt64("fileExt");
    s.uk = text("uk");
    s.folderid = text("folderid");
    s.fatherid = text("fatherid");
    s.author = text("author");
    s.deviceid = text("deviceid");
    s.cryptoFileName = text("cryptoFileName");
    s.canEdit = coder.decodeInt64("canEdit");
    s.editpermission = coder.decodeInt64("editpermission");
    s.timestamp = text("timestamp");
    s.ownername = text("ownername");
    s.creationdate = text("creationdate");
    s.owner = text("owner");
    s.authorname = text("authorname");
    s.offlineflg = coder.decodeInt64("offlineflg");
    s.expiretime = coder.decodeInt64("expiretime");
    s.isOffLineMode = coder.decodeBool("isOffLineMode");
    s.lockUserId = text("lockUserId");
    s.lockUserName = text("lockUserName");
    s.lockStartTime = text("lockStartTime");
    s.actionType = text("actionType");
    s.actionFileType = text("actionFileType");
    s.actionProgress = text("actionProgress");
    s.actionSrc = text("actionSrc");
    s.actionDest = text("actionDest");
    s.originalPath = text("originalPath");
    s.preAuthorname = text("preAuthorname");
    s.preAuthor = text("preAuthor");
    s.preModified = text("preModified");
    s.isBinder = coder.decodeBool("isBinder");
    s.isBriefCaseFile = coder.decodeBool("isBriefCaseFile");
    s.isBriefCaseFileDownloaded = coder.decodeBool("isBriefCaseFileDownloaded");
    assign(s);
    setIndexThumnail(0);
}

// --- Compact record ------------------------------------------------------------------------

namespace {

constexpr const auto& kCompactTexts = fileInformationCompactTexts::kFields;
constexpr const auto& kOwnSlots = fileInformationCompactTexts::kOwnSlots;
constexpr std::uint64_t kCompactTextCount = std::size(kCompactTexts);
static_assert(kCompactTextCount <= 64);
static_assert(std::size(kOwnSlots) == kCompactTextCount);

enum CompactFlag : std::uint8_t {
    kFlagIsEmpty = 1,
    kFlagIsOffLineMode = 2,
    kFlagIsBinder = 4,
    kFlagIsBriefCaseFile = 8,
    kFlagIsBriefCaseFileDownloaded = 16,
};

}  // namespace

void fileInformation::appendCompactRecord(std::string& out) const {
    // Written straight from the fields under the lock (a listing file writes one record per entry:
    // a snapshot would copy every text first).
    compactrecord::Writer writer(out);
    {
        std::lock_guard<std::mutex> lock(textLock_);
        // The record's texts are every slot but the url's, in slot order: the slots below the
        // url's keep their bit, those above it move down by one.
        const std::uint32_t present = texts_.mask();
        constexpr std::uint32_t kBelowUrl = (1u << kTextUrl) - 1;
        const std::uint64_t mask = (present & kBelowUrl) | ((present >> (kTextUrl + 1)) << kTextUrl);
        writer.unsignedNumber(mask);
        if (!texts_.has(kTextUrl)) {
            // The packed texts are the record's texts already, each a varint length and its bytes.
            out.append(texts_.bytes());
        } else {
            texts_.forEach([&writer](TextSlot slot, std::string_view text) {
                if (slot != kTextUrl) writer.text(text);
            });
        }
    }
    writer.unsignedNumber(fileType());
    writer.unsignedNumber(fileSize());
    writer.signedNumber(fileExt());
    writer.signedNumber(canEdit());
    writer.signedNumber(editpermission());
    writer.signedNumber(offlineflg());
    writer.signedNumber(expiretime());
    std::uint8_t flags = 0;
    if (isEmpty()) flags |= kFlagIsEmpty;
    if (isOffLineMode()) flags |= kFlagIsOffLineMode;
    if (isBinder()) flags |= kFlagIsBinder;
    if (isBriefCaseFile()) flags |= kFlagIsBriefCaseFile;
    if (isBriefCaseFileDownloaded()) flags |= kFlagIsBriefCaseFileDownloaded;
    writer.byte(flags);
}

bool fileInformation::readCompactRecord(std::string_view record) {
    compactrecord::Reader reader(record);
    Snapshot s;  // fields that are not stored start absent or false, as from an archive
    const std::uint64_t mask = reader.unsignedNumber();
    if (mask >> kCompactTextCount) return false;
    for (std::uint64_t i = 0; i < kCompactTextCount; ++i) {
        if (!(mask & (std::uint64_t{1} << i))) continue;
        // Texts as a server listing gives them: UTF-8 without NUL, or the record is refused.
        const std::string_view text = reader.text();
        if (text.find('\0') != std::string_view::npos || !ns::isValidUTF8(text)) return false;
        s.*kCompactTexts[i] = std::string(text);
    }
    s.fileType = reader.unsignedNumber();
    s.fileSize = reader.unsignedNumber();
    s.fileExt = reader.signedNumber();
    s.canEdit = reader.signedNumber();
    s.editpermission = reader.signedNumber();
    s.offlineflg = reader.signedNumber();
    s.expiretime = reader.signedNumber();
    const std::uint8_t flags = reader.byte();
    if (!reader.ok() || !reader.atEnd()) return false;
    s.isEmpty = flags & kFlagIsEmpty;
    s.isOffLineMode = flags & kFlagIsOffLineMode;
    s.isBinder = flags & kFlagIsBinder;
    s.isBriefCaseFile = flags & kFlagIsBriefCaseFile;
    s.isBriefCaseFileDownloaded = flags & kFlagIsBriefCaseFileDownloaded;
    assign(s);
    setIndexThumnail(0);
    return true;
}

// --- Derived tests -------------------------------------------------------------------------

std::int64_t fileInformation::accessType() const {
    if (isReadOnly() || isOffLineMode()) return kAccessReadOnly;
    if (canEdit() == 1) return kAccessOwner;
    if (editpermission() == 1) return kAccessEdit;
    return kAccessReadOnly;
}

bool fileInformation::isShortCutOfFolder() const {
    return hasSuffix(displayName(), kFolderShortCutExtension);
}

bool fileInformation::isShortCutOfFile() const {
    const Text name = displayName();
    return hasSuffix(name, kShortCutExtension) && !hasSuffix(name, kFolderShortCutExtension);
}

bool fileInformation::isLocking() const {
    const Text id = lockUserId();
    return id && !id->empty();
}

bool fileInformation::isNullFileInfo() const {
    return isEmptyString(displayName()) && isEmptyString(uk());
}

bool fileInformation::isOffLineFvrtFile() const {
    return fileInformationEquals(uk(), kOffLineFvrtFileUk);
}

bool fileInformation::isCopyingStatus() const {
    return fileInformationEquals(actionType(), kActionTypeCopy) &&
           fileInformationEquals(actionFileType(), kActionFileTypeCopying);
}

bool fileInformation::isShareFileOrFolder() const {
    return fileInformationHasPrefix(uk(), isFile() ? kFileInformationShareFilePrefix : kShareFolderPrefix);
}

bool fileInformation::isTrashFolder() const {
    const Text key = uk();
    if (!key) return false;
    if (*key == kFolderTrash) return true;
    // A shared folder's trash has the trash's name in its path (most paths have not).
    if (key->find(kTrashName) == std::string::npos) return false;
    const std::vector<std::string> parts = ns::pathComponents(*key);
    return parts.size() == 4 && parts[0] == "/" && parts[1] == "SHAREFOLDER" && parts[3] == kTrashName;
}

bool fileInformation::isACLFolder() const {
    if (isFile()) return false;
    const auto acl = SharedFolderIdMaps::map(SharedFolderIdMaps::kACLFolderKey);
    const Text id = folderid();
    if (id && !id->empty()) {
        if (!acl || !ns::hasSuffix(*id, kConfidentialDistributionSuffix)) return false;
        for (const auto& [path, value] : *acl) {
            const std::string* folder = value.asString();
            if (folder && *folder == *id) return true;
        }
        return false;
    }
    const Text key = uk();
    if (!acl || !fileInformationHasPrefix(key, kShareFolderPrefix)) return false;
    const auto relative = ns::percentDecode(
        std::string_view(*key).substr(std::string_view(kFileInformationShareFolderRoot).size()));
    if (!relative) return false;
    for (const auto& [path, value] : *acl) {
        // A key names one shared folder: it matches that folder and what lies below it, not a
        // sibling whose name merely begins the same way ("/Sales" is not a prefix of "/Sales2").
        if (path.empty() || !ns::hasPrefix(*relative, path)) continue;
        if (relative->size() == path.size() || path.back() == '/' || (*relative)[path.size()] == '/')
            return true;
    }
    return false;
}

Text fileInformation::displayNameShow(const DisplayNameDictionary* dic) const {
    const Text key = uk();
    const Text name = displayName();
    if (hasSuffix(folderid(), kConfidentialDistributionFolderSuffix)) {
        return ns::localizedString(kTitleConfidentialDistro);
    }
    if (fileInformationEquals(key, kFolderFavorite)) return ns::localizedString(kTitleFavoriteFolder);
    if (fileInformationEquals(key, kFolderMySlide)) return ns::localizedString(kTitleMySlide);
    if (isTrashFolder() && NeighbourServices::canUseTrashByAppDelegate()) {
        return ns::localizedString(kTitleTrash);
    }
    if (fileExt() == kFileExtShortCut && hasSuffix(name, kShortCutExtension)) {
        return ns::deletingPathExtension(ns::deletingPathExtension(*name));
    }
    if (dic && key) {
        const auto it = dic->find(*key);
        if (it != dic->end()) return it->second;
    }
    return name;
}

// --- Dictionaries --------------------------------------------------------------------------

std::shared_ptr<fileInformation::ThumbnailDictionary> fileInformation::imgThumnails() {
    if (!imgThumnails_) imgThumnails_ = std::make_shared<ThumbnailDictionary>();
    return imgThumnails_;
}

void fileInformation::setImgThumnails(std::shared_ptr<ThumbnailDictionary> dic) {
    imgThumnails_ = std::move(dic);
}

void fileInformation::addOptionValue(const ns::Value& value, const std::string& key) {
    if (!option_) option_ = std::make_shared<OptionDictionary>();
    if (value.isNull()) {
        option_->erase(key);
    } else {
        (*option_)[key] = value;
    }
}

// --- Description ---------------------------------------------------------------------------

std::string fileInformation::description() const {
    const Snapshot s = snapshot();
    auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
    auto number = [](auto n) { return std::to_string(n); };
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    auto keys = [](const auto& dic) {
        if (!dic) return std::string("(null)");
        std::string out = "{";
        for (const auto& entry : *dic) out += (out.size() > 1 ? ", " : "") + entry.first;
        return out + "}";
    };
    const std::vector<std::pair<std::string, std::string>> properties = {
        {"fileId", text(s.fileId)},
        {"fileType", number(s.fileType)},
        {"fileSize", number(s.fileSize)},
        {"displayName", text(s.displayName)},
        {"lastModifiedTime", text(s.lastModifiedTime)},
        {"accessiBility", text(s.accessiBility)},
        {"fullPath", text(s.fullPath)},
        {"isEmpty", flag(s.isEmpty)},
        {"fileExt", number(s.fileExt)},
        {"uk", text(s.uk)},
        {"folderid", text(s.folderid)},
        {"fatherid", text(s.fatherid)},
        {"author", text(s.author)},
        {"deviceid", text(s.deviceid)},
        {"cryptoFileName", text(s.cryptoFileName)},
        {"canEdit", number(s.canEdit)},
        {"editpermission", number(s.editpermission)},
        {"timestamp", text(s.timestamp)},
        {"ownername", text(s.ownername)},
        {"creationdate", text(s.creationdate)},
        {"owner", text(s.owner)},
        {"authorname", text(s.authorname)},
        {"isStartDownloadThumbnail", flag(s.isStartDownloadThumbnail)},
        {"isReadOnly", flag(s.isReadOnly)},
        {"copyFromOtherApp", flag(s.copyFromOtherApp)},
        {"url", text(s.url)},
        {"isSearchResult", flag(s.isSearchResult)},
        {"offlineflg", number(s.offlineflg)},
        {"expiretime", number(s.expiretime)},
        {"accessType", number(accessType())},
        {"isFile", flag(s.fileType == kFileTypeFile)},
        {"isFolder", flag(s.fileType == kFileTypeFolder)},
        {"isOffLineMode", flag(s.isOffLineMode)},
        {"lockUserId", text(s.lockUserId)},
        {"lockUserName", text(s.lockUserName)},
        {"lockStartTime", text(s.lockStartTime)},
        {"actionType", text(s.actionType)},
        {"actionFileType", text(s.actionFileType)},
        {"actionProgress", text(s.actionProgress)},
        {"actionSrc", text(s.actionSrc)},
        {"actionDest", text(s.actionDest)},
        {"originalPath", text(s.originalPath)},
        {"preAuthorname", text(s.preAuthorname)},
        {"preAuthor", text(s.preAuthor)},
        {"preModified", text(s.preModified)},
        {"imgThumnails", keys(s.imgThumnails)},
        {"option", keys(s.option)},
        {"isBinder", flag(s.isBinder)},
        {"isBriefCaseFile", flag(s.isBriefCaseFile)},
        {"isBriefCaseFileDownloaded", flag(s.isBriefCaseFileDownloaded)},
        {"indexThumnail", number(indexThumnail())},
    };
    return NeighbourServices::reflectDescription(kClassName, this, properties, 1);
}
