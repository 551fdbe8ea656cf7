/*
 * Builds and fills the list rows for entries and keeps the decoded thumbnails they show. An
 * entry's type string picks both the reuse queue and the subviews a new row gets, then the fill
 * sets texts, icon and widths from the entry and the table's width. Icons go through a
 * process-wide cache: a thumbnail file not decoded yet is read on a worker, the row shows its
 * plain icon meanwhile, and a callback on the main thread sets the icon again. Waiters are known
 * by address, so a row must drop its wait before it goes or shows another entry.
 */
#include "Classes/frame/VHFolderListCell.h"

#include <sys/stat.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <list>
#include <map>

#include "Classes/data/AppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

// Neither prefix begins with the other, so a key can match at most one of them and the order of
// the two tests does not matter.
constexpr const char* kFileKeyPrefix = "/FILE/";
constexpr const char* kShareFileKeyPrefix = "/SHAREFILE/";
// The kind code of an entry being sent.
constexpr std::int64_t kKindSending = 16;

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned. An absent text matches no prefix.
bool startsWith(const std::optional<std::string>& text, const char* prefix) {
    return text && text->rfind(prefix, 0) == 0;
}

// Without a configuration the compact layout is used. Both the row heights and the subview frames
// depend on this answer, so the two must be changed together.
bool compactNames() {
    auto config = commonAppDelegate::config();
    return !config || config->isSmallSizeFolderFileName();
}

std::shared_ptr<ui::Label> makeLabel(const cg::Rect& frame, const ui::Font& font, bool middleTruncation) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(font);
    if (middleTruncation) label->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    return label;
}

// Changes the width alone and keeps the position and height given by build(). A null view is
// accepted because fill() calls this for labels that the row's type may not have.
void setWidth(const std::shared_ptr<ui::View>& view, double width) {
    if (!view) return;
    const cg::Rect f = view->frame();
    view->setFrame({f.origin.x, f.origin.y, width, f.height()});
}

}  // namespace

// The reuse identifier doubles as the row's type, and type_ must be set before build() runs
// because build() chooses the subviews by it.
VHFolderListCell::VHFolderListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier), type_(reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto background = std::make_shared<ui::View>(cg::Rect{0, 0, 0, 0});
    background->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    setBackgroundView(background);
    build();
}

// The order of the tests decides: a search hit never reaches the plain types, and a briefcase file
// is recognised before its key is looked at, so one with a "/FILE/" key still gets the briefcase
// row. The kind code of a file being sent is tested last, so it counts only for entries that
// nothing above has claimed.
std::string VHFolderListCell::cellType(const Entry& entry) {
    if (!entry) return kTypeNull;
    const auto uk = entry->uk();
    if (entry->isSearchResult()) {
        if (entry->isFolder()) return kTypeFolderSearched;
        if (startsWith(uk, kFileKeyPrefix)) return kTypeMyFileSearched;
        if (startsWith(uk, kShareFileKeyPrefix)) return kTypeShareFileSearched;
        return kTypeNull;
    }
    if (entry->isFolder()) return kTypeFolder;
    if (entry->isBriefCaseFile()) return kTypeBriefCaseFile;
    if (startsWith(uk, kFileKeyPrefix)) return kTypeMyFile;
    if (startsWith(uk, kShareFileKeyPrefix)) return kTypeShareFile;
    if (entry->isOffLineFvrtFile()) return kTypeShareFile;
    if (entry->fileExt() == kKindSending) return kTypeSendFile;
    return kTypeNull;
}

// Repeats the decisions of cellType() without building a string, so a type added there needs its
// height here too. Each height must hold the lowest label of its layout: in a shared search hit
// the path line ends at 59 + 18 = 77 of 80 in compact form, and at 76 + 18 = 94 of 100 otherwise.
double VHFolderListCell::folderListCellHeight(const Entry& entry) {
    if (!entry) return 60;
    const auto uk = entry->uk();
    if (entry->isSearchResult()) {
        if (entry->isFolder() || startsWith(uk, kFileKeyPrefix)) return 80;
        if (startsWith(uk, kShareFileKeyPrefix)) return compactNames() ? 80 : 100;
        return 60;
    }
    if (entry->isFolder()) return 60;
    if (startsWith(uk, kFileKeyPrefix) || startsWith(uk, kShareFileKeyPrefix) || entry->isOffLineFvrtFile() ||
        entry->isBriefCaseFile())
        return 80;
    return 60;
}

