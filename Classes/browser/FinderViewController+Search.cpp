// Search: the toolbar's search button and the search bar that slides in over the toolbar, the
// choice of kind in the shared tree (file name or owner), one search below the current folder
// through the storage facade, whose hits take the place of the current layer, and the end of
// the result view, which brings back the layers of before the first search. Also the typing
// rules the browser applies, as their delegate, to the keyword field and to its name fields.
// Main thread only; the search request is synchronous behind the activity overlay.
#include <algorithm>
#include <tuple>

#include "Classes/browser/FileInfoSortCompare.h"
#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/VHViewUtils.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/ViewAnimation.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

using Entry = FinderViewController::Entry;

// Width kept free at the toolbar's right end for the search button. The open bar ends where this
// room begins, and the closed bar is parked with its left edge there.
constexpr double kSearchButtonRoom = 43;
constexpr double kBarInset = 6;
constexpr double kCloseWidth = 50;
constexpr double kBarAnimation = 0.2;
constexpr std::int64_t kShortcutKind = 21;
// The ".fvrt" ending of a shortcut's name.
constexpr std::size_t kShortcutEnding = 5;

using ns::labels::text;

// The browser as the delegate of its text fields (each field holds it weakly, the browser holds
// this).
class TextFieldForwarder : public ui::TextFieldDelegate {
public:
    // The weak pointer keeps the forwarder from holding alive the browser that holds it.
    explicit TextFieldForwarder(std::weak_ptr<ui::Responder> browser) : browser_(std::move(browser)) {}
    bool textFieldShouldBeginEditing(ui::TextField& field) override {
        auto self = browser();
        // With the browser gone the questions are answered with true, so a field that outlives it
        // still takes focus and typing.
        return !self || self->textFieldShouldBeginEditing(field);
    }
    void textFieldDidBeginEditing(ui::TextField& field) override {
        if (auto self = browser()) self->textFieldDidBeginEditing(field);
    }
    void textFieldDidEndEditing(ui::TextField& field) override {
        if (auto self = browser()) self->textFieldDidEndEditing(field);
    }
    bool textFieldShouldReturn(ui::TextField& field) override {
        auto self = browser();
        return !self || self->textFieldShouldReturn(field);
    }
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override {
        auto self = browser();
        return !self || self->textFieldShouldChangeCharacters(field, range, replacement);
    }

private:
    std::shared_ptr<FinderViewController> browser() const {
        // The stored type is the general responder, so the cast is needed to reach the browser's
        // own methods. Null means the browser is gone.
        return std::dynamic_pointer_cast<FinderViewController>(browser_.lock());
    }
    std::weak_ptr<ui::Responder> browser_;
};

// Gap between toolbar items in the current style. Without a manager or a style it falls back to
// the kBesideLeftColumn one, so the layout gets a number in either case.
double intervalWidth() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return double((style ? *style : FinderViewStyle(FinderViewStyle::kBesideLeftColumn)).intervalWidth());
}

// The text with the range (UTF-16 units) replaced.
std::string replaced(const std::string& current, ns::Range range, const std::string& replacement) {
    // The range must lie inside the text; textFieldShouldChangeCharacters clamps it first. With
    // "report", location 2, length 3 and the replacement "X", the result is "re" + "X" + "t", or
    // "reXt".
    return ns::substringToIndex(current, range.location) + replacement + ns::substringFromIndex(current, range.end());
}

}  // namespace

// ----------------------------------------------------------------------------- the bar

void FinderViewController::addSearch() {
    auto toolbar = std::dynamic_pointer_cast<ui::Toolbar>(toolBar_);
    // The button doubles as the mark that search was set up, so a second call adds neither a
    // second button nor a second bar.
    if (!toolbar || searchButton_) return;
    // The browser holds the button, so a strong pointer in the button's handler would keep both
    // alive for good.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    searchButton_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) self->clickSearch();
    });
    searchButton_->setTintColor(appTintColor());
    // Starts disabled; updateSearchStatus enables it once there is an online current folder and a
    // network.
    searchButton_->setEnabled(false);
    auto items = toolbar->items();
    // On an empty toolbar the flexible space pushes the button to the right end, where
    // kSearchButtonRoom expects it.
    if (items.empty()) items.push_back(ui::BarButtonItem::flexibleSpace());
    items.push_back(searchButton_);
    toolbar->setItems(std::move(items), false);
    loadSearch();
}

