// The data manager's phone book: contacts, groups (all and those of one share range), the call
// history online and in its local archive, group look-ups, the kana and letter indexes, the size
// text, and the net-print registration list.
#include <algorithm>
#include <utility>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/NetPrintInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/PhoneOutArchive.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"

namespace {

// A character's index is base plus its place in characters, counted in UTF-16 units. A row must
// stay under 100 characters, or its indexes would run into the next row's.
struct KanaRow {
    std::int64_t base;
    const char16_t* characters;
};

// The order inside a string is the order of the indexes: moving or inserting a character renumbers
// those after it. Each character here is a single UTF-16 unit, so its place can be found by a
// plain search.
const KanaRow kKanaRows[] = {
    {100, u"あアいイうウえエおオをヲ"},
    {200, u"かがカガきぎキギくぐクグけげケゲこごコゴ"},
    {300, u"さざサザしじシジすずスズせぜセゼそぞソゾ"},
    {400, u"ただタダちぢチヂつづっツヅッてでテデとどトド"},
    {500, u"なナにニぬヌねネのノ"},
    {600, u"はばぱハバボひびぴヒビピふぶぷフブプへべぺヘベペほぼぽホパポ"},
    {700, u"まマみミむムめメもモ"},
    {800, u"やヤャゆユュよゃゅょヨョ"},
    {900, u"らラりリるルれレろロ"},
    {1000, u"わワんン"},
};

// Both fallbacks lie above every real index: the last kana row starts at 1000 and holds four
// characters, and the highest letter index is 2601, for Z. Names without a usable first character
// thus sort last.
constexpr std::int64_t kOtherKana = 1100;
constexpr std::int64_t kOtherLetter = 2700;
constexpr const char* kStandardGroupKey = "-1";

// Equal elements keep the order they arrived in. Both pointers are dereferenced for the
// comparison, so the list must hold no null entry.
template <class T, class Compare>
void phoneSortBy(std::vector<std::shared_ptr<T>>& list, Compare compare) {
    std::stable_sort(list.begin(), list.end(),
                     [&compare](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
}

// With no configuration record the call log counts as on.
bool callLogOff() {
    auto record = commonAppDelegate::configDefine();
    return record && record->disableCallLog();
}

// The group with the key in the list ("-1": the first undeletable group of the user's own range).
std::int64_t rowOfKey(const std::string& key, const CalendarDataManager::PhoneGroupList& groups) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        if (!g) continue;
        const bool match =
            key == kStandardGroupKey ? g->shareRange() == 0 && g->noDelete() : g->keyid() == key;
        if (match) return static_cast<std::int64_t>(i);
    }
    // No match is told apart from row 0 here, and the callers treat it differently:
    // getPhoneGroupRowByIndex falls back to row 0, getPhoneGroupByIndex returns null.
    return -1;
}

}  // namespace

// ---- indexes and texts

std::int64_t CalendarDataManager::getKanaIndexFromString(const std::string& name) {
    // Only the first character decides the index, so an empty name has to leave before it is read.
    if (name.empty()) return kOtherKana;
    const char16_t first = ns::characterAtIndex(name, 0);
    for (const auto& row : kKanaRows) {
        const std::u16string_view characters(row.characters);
        const auto position = characters.find(first);
        // For a name starting with ぎ, the row with base 200 matches at position 5 (か, が, カ, ガ and
        // き come before it), giving 205.
        if (position != std::u16string_view::npos) return row.base + static_cast<std::int64_t>(position);
    }
    return kOtherKana;
}

// The two cases of a letter get neighbouring indexes, the small one first: b gives 100 * (98 - 96)
// = 200 and B gives 100 * (66 - 64) + 1 = 201, both below c at 300.
std::int64_t CalendarDataManager::getKanaIndexFromStringForEnglish(const std::string& name) {
    if (name.empty()) return kOtherLetter;
    const char16_t c = ns::characterAtIndex(name, 0);
    if (c >= u'a' && c <= u'z') return 100 * (static_cast<std::int64_t>(c) - 96);
    if (c >= u'A' && c <= u'Z') return 100 * (static_cast<std::int64_t>(c) - 64) + 1;
    return kOtherLetter;
}