// Each small lambda creates one subview and stores it in its member, so a branch lists just what
// its type shows. A type that matches no branch, such as kTypeNull, leaves all members null and
// the row empty.
void VHFolderListCell::build() {
    const bool s = compactNames();
    const ui::Font nameFont = ui::Font::boldSystemFont(s ? 15 : 20);
    const ui::Font lineFont = ui::Font::systemFont(15);
    auto content = contentView();
    auto icon = [&](const cg::Rect& r) { iconImageView_ = std::make_shared<ui::ImageView>(r); };
    auto name = [&](const cg::Rect& r, const ui::Font& font) { labName_ = makeLabel(r, font, true); };
    auto time = [&](const cg::Rect& r) { labTimeSize_ = makeLabel(r, lineFont, false); };
    auto owner = [&](const cg::Rect& r) { labAuthor_ = makeLabel(r, lineFont, true); };
    auto search = [&](const cg::Rect& r) { searchPathLabel_ = makeLabel(r, lineFont, false); };
    auto access = [&](const cg::Rect& r) { accessImageView_ = std::make_shared<ui::ImageView>(r); };
    // Widths are set by every fill; the frames here carry the positions and heights.
    const double w = 0;
    if (type_ == kTypeFolder) {
        // The icon frames set in this chain are only a start: setIconImage() computes a new frame
        // from the row height whenever it has an image to show.
        icon({6, 6, 48, 48});
        name({60, 0, w, 60}, nameFont);
    } else if (type_ == kTypeMyFile) {
        icon({6, 24, 48, 34});
        name({60, 8, w, 40}, nameFont);
        time({60, 48, w, 20});
    } else if (type_ == kTypeSendFile) {
        // The status line stands above the name.
        icon({6, 14, 48, 34});
        name({60, 30, w, 20}, lineFont);
        time({60, 10, w, 20});
    } else if (type_ == kTypeShareFile) {
        icon({6, 14, 48, 34});
        name({60, 2, w, 36}, nameFont);
        time({60, 36, w, 18});
        owner({60, 54, w, 18});
        // The x of 0 is provisional, as fill() moves this view to the right edge once the table's
        // width is known.
        access({w, 44, 20, 20});
    } else if (type_ == kTypeBriefCaseFile) {
        icon({6, 14, 48, 34});
        name({60, 2, w, 36}, nameFont);
        time({60, 36, w, 18});
        owner({60, 54, w, 18});
    } else if (type_ == kTypeFolderSearched) {
        icon({6, 16, 48, 48});
        name({60, 10, w, 30}, nameFont);
        search({60, 40, w, 30});
    } else if (type_ == kTypeMyFileSearched) {
        icon({6, 24, 48, 34});
        // The three lines share an 80-point row. Compact they span 10 to 30, 30 to 50 and 50 to
        // 70; otherwise the name takes 0 to 40, the time line starts at 35 inside the name's box,
        // and the path ends at 75.
        name({60, s ? 10.0 : 0.0, w, s ? 20.0 : 40.0}, nameFont);
        time({60, s ? 30.0 : 35.0, w, 20});
        search({60, s ? 50.0 : 55.0, w, 20});
    } else if (type_ == kTypeShareFileSearched) {
        icon({6, s ? 14.0 : 24.0, 48, 34});
        name({60, 2, w, s ? 20.0 : 36.0}, nameFont);
        time({60, s ? 21.0 : 36.0, w, 18});
        owner({60, s ? 40.0 : 56.0, w, 18});
        search({60, s ? 59.0 : 76.0, w, 18});
        access({w, s ? 40.0 : 60.0, 20, 20});
    }
    // The members have different pointer types, so each is cast to the common view type to fit one
    // list. Those the type did not create are null and are skipped.
    for (const std::shared_ptr<ui::View>& v :
         {std::static_pointer_cast<ui::View>(iconImageView_), std::static_pointer_cast<ui::View>(labName_),
          std::static_pointer_cast<ui::View>(labTimeSize_), std::static_pointer_cast<ui::View>(labAuthor_),
          std::static_pointer_cast<ui::View>(searchPathLabel_), std::static_pointer_cast<ui::View>(accessImageView_)})
        if (v) content->addSubview(v);
}