void FinderViewController::loadSearch() {
    searchByFileName_ = true;
    searchByAuthor_ = false;
    searchBar_ = std::make_shared<ui::View>();
    // Alpha 0 also serves as the closed state that layoutSearchArea reads.
    searchBar_->setAlpha(0);
    toolBar_->addSubview(searchBar_);

    closeButton_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{text("button_back")});
    // Momentary, so the single segment does not stay selected and the next tap reports a change of
    // value again.
    closeButton_->setMomentary(true);
    closeButton_->setTintColor(ui::Color::rgba(0.7, 0.3, 0.3, 1.0));
    closeButton_->addTarget(this, [this](ui::Control&, ui::Event*) { closeSearch(); }, ui::ControlEvent::ValueChanged,
                            "closeSearch");
    searchBar_->addSubview(closeButton_);

    searchResultTextField_ = std::make_shared<ui::TextField>();
    searchResultTextField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    searchResultTextField_->setTextAlignment(ui::TextAlignment::Right);
    searchResultTextField_->setTextColor(ui::Color::blue());
    // The count field shares the delegate so that textFieldShouldBeginEditing can refuse it the
    // focus.
    searchResultTextField_->setDelegate(textFieldDelegate());
    searchBar_->addSubview(searchResultTextField_);

    // The keyword field lies over the count field and lets its text show through (the count
    // field's rounded border frames both).
    searchTextField_ = std::make_shared<ui::TextField>();
    searchTextField_->setBorderStyle(ui::TextBorderStyle::None);
    searchTextField_->setBackgroundColor(ui::Color::clear());
    searchTextField_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    searchTextField_->setReturnKeyType(ui::ReturnKeyType::Search);
    searchTextField_->setDelegate(textFieldDelegate());
    // As a subview of the count field, the keyword field is placed in that field's own
    // coordinates, hence the origin 0, 0 in layoutSearchArea.
    searchResultTextField_->addSubview(searchTextField_);
    // Runs last because the layout touches each of the views made above.
    layoutSearchArea();
}

// Fits the bar between the leftmost buttons and the search button. With a toolbar 768 wide, a left
// edge at 200 and an interval of 10, the bar is 768 - 43 - (200 + 20) = 505 wide. It stands at x
// 220 when open and at 725 when closed. The count field then starts at 6 + 50 + 5 = 61 and is 505
// - 61 - 6 = 438 wide.
void FinderViewController::layoutSearchArea() {
    if (!searchBar_ || !toolBar_) return;
    const double width = toolBar_->frame().width();
    const double height = toolBar_->frame().height();
    // A visible offline button marks the left limit, otherwise the sort button does, and with
    // neither the bar may reach towards the toolbar's left edge.
    const auto offline = offlineBtn();
    const double leftEdge = (offline && !offline->isHidden()) ? offline->frame().maxX()
                            : sortBtn_                       ? sortBtn_->frame().maxX()
                                                             : 0;
    // A narrow toolbar could make the difference negative; the bar then gets width 0.
    const double barWidth = std::max(0.0, width - kSearchButtonRoom - (leftEdge + 2 * intervalWidth()));
    // The alpha decides between the open and the closed place, so a new layout, say after a change
    // of size, keeps the bar in the state it is in.
    const double x = searchBar_->alpha() != 0 ? width - kSearchButtonRoom - barWidth : width - kSearchButtonRoom;
    searchBar_->setFrame({x, 0, barWidth, height});
    const double inner = height - 2 * kBarInset;
    closeButton_->setFrame({kBarInset, kBarInset, kCloseWidth, inner});
    const double fieldX = kBarInset + kCloseWidth + 5;
    searchResultTextField_->setFrame({fieldX, kBarInset, std::max(0.0, barWidth - fieldX - kBarInset), inner});
    searchTextField_->setFrame({0, 0, searchResultTextField_->frame().width(), inner});
}