// The unit is chosen from the exact byte count and the rounding comes after: 1536 gives "1.5 KB",
// and 1048575, one byte short of a megabyte, gives "1024.0 KB". From a terabyte up the unit no
// longer changes.
std::string CalendarDataManager::formatFileSize(std::int64_t bytes) {
    constexpr double kKB = 1024.0;
    if (bytes < 1024) return ns::format("%lld B", static_cast<long long>(bytes));
    const double n = static_cast<double>(bytes);
    if (bytes < 1048576) return ns::format("%.1f KB", n / kKB);
    if (bytes < 1073741824) return ns::format("%.1f MB", n / (kKB * kKB));
    if (bytes < 1099511627776LL) return ns::format("%.1f GB", n / (kKB * kKB * kKB));
    return ns::format("%.1f TB", n / (kKB * kKB * kKB * kKB));
}

// ---- comparators

int CalendarDataManager::phoneGroupNameCompare(const PhoneGroupItem& a, const PhoneGroupItem& b) {
    const std::string standard = ns::localizedString("word_standard_group");
    if (a.groupName() == standard) return -1;
    if (b.groupName() == standard) return 1;
    // Past the standard group the order is that of the key ids, not of the names shown. A group
    // without a key id compares as an empty text.
    return ns::localizedCompare(a.keyid().value_or(""), b.keyid().value_or(""));
}

// A contact without a reading is compared as an empty text; the written name is not consulted.
int CalendarDataManager::phoneBookKanaCompare(const PhoneBookItem& a, const PhoneBookItem& b) {
    return ns::compare(a.name_kana().value_or(""), b.name_kana().value_or(""));
}

int CalendarDataManager::phoneOutTimeCompare(const PhoneOutItem& a, const PhoneOutItem& b) {
    // Newest first by the moment of the call: the local texts repeat an hour when clocks go back
    // and restart their years at an era change. A time that does not read goes after those that do.
    const auto at = dateFromRFC1123(a.phoneTime());
    const auto bt = dateFromRFC1123(b.phoneTime());
    if (at && bt) {
        // Calls of the same moment count as equal, so the stable sort leaves them in the order of
        // the answer.
        if (at->secondsSince1970 == bt->secondsSince1970) return 0;
        return at->secondsSince1970 > bt->secondsSince1970 ? -1 : 1;
    }
    if (at || bt) return at ? -1 : 1;
    // Reached when neither time reads. The texts are compared instead, with the sign turned so
    // that the greater text still comes first.
    return -ns::compare(gmtToLongTime(a.phoneTime().value_or("")), gmtToLongTime(b.phoneTime().value_or("")));
}

// ---- lists

CalendarDataManager::PhoneBookList CalendarDataManager::phoneBookArray() const {
    // The list is copied under the lock, so a caller can walk its copy while another thread
    // replaces the held one. The items are shared, not copied: a change made to one shows in both.
    std::lock_guard lock(lock_);
    return phoneBookArray_;
}

CalendarDataManager::PhoneGroupList CalendarDataManager::phoneGroupAllArray() const {
    std::lock_guard lock(lock_);
    return phoneGroupAllArray_;
}

CalendarDataManager::PhoneGroupList CalendarDataManager::phoneGroupArray() const {
    std::lock_guard lock(lock_);
    return phoneGroupArray_;
}

CalendarDataManager::PhoneOutList CalendarDataManager::phoneOutArray() const {
    std::lock_guard lock(lock_);
    return phoneOutArray_;
}

void CalendarDataManager::setPhoneOutArray(PhoneOutList list) {
    std::lock_guard lock(lock_);
    phoneOutArray_ = std::move(list);
}