std::shared_ptr<VHFolderListCell> VHFolderListCell::folderListCellFromTableView(ui::TableView& tableView,
                                                                               const Entry& entry,
                                                                               const Entry& currentDirInfo,
                                                                               bool selected) {
    const std::string type = cellType(entry);
    // The cast gives null both when the queue has no row and when it hands back another class, and
    // either way a new row is made. Since the row carries the type of this entry, fill() can rely
    // on type_ to match it.
    auto cell = std::dynamic_pointer_cast<VHFolderListCell>(tableView.dequeueReusableCellWithIdentifier(type));
    if (!cell) cell = std::make_shared<VHFolderListCell>(type);
    cell->fill(tableView, entry, currentDirInfo, selected);
    return cell;
}

// The cut is one less than the prefix length, so the slash stays: "FOLDER/a/b" loses 6 characters
// and becomes the localized name followed by "/a/b". A path with neither prefix is returned
// unchanged, and an absent one gives an empty text.
std::string VHFolderListCell::briefCaseLocation(const std::optional<std::string>& fullPath) {
    const std::string path = fullPath.value_or("");
    if (path.rfind("FOLDER/", 0) == 0) return ns::localizedString("folder_name_myfolder2") + path.substr(6);
    if (path.rfind("SHAREFOLDER/", 0) == 0) return ns::localizedString("folder_name_sharefolder2") + path.substr(11);
    return path;
}

// Contents are set only for an entry with a real type, but the background, accessory and widths
// are set on every call, because a reused row may come from another selection state or table
// width.
void VHFolderListCell::fill(ui::TableView& tableView, const Entry& entry, const Entry& currentDirInfo, bool selected) {
    if (auto background = backgroundView())
        background->setBackgroundColor(selected ? VHCommonUI::getToolBarColor() : VHCommonUI::dynamicWhiteColor());
    setAccessoryType(ui::TableViewCellAccessoryType::None);
    const double w = tableView.frame().width();
    if (entry && type_ != kTypeNull) {
        auto config = commonAppDelegate::config();
        // A local copy, since its address is passed to displayNameShow() below and must stay valid
        // during that call.
        const auto dic = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
        const bool hasShortCut = config && config->hasShortCut();
        auto dateAndSize = [&] {
            setTimeAndSize(StorageServiceLogic::displayTime(entry).value_or(""), StorageServiceLogic::displayTimeColor(entry));
        };
        // No owner name (a file nobody is named for): no bare "Owner:" label.
        auto ownerLine = [&] {
            const std::string owner = entry->ownername().value_or("");
            setAuthor(owner.empty() ? std::string() : ns::localizedString("word_file_owner2") + owner);
        };
        // The path shown for a hit is worked out against the folder being browsed. Without a
        // current folder the key is absent, and an absent result becomes an empty text.
        auto searchPath = [&] {
            const auto folderPath =
                StorageServiceLogic::pathFromUk(currentDirInfo ? currentDirInfo->uk() : std::nullopt).value_or("");
            setSearchPath(Path::shortDirectoryOfFileInfo(entry, folderPath, hasShortCut).value_or(""));
        };
        const std::string name = entry->displayNameShow(&dic).value_or("");
        setIconImage(entry);
        if (type_ == kTypeFolderSearched) searchPath();
        setInfoName(name);
        if (type_ == kTypeSendFile) {
            // For a file being sent this line carries its status text. Passing no colour puts the
            // label back to black.
            setTimeAndSize(entry->accessiBility().value_or(""), std::nullopt);
        } else if (type_ != kTypeFolder && type_ != kTypeFolderSearched) {
            dateAndSize();
        }
        if (type_ == kTypeShareFile || type_ == kTypeShareFileSearched) ownerLine();
        if (type_ == kTypeBriefCaseFile) setAuthor(briefCaseLocation(entry->fullPath()));
        if (type_ == kTypeMyFileSearched || type_ == kTypeShareFileSearched) searchPath();
        if (type_ == kTypeShareFile || type_ == kTypeShareFileSearched)
            setAccessImage(StorageServiceLogic::getAccessImageName(entry));
    }
    // Labels start at x = 60. The name leaves 6 points on the right, while the other lines stop
    // short of the access image: in a table 320 wide the name ends at 314, the others at 288, and
    // the image spans 294 to 314.
    setWidth(labName_, w - 66);
    setWidth(labTimeSize_, w - 92);
    setWidth(labAuthor_, w - 92);
    setWidth(searchPathLabel_, w - 92);
    if (accessImageView_) {
        const cg::Rect f = accessImageView_->frame();
        accessImageView_->setFrame({w - 26, f.origin.y, f.width(), f.height()});
    }
    // This type has no access image, so its two lower lines may be as wide as the name. It must
    // come after the general widths, which it overrides.
    if (type_ == kTypeBriefCaseFile) {
        setWidth(labTimeSize_, w - 66);
        setWidth(labAuthor_, w - 66);
    }
}