// Brings the button in line with the current folder. The button's existence stands for the whole
// bar, since addSearch makes both, so the fields are used below without a check.
void FinderViewController::updateSearchStatus() {
    record("updateSearchStatus");
    if (!searchButton_) return;
    // No folder, or one shown from an offline copy, cannot be searched, so an open bar is closed
    // as well. The result view is left as it is.
    if (!currentDirInfo_ || currentDirInfo_->isOffLineMode()) {
        searchButton_->setEnabled(false);
        if (searchBarShown_) closeSearchBar();
        return;
    }
    searchButton_->setEnabled(true);
    // A count in the result field means hits are on show and the placeholder was blanked to let it
    // through; setting the hint then would draw one text over the other. In a shared folder the
    // hint depends on the kind chosen, so initSearch sets it.
    if (!isInSharedFolder() && searchResultTextField_->text().empty()) {
        originalSearchPlaceHolder_ = text("word_file_name_search");
        searchTextField_->setPlaceholder(originalSearchPlaceHolder_);
    }
    // Checked last so that it overrides the enabling above. A lost network only disables the
    // button; the bar and the typed words stay.
    if (!CurrentNetworkStatus::reachable()) searchButton_->setEnabled(false);
}

// One button with two roles, also reached from the keyboard's return key. With the bar closed it
// opens it, in shared folders after the choice of kind. With the bar open it starts the search, or
// closes the bar when nothing is typed.
void FinderViewController::clickSearch() {
    if (!searchBar_) return;
    if (searchBarShown_) {
        const std::string keyword = searchTextField_->text();
        if (!keyword.empty())
            doSearch(keyword, searchByFileName_ ? 1 : 0, std::nullopt);
        else
            closeSearchBar();
        return;
    }
    if (isInSharedFolder()) {
        // Neither kind holds until the sheet is answered; initSearch leaves the placeholder alone
        // in that state.
        searchByFileName_ = false;
        searchByAuthor_ = false;
        showShareFolderSearchOptions();
        return;
    }
    searchByFileName_ = true;
    searchByAuthor_ = false;
    openSearchBar();
}

void FinderViewController::showShareFolderSearchOptions() {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Makes one block per button. The weak pointer and the button number are copied into it,
    // because the sheet may be answered after this method has returned.
    const auto answer = [weak](std::int64_t button) {
        return [weak, button] {
            if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock()))
                self->actionSheetTag(kTagSearchKind, button, std::nullopt);
        };
    };
    // Titles and blocks are matched by position: 0 is the file name, 1 the owner. Cancel reports
    // -1, which is neither.
    const std::vector<std::string> titles = {text("word_file_name"), text("word_file_owner")};
    const std::vector<SheetView::Block> blocks = {answer(0), answer(1)};
    SheetView::sheetWithTitle(text("word_search"), std::nullopt, titles, blocks, text("alert_cancel"), answer(-1));
}

void FinderViewController::initSearch() {
    if (!searchBar_) return;
    searchResultTextField_->setText("");
    searchTextField_->setText("");
    // The remembered count must go too, or textFieldDidEndEditing would put the count of an
    // earlier search back into the emptied field.
    originalSearchResult_.clear();
    // The hint is also kept in originalSearchPlaceHolder_, because the result view blanks the
    // field's own placeholder and textFieldDidBeginEditing needs it again.
    if (searchByFileName_ || searchByAuthor_) {
        searchTextField_->setPlaceholder(text(searchByFileName_ ? "word_file_name_search" : "word_owner_search"));
        originalSearchPlaceHolder_ = searchTextField_->placeholder();
    }
}

// Slides the bar between the same two x positions that layoutSearchArea computes, reusing the
// width set there. Frame and alpha change together, so a later layout finds them in agreement.
void FinderViewController::setSearchBarOpen(bool open) {
    const double width = toolBar_->frame().width();
    const double barWidth = searchBar_->frame().width();
    ui::View::animate(kBarAnimation, 0, ui::ViewAnimationOptions::CurveEaseOut, [&] {
        searchBar_->setAlpha(open ? 1 : 0);
        searchBar_->setFrame({open ? width - kSearchButtonRoom - barWidth : width - kSearchButtonRoom, 0, barWidth,
                              searchBar_->frame().height()});
    });
    searchBarShown_ = open;
}