CalendarDataManager::PhoneGroupList CalendarDataManager::groupInfoArray() const {
    std::lock_guard lock(lock_);
    return groupInfoArray_;
}

// Fills the caller's list and leaves the manager's own untouched, so it needs no lock. The list is
// sorted whatever the result, so the caller must check for 1 before storing it.
std::int64_t CalendarDataManager::readPhoneBook(PhoneBookList& contacts) {
    contacts.clear();
    const std::int64_t result = StorageServiceLogic::getPhoneBookInfo(std::string(), contacts);
    phoneSortBy(contacts, phoneBookKanaCompare);
    return result;
}

std::int64_t CalendarDataManager::readPhoneGroup(PhoneGroupList& groups) {
    groups.clear();
    const std::int64_t result = StorageServiceLogic::getPhoneBookGroupInfo(std::string(), groups);
    phoneSortBy(groups, phoneGroupNameCompare);
    return result;
}

std::int64_t CalendarDataManager::refreshPhoneBook() {
    commonAppDelegate::showActivitor();
    PhoneBookList contacts;
    const std::int64_t result = readPhoneBook(contacts);
    // Any result other than 1 leaves the contacts already held in place.
    if (result == 1) setPhoneBookArray(std::move(contacts));
    commonAppDelegate::hideActivitor();
    return result;
}

// Replaces the list of all groups only. The list of one range is a separate copy, and stays as it
// was until reRangePhoneGroupListByPhoneitem builds it again.
std::int64_t CalendarDataManager::refreshPhoneGroup() {
    commonAppDelegate::showActivitor();
    PhoneGroupList groups;
    const std::int64_t result = readPhoneGroup(groups);
    if (result == 1) setPhoneGroupAllArray(std::move(groups));
    commonAppDelegate::hideActivitor();
    return result;
}

void CalendarDataManager::setPhoneBookArray(PhoneBookList contacts) {
    std::lock_guard lock(lock_);
    phoneBookArray_ = std::move(contacts);
}

void CalendarDataManager::setPhoneGroupAllArray(PhoneGroupList groups) {
    std::lock_guard lock(lock_);
    phoneGroupAllArray_ = std::move(groups);
}

// The old item is found by identity, not by content, so it must be the very object held in the
// list. If the contacts were reloaded meanwhile, nothing matches and false is returned. The new
// item takes the old one's place without a new sort, even if its reading differs.
bool CalendarDataManager::replacePhoneBookItem(const std::shared_ptr<PhoneBookItem>& old,
                                               std::shared_ptr<PhoneBookItem> fresh) {
    if (!old || !fresh) return false;
    std::lock_guard lock(lock_);
    const auto at = std::find(phoneBookArray_.begin(), phoneBookArray_.end(), old);
    if (at == phoneBookArray_.end()) return false;
    *at = std::move(fresh);
    return true;
}

void CalendarDataManager::removeAllPhoneBooks() {
    std::lock_guard lock(lock_);
    phoneBookArray_.clear();
}

// Builds the one-range list from the groups already held, with no request. The target counts only
// for range 1, where each shared folder has its own groups; for other ranges it is ignored.
void CalendarDataManager::reRangePhoneGroupListByPhoneitem(std::int64_t range, const std::string& target) {
    PhoneGroupList kept;
    for (const auto& group : phoneGroupAllArray()) {
        if (!group || group->shareRange() != range) continue;
        if (range == 1 && group->shareTarget1() != target) continue;
        kept.push_back(group);
    }
    phoneSortBy(kept, phoneGroupNameCompare);
    // Added after the sort so that the entry for creating a group stays last. The list therefore
    // has one row more than there are matching groups, and one row when none match.
    auto newGroup = std::make_shared<PhoneGroupItem>();
    newGroup->setGroupName(ns::localizedString("create_new_phonegroup"));
    kept.push_back(std::move(newGroup));
    // Taken only for the swap: phoneGroupAllArray() above has already locked and released it for
    // its copy.
    std::lock_guard lock(lock_);
    phoneGroupArray_ = std::move(kept);
}