bool VHFolderListCell::isFlatIconHeight(double height) {
    // The comparison is exact, so artwork of any other height, even by a fraction of a point, is
    // drawn in the square box.
    return height == 60 || height == 62 || height == 31 || height == 30;
}

namespace {

// What the list thumbnails' cache keeps: each thumbnail at the size a cell draws it, at most
// kListThumbnailBox points a side (the list row's and the grid cell's thumbnail box) at the
// screen's scale, the aspect kept; a bigger one is scaled down on the worker that decoded it, so a
// server that answers 2048-pixel thumbnails costs no more here than one that answers 50-pixel
// ones. All of them together, with their keys, within kListThumbnailCacheBytes; past it the least
// recently used go.
constexpr double kListThumbnailBox = 50;
constexpr std::size_t kListThumbnailCacheBytes = 16u << 20;
// What an entry costs besides its pixels (its key, its places in the maps).
constexpr std::size_t kListThumbnailEntryCost = 256;

// Thumbnail files decoded off the main thread, by file (its path, size and time of change, so that
// a thumbnail downloaded again is decoded again); and the waiters (a list row, a grid cell) for a
// decode under way: one callback each, for one file at a time. Main thread only.
struct ListThumbnailCache {
    // The stored cost is what forget() subtracts later, so the total stays right without measuring
    // the image again. The iterator points to the entry's own place in recency and stays valid
    // while other entries come, go or move.
    struct Kept {
        ui::ImagePtr image;
        std::size_t bytes = 0;
        std::list<std::string>::iterator use;
    };
    std::map<std::string, Kept> done;
    std::list<std::string> recency;  // least recently used first
    std::size_t bytes = 0;
    std::size_t budget = kListThumbnailCacheBytes;
    std::map<std::string, std::map<const void*, std::function<void()>>> waiting;
    std::map<const void*, std::string> waitingFor;  // each waiter's file