void FinderViewController::openSearchBar() {
    record("openSearchBar");
    if (!searchBar_) return;
    // Must come before the focus: gaining it runs textFieldDidBeginEditing, which shows the
    // placeholder prepared here.
    initSearch();
    setSearchBarOpen(true);
    // Ready for typing, as a person expects of a search that opens.
    searchTextField_->becomeFirstResponder();
}

// Hides the bar only. The hits, the saved layers and viewingSearchResult_ stay; closeSearch is the
// way back to the folder.
void FinderViewController::closeSearchBar() {
    if (!searchBar_) return;
    // Ending the typing may run textFieldDidEndEditing, which writes the count back when no
    // keyword is typed.
    searchTextField_->resignFirstResponder();
    setSearchBarOpen(false);
}

// ----------------------------------------------------------------------------- the result view

void FinderViewController::doSearch(const std::string& keyword, std::int64_t type, const std::optional<std::string>& path) {
    record("doSearch:byFileName:searchedPath:");
    if (searchTextField_) searchTextField_->resignFirstResponder();
    // Kept so that a cancelled search leaves the three fields describing the list still on show.
    const auto before = std::make_tuple(searchedKeyword_, searchedPath_, searchedType_);
    searchedKeyword_ = keyword;
    // Without a given path the search starts at the current folder; with no folder either, the
    // path stays empty.
    searchedPath_ = path ? path : (currentDirInfo_ ? currentDirInfo_->uk() : std::nullopt);
    searchedType_ = type;

    // The facade puts the keyword into the query itself, encoded once.
    StorageServiceLogic::FileInfoList hits;
    const auto folder = Path::urlPathFromPath(StorageServiceLogic::pathFromUk(searchedPath_));
    // Only 1 counts as success below, so this starting value stands for a failure until the
    // request has answered.
    std::int64_t result = 4;
    // The request writes to locals by reference, which works because readHere ends before they go
    // out of scope.
    if (!OverlayWait::readHere(text("word_searching"),
                               [&] { result = StorageServiceLogic::searchFolder(folder, keyword, type != 0, hits); })) {
        // The overlay's Cancel ended the search: the list shown and the typed words stay.
        std::tie(searchedKeyword_, searchedPath_, searchedType_) = before;
        return;
    }
    // The typed words go after any search that was not cancelled, but only a successful one goes
    // on to change the list.
    if (searchTextField_) searchTextField_->setText("");
    if (result != 1) return;

    // Only the first search saves. A second one started from the hits would otherwise store the
    // hits as the state to return to.
    if (!viewingSearchResult_) saveStatusBeforeSearch();
    viewingSearchResult_ = true;
    if (searchResultTextField_) {
        // The text is kept as well as shown, because typing blanks the field and an abandoned edit
        // brings the count back.
        originalSearchResult_ = ns::localizedFormat("custom_search_result", static_cast<std::int64_t>(hits.size()));
        searchResultTextField_->setText(originalSearchResult_);
        searchTextField_->setPlaceholder("");
    }
    // Sorting comes before the list is put into the table, so that the layer is in the chosen
    // order.
    sortFileInfos(hits, currentSortType());
    // Drops the current layer and those below it, with one path entry each. With currentLayer_ 2
    // and four lists, two are popped and the hits become index 2, so currentLayer_ stays valid
    // unchanged.
    while (static_cast<std::int64_t>(fileInfoTable_.size()) > currentLayer_ && !fileInfoTable_.empty()) {
        fileInfoTable_.pop_back();
        if (!selectPath_.empty()) selectPath_.pop_back();
    }
    fileInfoTable_.push_back(hits);

    if (hits.empty()) {
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        // The empty list is still shown behind the alert. Its OK goes through alertViewTag with
        // kTagCloseSearch.
        AlertView::alertWithTitle(text("message_search_result_not_one"), std::nullopt, "OK",
                                  [weak] {
                                      if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock()))
                                          self->alertViewTag(kTagCloseSearch, 0, std::nullopt);
                                  },
                                  std::nullopt, nullptr);
    }
    refreshInternalData();
    // Changes the folder object itself, which is why saveStatusBeforeSearch keeps the earlier flag
    // apart.
    if (currentDirInfo_) currentDirInfo_->setIsEmpty(hits.empty());

    auto record = commonAppDelegate::configDefine();
    const auto user = record ? record->userName() : std::nullopt;
    auto config = commonAppDelegate::config();
    auto settings = commonAppDelegate::settings();
    for (const Entry& hit : hits) {
        // The test for a known user comes first because two absent names would compare as equal,
        // and hits without an owner would become editable.
        hit->setCanEdit(user && hit->owner() == user ? 1 : 0);
        hit->setIsSearchResult(true);
        if (config) hit->setDisplayName(config->displayNameByFilter(hit));
        if (settings) settings->processReadOnlyOfFileInfo(hit, true);
    }
    // The page left over from the folder's list may not exist among the hits.
    setCurrPage(0);
    updatePageTabBar();
    refreshView(currentLayer_);
}