void CalendarDataManager::loadPhoneOutArrayOnLine() {
    if (callLogOff()) {
        setPhoneOutArray({});
        return;
    }
    // Shown only after the early return, so that each showing is matched by the hiding at the end.
    commonAppDelegate::showActivitor();
    PhoneOutList calls;
    const std::int64_t result = StorageServiceLogic::getCallOutInfo(std::string(), calls);
    // The answer's policy headers may have switched the call log off meanwhile; a failed or
    // cancelled read keeps the calls the person had.
    if (callLogOff()) {
        setPhoneOutArray({});
    } else if (result == 1) {
        phoneSortBy(calls, phoneOutTimeCompare);
        setPhoneOutArray(std::move(calls));
    }
    commonAppDelegate::hideActivitor();
}

std::string CalendarDataManager::phoneOutArchivePath() {
    return PathLocalStore::fullPathOfTempFile(kPhoneOutFileName, std::string(kPhoneOutCategory), true);
}

// A missing, unreadable or undecodable archive leaves the held calls unchanged.
void CalendarDataManager::loadPhoneOutArrayFromDisk() {
    PhoneOutItemCoding::registerArchiveClass();
    const std::string path = phoneOutArchivePath();
    if (!ns::FileManager::fileExists(path)) return;
    auto data = ns::FileManager::readFile(path);
    if (!data) return;
    auto calls = phoneOutArrayOfArchive(*data);
    if (!calls) return;
    std::lock_guard lock(lock_);
    // The archived calls go behind those held, with no sorting and no check for duplicates; a
    // second load adds them again.
    phoneOutArray_.insert(phoneOutArray_.end(), calls->begin(), calls->end());
}

// An empty list means an archive without calls, while nullopt means the data could not be read as
// one.
std::optional<CalendarDataManager::PhoneOutList> phoneOutArrayOfArchive(const ns::Data& data) {
    PhoneOutItemCoding::registerArchiveClass();
    auto coder = ns::KeyedUnarchiver::forReadingWithData(data);
    if (!coder || !coder->containsValueForKey(CalendarDataManager::kPhoneOutArrayKey)) return std::nullopt;
    CalendarDataManager::PhoneOutList calls;
    for (const auto& entry :
         coder->decodeArrayOfObjectsOfClass<PhoneOutItemCoding>(CalendarDataManager::kPhoneOutArrayKey)) {
        if (entry && entry->item()) calls.push_back(entry->item());
    }
    // Asked after the whole array is decoded, so an error partway discards the calls collected
    // until then instead of passing on a partial list.
    if (coder->failed()) return std::nullopt;
    return calls;
}

// Null calls are left out, so the archive can hold fewer entries than the list.
std::optional<ns::Data> archivePhoneOutArray(const CalendarDataManager::PhoneOutList& calls) {
    std::vector<std::shared_ptr<PhoneOutItemCoding>> entries;
    for (const auto& call : calls) {
        if (call) entries.push_back(std::make_shared<PhoneOutItemCoding>(call));
    }
    ns::KeyedArchiver archiver;
    archiver.encodeArrayOfObjects(entries, CalendarDataManager::kPhoneOutArrayKey);
    return archiver.finishEncoding();
}

// Works on a copy of the list, so encoding and writing run without the lock. If encoding fails,
// the file is not touched. The mode lets only the owner read and write it.
bool CalendarDataManager::savePhoneOutArrayToDisk() {
    auto data = archivePhoneOutArray(phoneOutArray());
    if (!data) return false;
    // In its folder opened inside the home: a folder on the way that has become a link is set
    // aside and made anew, never written through.
    return ns::writeRecord(phoneOutArchivePath(), *data, mode_t(0600));
}