    // An older entry under the same key is removed first, so its bytes are not counted twice. With
    // a budget of 100 and entries of 40 and 50, adding 30 gives 120; the oldest, 40, goes and 80
    // remain.
    void keep(const std::string& key, ui::ImagePtr image, std::size_t cost) {
        forget(key);
        recency.push_back(key);
        done.emplace(key, Kept{std::move(image), cost, std::prev(recency.end())});
        bytes += cost;
        while (bytes > budget && !recency.empty()) forget(recency.front());
    }
    void forget(const std::string& key) {
        const auto found = done.find(key);
        if (found == done.end()) return;
        bytes -= found->second.bytes;
        // The key passed in may be a reference to this very list node, as when the eviction loop
        // passes recency.front(), so it must not be read after this line.
        recency.erase(found->second.use);
        done.erase(found);
    }
    // Splicing moves the node to the end without copying it, so the stored iterator remains valid.
    void used(Kept& kept) { recency.splice(recency.end(), recency, kept.use); }
    // Both maps must change together. The file's record in waiting stays even when its last waiter
    // leaves, because it also marks a decode under way and stops a second one from starting.
    void dropWait(const void* waiter) {
        const auto found = waitingFor.find(waiter);
        if (found == waitingFor.end()) return;
        if (const auto file = waiting.find(found->second); file != waiting.end()) file->second.erase(waiter);
        waitingFor.erase(found);
    }
};

ListThumbnailCache& listThumbnailCache() {
    // Never destroyed, so a cell that is torn down while the process exits can still drop its wait
    // here.
    static auto* cache = new ListThumbnailCache;  // kept for the life of the process
    return *cache;
}

std::optional<std::string> listThumbnailFileKey(const std::string& path) {
    struct stat status {};
    // A missing file, a directory or an empty file has no key, and so no decode is started for it.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return std::nullopt;
    return path + '\n' + std::to_string(status.st_size) + '\n' + std::to_string(status.st_mtim.tv_sec) + '.' +
           std::to_string(status.st_mtim.tv_nsec);
}

// The decoded thumbnail as a cell draws it: within the box at the screen's scale, upright. Any thread.
ui::ImagePtr listThumbnailAtCellSize(const ui::ImagePtr& decoded, double screenScale) {
    if (!decoded) return nullptr;
    const cg::Size size = decoded->size();
    // Written as a negated comparison so that a size that is not a number is refused along with
    // zero and negative ones.
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    return decoded->scaledToFit(kListThumbnailBox, screenScale);
}

// Counts rows at their full stride, padding included. A stride of 400 and a height of 100 give
// 40000 bytes; with a key of 60 characters and the fixed 256 the cost is 40316.
std::size_t listThumbnailCost(const std::string& key, const ui::ImagePtr& image) {
    std::size_t pixels = 0;
    if (image && image->bitmap()) {
        const auto& bitmap = *image->bitmap();
        pixels = static_cast<std::size_t>(bitmap.stride()) * static_cast<std::size_t>(bitmap.height());
        // A turned image holds its upright pixels too.
        if (image->orientation() != ui::ImageOrientation::Up) pixels *= 2;
    }
    return pixels + key.size() + kListThumbnailEntryCost;
}

// The thumbnail of the file when it was decoded; else starts its decode (once), records the
// waiter's callback (one per waiter) and answers nullopt.
std::optional<ui::ImagePtr> listThumbnailOfFile(const std::string& path, const void* waiter,
                                                std::function<void()> whenDecoded) {
    const auto key = listThumbnailFileKey(path);
    if (!key) return ui::ImagePtr();
    auto& cache = listThumbnailCache();
    if (const auto found = cache.done.find(*key); found != cache.done.end()) {
        cache.used(found->second);
        return found->second.image;
    }
    // The insertion succeeds only for the first request, which goes on to start the decode; later
    // ones just add their callback. The record is made even without a waiter, so such a decode is
    // not repeated either.
    const auto [waiting, first] = cache.waiting.try_emplace(*key);
    if (waiter && whenDecoded) {
        waiting->second[waiter] = std::move(whenDecoded);
        cache.waitingFor[waiter] = *key;
    }
    if (!first) return std::nullopt;
    const double screenScale = ui::Screen::main().scale();
    // Rounded up so the decode is not asked for less than the box needs: at a scale of 2.625,
    // 131.25 becomes 132 pixels.
    const auto side = static_cast<std::uint32_t>(std::ceil(kListThumbnailBox * screenScale));
    // Everything the worker needs is captured by value, and it leaves the cache alone; only the
    // block sent back to the main thread touches the maps.
    ns::dispatch::globalAsync([key = *key, path, screenScale, side] {
        const auto bytes = ns::FileManager::readFile(path);
        // A JPEG is decoded at the smallest scale that still fills the box; then scaled to it.
        ui::ImagePtr image = bytes && !bytes->empty() ? ui::thumbnailFromData(*bytes, side) : nullptr;
        image = listThumbnailAtCellSize(image, screenScale);
        const std::size_t cost = listThumbnailCost(key, image);
        ns::dispatch::mainAsync([key, image = std::move(image), cost] {
            auto& cache = listThumbnailCache();
            // The callbacks are moved out and both maps cleared before any of them runs, because a
            // callback asks for the thumbnail again and so changes these maps.
            auto callers = std::move(cache.waiting[key]);
            cache.waiting.erase(key);
            for (const auto& caller : callers) cache.waitingFor.erase(caller.first);
            // Refused (a file that does not decode, or a decoder that was busy or ended): not kept,
            // so its cell, which keeps its icon meanwhile, asks again when it is shown again.
            if (!image) return;
            // Kept before the callbacks run, so that their new request can find the image instead
            // of starting another decode.
            cache.keep(key, image, cost);
            for (auto& caller : callers) caller.second();
        });
    });
    return std::nullopt;
}

}  // namespace

ui::ImagePtr VHFolderListCell::thumbnailOf(const Entry& entry, const std::optional<std::string>& iconName,
                                           const void* waiter, std::function<void()> whenDecoded) {
    // The waiter shows this entry now: what it waited for before is not wanted any more.
    if (waiter) listThumbnailCache().dropWait(waiter);
    if (!entry || !entry->isStartDownloadThumbnail()) return nullptr;
    // An absent icon name equals neither of these, so such an entry can still show its thumbnail.
    if (iconName == std::optional<std::string>("icon_picture_upd.png") ||
        iconName == std::optional<std::string>("icon_picture_del.png"))
        return nullptr;
    auto thumbnails = entry->imgThumnails();
    const auto it = thumbnails->find("50");
    if (it == thumbnails->end()) return nullptr;
    // The pointer form of any_cast gives null on a mismatch instead of throwing. It matches the
    // exact stored type, so pointers to const and to non-const images need separate tests. Images
    // found this way are returned at their own size and do not enter the cache.
    if (const auto* image = std::any_cast<ui::ImagePtr>(&it->second)) return *image;
    if (const auto* image = std::any_cast<std::shared_ptr<ui::Image>>(&it->second)) return *image;
    // A decode under way and a file that cannot be used both become null here, so the caller shows
    // its icon in either case.
    if (const auto* path = std::any_cast<std::string>(&it->second))
        return listThumbnailOfFile(*path, waiter, std::move(whenDecoded)).value_or(nullptr);
    return nullptr;
}