// Takes the snapshot closeSearch restores. The table is optional, and its presence is what tells
// closeSearch that there are layers to bring back.
void FinderViewController::saveStatusBeforeSearch() {
    originalFileInfoTable_ = fileInfoTable_;
    originalSelectPath_ = selectPath_;
    originalLayer_ = currentLayer_;
    originalDirInfo_ = currentDirInfo_;
    // The folder is kept by pointer, so its flag would change along with the result view; this
    // copy holds the earlier value.
    originalDirIsEmpty_ = currentDirInfo_ && currentDirInfo_->isEmpty();
}

void FinderViewController::closeSearch(bool closeBar) {
    record("closeSearch:");
    // The bar closes before the count is blanked, since the end of typing can write the count back
    // into the field.
    if (closeBar) closeSearchBar();
    if (searchResultTextField_) searchResultTextField_->setText("");
    // No search has taken the place of a layer, so there is nothing to restore and the list is not
    // redrawn.
    if (!originalFileInfoTable_) return;
    fileInfoTable_ = std::move(*originalFileInfoTable_);
    // An optional that was moved from still counts as filled. Without the reset a second call
    // would restore an emptied table.
    originalFileInfoTable_.reset();
    selectPath_ = originalSelectPath_;
    currentLayer_ = originalLayer_;
    // The folder's own emptiness again (the result view marked it by its hits).
    if (originalDirInfo_) originalDirInfo_->setIsEmpty(originalDirIsEmpty_);
    changeCurrentDirInfo(originalDirInfo_);
    // From here on the next search takes a new snapshot.
    viewingSearchResult_ = false;
    updatePageTabBar();
    refreshView(currentLayer_);
}

// ----------------------------------------------------------------------------- typing

std::shared_ptr<ui::TextFieldDelegate> FinderViewController::textFieldDelegate() {
    // Made on first use and then shared by the fields. The first call must come when a shared
    // pointer already owns the browser; earlier, weak_from_this is empty and the forwarder would
    // keep that empty pointer.
    if (!textFieldForwarder_) textFieldForwarder_ = std::make_shared<TextFieldForwarder>(weak_from_this());
    return textFieldForwarder_;
}

bool FinderViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // The count field only displays; any other field may be edited.
    return &field != searchResultTextField_.get();
}

// The count lies under the keyword field, so it is blanked while words are typed and the hint
// returns in its place.
void FinderViewController::textFieldDidBeginEditing(ui::TextField& field) {
    if (&field != searchTextField_.get()) return;
    field.setPlaceholder(originalSearchPlaceHolder_);
    searchResultTextField_->setText("");
}

void FinderViewController::textFieldDidEndEditing(ui::TextField& field) {
    // With words left in the field the count stays away, as it would show through behind them.
    if (&field != searchTextField_.get() || !field.text().empty()) return;
    searchResultTextField_->setText(originalSearchResult_);
    // The hint gives way only to a count; with none, it stays visible.
    if (!originalSearchResult_.empty()) field.setPlaceholder("");
}