// ---- group look-ups and share targets

std::int64_t CalendarDataManager::getPhoneGroupRowByIndex(const std::string& key) const {
    // Searches the one-range list, so the row is valid for that list and not for the list of all
    // groups.
    return getPhoneGroupRowByIndex(key, phoneGroupArray());
}

std::int64_t CalendarDataManager::getPhoneGroupRowByIndex(const std::string& key,
                                                          const PhoneGroupList& groups) {
    // An unknown key gives row 0, and so does an empty list: the caller must check that the list
    // has a row before using the result as an index.
    return std::max<std::int64_t>(rowOfKey(key, groups), 0);
}

// Matches by name and detail together, not by key, and takes the first hit. As with the look-up by
// key, no match gives 0.
std::int64_t CalendarDataManager::getPhoneGroupRowByTargetItem(const PhoneGroupItem& group,
                                                               const PhoneGroupList& groups) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        if (g && g->groupName() == group.groupName() && g->groupDetail() == group.groupDetail())
            return static_cast<std::int64_t>(i);
    }
    return 0;
}

// Looks through all groups whatever range is shown, and returns null for an unknown key instead of
// falling back to the first group.
std::shared_ptr<PhoneGroupItem> CalendarDataManager::getPhoneGroupByIndex(const std::string& key) const {
    const auto groups = phoneGroupAllArray();
    const std::int64_t row = rowOfKey(key, groups);
    return row < 0 ? nullptr : groups[static_cast<std::size_t>(row)];
}

std::shared_ptr<PhoneGroupItem> CalendarDataManager::getPhoneAllGroupByIndex(const std::string& key) const {
    return getPhoneGroupByIndex(key);
}

// The targets are built aside in a fixed order: everyone (range 2), the user (range 0), then one
// entry for each shared folder (range 1).
void CalendarDataManager::updateGroupInfo() {
    PhoneGroupList targets;
    auto everyone = std::make_shared<PhoneGroupItem>();
    everyone->setGroupName(ns::localizedString("word_all"));
    everyone->setShareRange(2);
    targets.push_back(everyone);
    auto myself = std::make_shared<PhoneGroupItem>();
    myself->setGroupName(ns::localizedString("word_myself"));
    myself->setShareRange(0);
    targets.push_back(myself);
    // A failed read gives an empty map, so the list then consists of the two fixed targets.
    const auto folders = getAllSharedFolderInfo();
    // A read its wait's Cancel ended leaves the targets as they were.
    if (RequestCancelScope::cancelledHere()) return;
    // The map is keyed by display name, so the folders come in name order and folders of the same
    // name yield one target.
    for (const auto& [name, folderId] : folders) {
        auto shared = std::make_shared<PhoneGroupItem>();
        shared->setGroupName(ns::localizedFormat("custom_share", name));
        shared->setShareRange(1);
        // The folder id is what reRangePhoneGroupListByPhoneitem compares with its target for
        // range 1; the name serves only for the label.
        shared->setShareTarget1(folderId);
        targets.push_back(std::move(shared));
    }
    std::lock_guard lock(lock_);
    groupInfoArray_ = std::move(targets);
}

// ---- net print

std::vector<std::shared_ptr<NetPrintInfo>> CalendarDataManager::netPrintArray() const {
    std::lock_guard lock(lock_);
    return netPrintArray_;
}

std::int64_t CalendarDataManager::updateNetPrintInfo() {
    std::vector<std::shared_ptr<NetPrintInfo>> list;
    const std::int64_t result = StorageServiceLogic::getNetPrintInfo(list);
    // Locked after the request has returned, so readers of the list do not wait for the network.
    std::lock_guard lock(lock_);
    // A cancelled read keeps the registrations held.
    if (result != CloudServiceResult::kCancelled) netPrintArray_ = std::move(list);
    return result;
}