void VHFolderListCell::stopWaitingForThumbnail(const void* waiter) {
    listThumbnailCache().dropWait(waiter);
}

VHFolderListCell::ThumbnailCacheUse VHFolderListCell::thumbnailCacheUse() {
    const auto& cache = listThumbnailCache();
    std::size_t callbacks = 0;
    // A decode that nobody waits for any more adds nothing to this count, though its record is
    // still there.
    for (const auto& file : cache.waiting) callbacks += file.second.size();
    return {cache.bytes, cache.budget, cache.done.size(), callbacks};
}

void VHFolderListCell::setThumbnailCacheBudget(std::size_t bytes) {
    auto& cache = listThumbnailCache();
    cache.budget = bytes > 0 ? bytes : kListThumbnailCacheBytes;
    while (cache.bytes > cache.budget && !cache.recency.empty()) cache.forget(cache.recency.front());
}

VHFolderListCell::~VHFolderListCell() {
    // Waiters are told apart by address alone. Without this, a new cell allocated at the same
    // address could be taken for the one that has gone.
    stopWaitingForThumbnail(this);
}

void VHFolderListCell::setIconImage(const Entry& entry) {
    if (!iconImageView_) return;
    const auto iconName = StorageServiceLogic::getFileImageByFileInfo(entry);
    const double h = folderListCellHeight(entry);
    // Must be set before the request below, since the callback compares against it. It is held
    // weakly, so the row does not keep the entry alive.
    shownEntry_ = entry;
    // A thumbnail still being decoded: the icon now, the thumbnail when it comes if this row still
    // shows the entry (a row filled with another entry meanwhile stops waiting for this one).
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The cell is captured weakly, so a pending decode does not prolong its life. The entry is
    // captured strongly and lives at least until the callback is run or dropped. Calling
    // setIconImage() again goes through the whole choice of icon anew.
    const auto whenDecoded = [weak, entry] {
        auto cell = std::dynamic_pointer_cast<VHFolderListCell>(weak.lock());
        if (cell && cell->shownEntry_.lock() == entry) cell->setIconImage(entry);
    };
    if (auto thumbnail = thumbnailOf(entry, iconName, this, whenDecoded)) {
        const cg::Size size = thumbnail->size();
        iconImageView_->setImage(thumbnail);
        // Centred on x = 30, the middle of the 48-point icon column that starts at 6. In an
        // 80-point row a 50 x 40 thumbnail gets x = 5 and y = 20.
        iconImageView_->setFrame({30 - size.width / 2, h / 2 - size.height / 2, size.width, size.height});
        return;
    }
    if (!iconName || iconName->empty()) {
        iconImageView_->setImage(nullptr);
        return;
    }
    auto image = ui::Image::named(*iconName);
    iconImageView_->setImage(image);
    // The flat box sits one point below centre: y is 24 in an 80-point row and 14 in a 60-point
    // one. An image that could not be loaded takes the square box, which has y = 6 in a 60-point
    // row.
    if (image && isFlatIconHeight(image->size().height))
        iconImageView_->setFrame({6, (h - 34) / 2 + 1, 48, 34});
    else
        iconImageView_->setFrame({6, (h - 48) / 2, 48, 48});
}

void VHFolderListCell::setInfoName(const std::string& text) {
    if (labName_) labName_->setText(text);
}

void VHFolderListCell::setAuthor(const std::string& text) {
    if (labAuthor_) labAuthor_->setText(text);
}

void VHFolderListCell::setSearchPath(const std::string& text) {
    if (searchPathLabel_) searchPathLabel_->setText(text);
}

void VHFolderListCell::setTimeAndSize(const std::string& text, const std::optional<ui::Color>& textColor) {
    if (!labTimeSize_) return;
    labTimeSize_->setText(text);
    // The colour is set on every call, so a reused row does not keep the colour of its earlier
    // entry.
    labTimeSize_->setTextColor(textColor.value_or(ui::Color::black()));
}

void VHFolderListCell::setAccessImage(const std::optional<std::string>& name) {
    if (!accessImageView_) return;
    accessImageView_->setImage(name && !name->empty() ? ui::Image::named(*name) : nullptr);
}