bool FinderViewController::textFieldShouldReturn(ui::TextField& field) {
    // Return acts like a tap on the search button, so an empty keyword closes the bar.
    if (&field == searchTextField_.get()) clickSearch();
    return true;
}

std::size_t FinderViewController::textLengthLimit(const ui::TextField& field) const {
    if (field.tag() != kNameFieldTag || &field == searchTextField_.get()) return kTextFieldLimit;
    // When the new-folder field is gone the lock gives null, which matches no field.
    if (&field == makeDirTextField_.lock().get()) return kNameFieldLimit;
    if (longTouchedInfo_ && longTouchedInfo_->fileExt() == kShortcutKind) {
        // A shortcut's name is "<name>.<ext>.fvrt": the limit leaves room for the inner extension.
        const std::string name = longTouchedInfo_->displayName().value_or("");
        // For "Plan.docx.fvrt", 14 units long, the last 5 are cut to give "Plan.docx". Its
        // extension has 4 units, so the limit is 194 - 4 = 190. The min keeps a name shorter than
        // the ending from wrapping the unsigned subtraction.
        const std::string inner = ns::substringToIndex(name, ns::utf16Length(name) - std::min(ns::utf16Length(name), kShortcutEnding));
        const std::size_t extension = ns::utf16Length(ns::pathExtension(inner));
        // The comparison guards the unsigned subtraction; a very long extension leaves no room at
        // all.
        return extension < 194 ? 194 - extension : 0;
    }
    return kNameFieldLimit;
}

std::string FinderViewController::measuredName(const ui::TextField& field, const std::string& typed) const {
    // Only the rename field measures the name with the extension it keeps.
    if (field.tag() != kNameFieldTag || &field == searchTextField_.get() || &field == makeDirTextField_.lock().get())
        return typed;
    // For shortcuts textLengthLimit has already taken the extension off the limit, so adding it
    // here would count it twice.
    if (!longTouchedInfo_ || longTouchedInfo_->fileExt() == kShortcutKind) return typed;
    const std::string extension = ns::pathExtension(longTouchedInfo_->displayName().value_or(""));
    return Path::makeSureFileNameDisplayName(typed, extension).value_or(typed);
}

bool FinderViewController::textFieldShouldChangeCharacters(ui::TextField& field, ns::Range range,
                                                           const std::string& replacement) {
    const std::string& current = field.text();
    const std::size_t currentLength = ns::utf16Length(current);
    // The location is clamped first because the room left for the length depends on it.
    range.location = std::min(range.location, currentLength);
    range.length = std::min(range.length, currentLength - range.location);
    const std::string changed = replaced(current, range, replacement);
    // Edits that do not lengthen the text pass unmeasured, so a name already over its limit can
    // still be shortened.
    if (ns::utf16Length(changed) <= currentLength) return true;
    const std::size_t limit = textLengthLimit(field);
    const std::size_t measured = ns::utf16Length(measuredName(field, changed));
    if (measured <= limit) return true;

    // Too long: the longest beginning of the inserted text that still fits goes in instead.
    const std::size_t inserted = ns::utf16Length(replacement);
    // With a limit of 10, 8 units present and 5 appended, 13 are measured. The excess is 3, so the
    // search for a fitting beginning starts at 2 units.
    const std::size_t excess = measured - limit;
    // Each candidate is measured again, since the measured name need not shrink in step with the
    // typed one. The counter is unsigned, so the loop has to end at 0 before the decrement.
    for (std::size_t keep = inserted > excess ? inserted - excess : 0;; --keep) {
        const std::string kept = ns::substringToIndex(replacement, keep);
        const std::string candidate = replaced(current, range, kept);
        if (ns::utf16Length(measuredName(field, candidate)) <= limit) {
            // When nothing would change the field is left alone, so the caret does not move.
            if (candidate != current) {
                field.setText(candidate);
                // Setting the text loses the caret's place; it goes right behind the part that was
                // inserted.
                field.setSelectedRange({range.location + ns::utf16Length(kept), 0});
            }
            break;
        }
        if (keep == 0) break;
    }
    // The field already holds what fits; true would make it insert the whole text as well.
    return false;
}
