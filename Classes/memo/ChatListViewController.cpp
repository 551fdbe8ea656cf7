/*
 * Draws one month of a chat room's messages as a table and runs the actions started from a row's
 * buttons. A sync lists the month folder, swaps the result in through setDataArray and then
 * reloads the table, which reads its count, heights and cells back from the same array under the
 * rows lock. A tapped button's tag is turned into a record by takeRowOfTag, which parks it in
 * currentFile_; the sheet and alert callbacks that follow carry no row of their own and work on
 * that field. Replacing the rows clears it, so a sheet left open across a reload finds nothing to
 * act on. Callbacks hold the screen weakly and do nothing once it is gone.
 */
#include "Classes/memo/ChatListViewController.h"

#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/memo/ChatAttachmentOpening.h"
#include "Classes/memo/ChatEditViewController.h"
#include "Classes/memo/ChatRoomListings.h"
#include "Classes/memo/PushedScreenSlot.h"
#include "Classes/memo/VHChatListCell.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathFileNames.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr std::int64_t kChatListOk = 1;
// Set on a message's record before it is opened or downloaded, in both doReadMoreAction and
// doContentCopyAction.
constexpr std::int64_t kChatTextKind = 5;
constexpr double kChatFooterWidth = 703;
constexpr double kChatFooterHeight = 60;
constexpr double kChatDefaultListWidth = 703;

std::string chatListText(const char* key) { return ns::localizedString(key); }

// One slot serves every list instance, so a factory installed through the static setter is used by
// whichever list asks for the history next. It is created on first use.
PushedScreenSlot& formerChatScreen() {
    static PushedScreenSlot slot;
    return slot;
}

// Returns an empty string when there is no configuration record or no user name. Callers must test
// for empty before comparing, because a message without an author or owner also reads as "" and
// would otherwise count as the user's own.
std::string chatListUserName() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->userName().value_or("") : std::string();
}

StorageServiceLogic::OptionDictionary chatApiOptions() { return {{"x-qvr-api-version", "2.1"}}; }

}  // namespace

// The title and month folder are fixed at construction. A list that lives past the end of a month
// goes on reading the old folder until resetViewController or setHomeDirPath changes it.
ChatListViewController::ChatListViewController() { takeTitleAndMonth(); }

ChatListViewController::~ChatListViewController() = default;

// The downcast is unchecked, which holds because the shared pointer refers to this very object.
// Callbacks store the result as a weak pointer.
std::shared_ptr<ChatListViewController> ChatListViewController::chatListSelf() {
    return std::static_pointer_cast<ChatListViewController>(sharedController());
}

// The room path must bring its own leading slash, since none is added after "/CHATROOM". For
// example, "/Sales/Team" in May 2024 gives "/CHATROOM/Sales/Team/.CHAT./2024/05".
std::string ChatListViewController::currentMonthPath(const std::string& roomFullPath) {
    return ns::format("/CHATROOM%@/.CHAT./%@", roomFullPath, Path::partialCurrentMouthPathFromDate());
}

// Without a data manager or a current room the room counts as empty: the title is then taken from
// an empty path and the folder has no room part.
void ChatListViewController::takeTitleAndMonth() {
    auto manager = commonAppDelegate::calDataManger();
    const std::string room = manager ? manager->currentChatRoomFullPath().value_or("") : std::string();
    setTitle(ns::lastPathComponent(room));
    homeDirPath_ = currentMonthPath(room);
}

void ChatListViewController::resetViewController() {
    {
        // The current row is dropped together with the rows, so no action can run on a message of
        // the room just left. The table is not reloaded here; that comes with the caller's next
        // sync.
        std::lock_guard lock(rowsLock_);
        dataArray_.clear();
        currentFile_.reset();
    }
    takeTitleAndMonth();
}

// Hands out a copy made under the lock, so the caller can walk it while another thread replaces
// the rows. The records themselves are still shared with the list.
ChatListViewController::Rows ChatListViewController::dataArray() const {
    std::lock_guard lock(rowsLock_);
    return dataArray_;
}

void ChatListViewController::setDataArray(Rows rows) {
    std::lock_guard lock(rowsLock_);
    dataArray_ = std::move(rows);
    // The current row belonged to the old listing. Clearing it makes a pending read, copy, delete
    // or attachment action return early instead of working on a record that may no longer be
    // listed.
    currentFile_.reset();
}

void ChatListViewController::loadView() {
    VHViewController::loadView();
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentBinderViewStyle() : nullptr;
    // A missing style or a width of zero or less falls back to 703. The value is kept because row
    // heights and cells are later laid out with the same width as the table.
    tableWidth_ = style && style->binderViewWidth() > 0 ? static_cast<double>(style->binderViewWidth())
                                                        : kChatDefaultListWidth;
    chatTableView_ = std::make_shared<ui::TableView>(cg::Rect{0, 0, tableWidth_, kTableHeight}, ui::TableViewStyle::Plain);
    // Dark with the appearance, as the cells' texts are.
    chatTableView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    view()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    auto self = chatListSelf();
    chatTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    chatTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(chatTableView_);
}

void ChatListViewController::addTableFooter() {
    auto footer = std::make_shared<ui::View>(cg::Rect{0, 0, kChatFooterWidth, kChatFooterHeight});
    // Draws the two hairlines at y 0 and y 59, the first and last point of the 60-point footer.
    for (double y : {0.0, kChatFooterHeight - 1}) {
        auto line = std::make_shared<ui::View>(cg::Rect{0, y, kChatFooterWidth, 1});
        line->setBackgroundColor(ui::Color::gray());
        line->setAlpha(0.3);
        footer->addSubview(line);
    }
    // Spans x 15 to 703 and y 1 to 60, so it lies over the lower hairline at y 59. The clear
    // background is what keeps that line visible.
    auto button = std::make_shared<ui::Button>(cg::Rect{15, 1, 688, 59});
    button->setBackgroundColor(ui::Color::clear());
    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    button->setTitle(chatListText("former_chat_list"), ui::ControlStates::Normal);
    button->titleLabel()->setFont(ui::Font::systemFont(14));
    button->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    // The screen owns the table, the table its footer and the footer this button, so a strong
    // capture here would form a cycle and the screen would never be released.
    std::weak_ptr<ChatListViewController> weak = chatListSelf();
    button->addTarget(
        this,
        [weak](ui::Control&, ui::Event*) {
            if (auto self = weak.lock()) self->getFormerChat();
        },
        ui::ControlEvent::TouchUpInside, "getFormerChat");
    footer->addSubview(button);
    // Called only for its effect: asking for the view makes it load, and loadView creates the
    // table that the next line uses.
    if (!chatTableView_) view();
    chatTableView_->setTableFooterView(footer);
}

void ChatListViewController::syncTable() {
    // The overlay's Cancel ends the read; the messages shown then stay as they were.
    Rows rows;
    // The listing goes into a local first, so a cancelled read returns before the shared rows or
    // the current row are touched.
    if (!OverlayWait::readHere([&] { rows = listChatRoomLogsWithActivity(homeDirPath_); })) return;
    setDataArray(std::move(rows));
    // The rows must be in place before this call, because the reload asks for the count and cells
    // anew. Before the view is loaded there is no table, and the rows simply wait for it.
    if (chatTableView_) chatTableView_->reloadData();
}

void ChatListViewController::syncTable2() {
    // With no overlay there is no cancelled outcome here: whatever the listing returns replaces
    // the rows, an empty result included.
    Rows rows = listChatRoomLogs(homeDirPath_, false);
    setDataArray(std::move(rows));
    if (chatTableView_) chatTableView_->reloadData();
}

void ChatListViewController::viewWillAppear(bool animated) {
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
    VHViewController::viewWillAppear(animated);
}

void ChatListViewController::viewWillDisappear(bool animated) {
    VHViewController::viewWillDisappear(animated);
    // Ends the notification registrations made with this object as observer, so one that is needed
    // again has to be made anew when the screen reappears.
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
}

// ---------------------------------------------------------------- the table

long ChatListViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

long ChatListViewController::numberOfRowsInSection(ui::TableView&, long) {
    std::lock_guard lock(rowsLock_);
    return static_cast<long>(dataArray_.size());
}

std::optional<double> ChatListViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) {
    std::shared_ptr<CalendarLogMemoInfo> row;
    {
        // The lock covers just the lookup and is released before the cell is measured. An index
        // past the end leaves the row null, and the height is then worked out for an empty text.
        std::lock_guard lock(rowsLock_);
        if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < dataArray_.size())
            row = dataArray_[static_cast<std::size_t>(indexPath.row)];
    }
    // The record's file name carries the message text shown in the row; the copy action relies on
    // this too.
    const std::string detail = row ? row->fileName().value_or("") : std::string();
    return VHChatListCell::folderListCellHeight(&tableView, tableWidth_, detail, row);
}

std::shared_ptr<ui::TableViewCell> ChatListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    std::shared_ptr<CalendarLogMemoInfo> row;
    {
        std::lock_guard lock(rowsLock_);
        if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < dataArray_.size())
            row = dataArray_[static_cast<std::size_t>(indexPath.row)];
    }
    // A row that has vanished since the count was taken still needs a cell, so a blank one is
    // returned, without button handlers.
    if (!row) return VHChatListCell::folderListCellFromTableView(tableView, tableWidth_, "", "", nullptr, {}, {}, 0);
    std::weak_ptr<ChatListViewController> weak = chatListSelf();
    return VHChatListCell::folderListCellFromTableView(
        tableView, tableWidth_, row->fileName().value_or(""), timeAndMemberText(row, chatListUserName(), ns::Date::now()),
        row,
        [weak](ui::Button& sender) {
            if (auto self = weak.lock()) self->optionOpenMenu(sender);
        },
        [weak](ui::Button& sender) {
            if (auto self = weak.lock()) self->optionAttach(sender);
        },
        indexPath.row);
}

std::string ChatListViewController::timeAndMemberText(const std::shared_ptr<CalendarLogMemoInfo>& row,
                                                      const std::string& userName, ns::Date now) {
    auto file = row ? row->fileInfo() : nullptr;
    if (!file) return "";
    // An empty user name never matches, so with nobody signed in even a message without an author
    // shows its author name field rather than the "my message" text.
    const std::string author = !userName.empty() && file->author().value_or("") == userName
                                   ? chatListText("chat_my_message")
                                   : file->authorname().value_or("");
    // A missing or unreadable creation date becomes a fixed old date, so the row gets the long
    // past form instead of failing.
    const ns::Date created = dateFromRFC1123(file->creationdate()).value_or(ns::Date(0));
    const ns::Calendar calendar = ns::Calendar::gregorian();
    const auto units = ns::CalendarUnit::Year | ns::CalendarUnit::Month | ns::CalendarUnit::Day |
                       ns::CalendarUnit::Hour | ns::CalendarUnit::Minute;
    const ns::DateComponents at = calendar.components(units, created);
    const ns::DateComponents today = calendar.components(units, now);
    const std::int64_t hour = at.hour.value_or(0);
    const std::int64_t minute = at.minute.value_or(0);
    std::string time;
    // All three parts have to match: 3 May seen on 3 June shares the day but takes the full date
    // form. A message from 14:05 today passes just 14 and 5 to the short form.
    if (at.year == today.year && at.month == today.month && at.day == today.day) {
        time = ns::format(chatListText("chat_time_today"), hour, minute);
    } else {
        time = ns::format(chatListText("chat_time_past"), at.year.value_or(0), at.month.value_or(0), at.day.value_or(0),
                          hour, minute);
    }
    return time + ns::format("  %@", author);
}

// ---------------------------------------------------------------- row actions

std::shared_ptr<CalendarLogMemoInfo> ChatListViewController::takeRowOfTag(std::int64_t tag) {
    // Undoes the offset given to the buttons: with a base of 2000, tag 2003 is row 3. A tag below
    // the base or past the last row returns null and leaves the current row unchanged.
    const std::int64_t index = tag - VHChatListCell::kTagBase;
    std::lock_guard lock(rowsLock_);
    if (index < 0 || static_cast<std::size_t>(index) >= dataArray_.size()) return nullptr;
    currentFile_ = dataArray_[static_cast<std::size_t>(index)];
    return currentFile_;
}

void ChatListViewController::storeAuthorName(const std::shared_ptr<CalendarLogMemoInfo>& row) const {
    auto file = row ? row->fileInfo() : nullptr;
    if (!file) return;
    // An absent name is stored as an empty string, which overwrites the author left by the message
    // opened before.
    ns::UserDefaults::standardUserDefaults()->setString(file->authorname().value_or(""),
                                                        ChatEditViewController::kChatAuthorNameKey);
}

void ChatListViewController::optionOpenMenu(ui::Button& sender) {
    auto row = takeRowOfTag(sender.tag());
    if (!row) return;
    const std::string detail = row->fileName().value_or("");
    const auto readMore =
        VHChatListCell::isShowReadMore(detail, CommonAppConfig::getScreenWidth(), ui::Font::systemFont(14));
    std::weak_ptr<ChatListViewController> weak = chatListSelf();
    // Wraps a member function as a sheet block that looks the screen up again when tapped. The
    // block carries no row, so the action reads currentFile_ at that moment.
    const auto run = [weak](void (ChatListViewController::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock()) ((*self).*action)();
        };
    };
    // Titles and blocks are matched by position, so each optional entry has to be added to both
    // lists or to neither.
    std::vector<std::string> titles;
    std::vector<SheetView::Block> blocks;
    if (readMore->isShowReadMore()) {
        titles.push_back(chatListText("read_more_text"));
        blocks.push_back(run(&ChatListViewController::doReadMoreAction));
    }
    titles.push_back(chatListText("menu_file_copy"));
    blocks.push_back(run(&ChatListViewController::doContentCopyAction));
    auto file = row->fileInfo();
    const std::string user = chatListUserName();
    // Deleting is offered only when the record's owner equals a non-empty user name; note that the
    // "my message" label compares the author instead.
    if (file && !user.empty() && file->owner().value_or("") == user) {
        titles.push_back(chatListText("menu_file_delete"));
        blocks.push_back(run(&ChatListViewController::doContentDeleteConfirm));
    }
    SheetView::sheetWithTitle(std::nullopt, std::nullopt, titles, blocks, chatListText("button_cancel_japanese"),
                              [weak] {
                                  // Index -1 makes actionSheetTag return at once, so cancelling
                                  // has no effect.
                                  if (auto self = weak.lock()) self->actionSheetTag(kSheetTag, -1);
                              });
}

void ChatListViewController::doReadMoreAction() {
    auto row = currentFile_;
    auto file = row ? row->fileInfo() : nullptr;
    if (!file) return;
    // Must come before openFile, since the viewer takes the author from the user defaults.
    storeAuthorName(row);
    file->setFileExt(kChatTextKind);
    auto option = std::make_shared<StorageServiceLogic::OpenFileOptions>();
    option->set("x-qvr-api-version", "2.1");
    StorageServiceLogic::openFile(file, option, true, navigationController());
}

void ChatListViewController::doContentCopyAction() {
    auto row = currentFile_;
    if (!row) return;
    const std::string text = row->fileName().value_or("");
    // Lengths are in UTF-16 units, so an emoji outside the basic plane counts as two. A text of
    // exactly 255 units is copied from the row; from 256 on the message file is downloaded,
    // because the row may hold only part of the text.
    if (ns::utf16Length(text) <= kCopyFromRowLimit) {
        ui::Pasteboard::general().setString(text);
        return;
    }
    auto file = row->fileInfo();
    if (!file) return;
    storeAuthorName(row);
    file->setFileExt(kChatTextKind);
    // The callback captures nothing of the screen, so the copy can complete even if the list has
    // gone by then.
    StorageServiceLogic::downloadFileToMemory(file, [](std::shared_ptr<const ns::Data> data) {
        const std::optional<std::string> body = data ? stringFromTextData(*data) : std::nullopt;
        // The limit applies to the whole decoded file, its markup included, and not to the message
        // text alone. Exactly 100000 units still pass; one more brings the alert and leaves the
        // pasteboard as it was.
        if (body && ns::utf16Length(*body) > kMessageTextLimit) {
            AlertView::alertWithTitle(chatListText("alert"), chatListText("message_max_text_count"));
            return;
        }
        if (!body || body->empty()) return;
        // The first parsed item is what gets copied. A body that cannot be decoded or parsed, or
        // is empty, ends quietly with the pasteboard unchanged.
        const auto items = ChatEditViewController::parseeChatTextXMLString(*body);
        if (!items || items->empty()) return;
        ui::Pasteboard::general().setString((*items)[0]);
    });
}

void ChatListViewController::doContentDeleteConfirm() {
    std::weak_ptr<ChatListViewController> weak = chatListSelf();
    AlertView::alertWithTitle(
        chatListText("chatmessage_delete"), std::nullopt, "OK",
        [weak] {
            if (auto self = weak.lock()) self->doContentDeleteAction();
        },
        chatListText("alert_cancel"), {});
}

void ChatListViewController::doContentDeleteAction() {
    auto row = currentFile_;
    auto file = row ? row->fileInfo() : nullptr;
    if (!file) return;
    const std::string clear = Path::pathFromUk(file->uk()).value_or("");
    const std::string path = Path::urlPathFromPath(clear).value_or(clear);
    const auto options = chatApiOptions();
    // Starts at a value other than the success code 1, so a deletion that never ran cannot read as
    // done. Any other result from a finished call leaves the list as it is.
    std::int64_t result = 0;
    std::weak_ptr<ChatListViewController> weakList = chatListSelf();
    const bool done = OverlayWrite::here([&] { result = StorageServiceLogic::deleteFile(path, &options); },
                                         {.relist = [weakList] {
                                             // Held weakly because the relisting may be asked for
                                             // after the user has left the list.
                                             if (auto self = weakList.lock()) self->refreshViewAfterContentDeleteAction();
                                         }});
    // Stopped by the overlay's Cancel (said), the messages are read again all the same.
    if (!done || result == kChatListOk) refreshViewAfterContentDeleteAction();
}

void ChatListViewController::optionAttach(ui::Button& sender) {
    auto row = takeRowOfTag(sender.tag());
    if (!row) return;
    const std::string name = ns::lastPathComponent(row->selectFilePath().value_or(""));
    if (isShowingAlertController_) return;
    // Blocks a second attachment sheet from the tap until the first one is on screen. Each path
    // from here must clear it again, or the attachment buttons stop responding.
    isShowingAlertController_ = true;
    auto sheet = ui::AlertController::alertControllerWithTitle("", "", ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<ChatListViewController> weak = chatListSelf();
    sheet->addAction(ui::AlertAction::actionWithTitle(name, ui::AlertActionStyle::Default, std::function<void()>([weak] {
        // Opening waits for a later turn of the main queue, so the sheet's own handler has
        // returned before another screen is brought up.
        ns::dispatch::mainAsync([weak] {
            if (auto self = weak.lock()) self->actionSheetTag(kSheetTag, 0);
        });
    })));
    sheet->addAction(ui::AlertAction::actionWithTitle(chatListText("button_cancel_japanese"),
                                                      ui::AlertActionStyle::Destructive, std::function<void()>([weak] {
                                                          if (auto self = weak.lock()) self->actionSheetTag(kSheetTag, -1);
                                                      })));
    if (ns::RunLoop::isMainThread()) {
        showiPadSheetControllerMainThread(sheet);
    } else {
        VHCommon::runInMainThread([weak, sheet] {
            if (auto self = weak.lock()) self->showiPadSheetControllerMainThread(sheet);
        });
    }
}

void ChatListViewController::showiPadSheetControllerMainThread(const std::shared_ptr<ui::AlertController>& controller) {
    auto top = VHCommonUI::getAppCurrentTopViewController();
    if (!top || !controller) {
        // With nothing to present on, the completion below never runs, so the flag has to be
        // cleared here.
        isShowingAlertController_ = false;
        return;
    }
    auto view = top->view();
    // A sheet shown as a popover needs an anchor. The 2-point square is centred in the top screen:
    // bounds of 1024 by 768 put it at (511, 383). Where there is no popover controller, this step
    // is skipped.
    if (auto popover = controller->popoverPresentationController()) {
        const cg::Rect bounds = view->bounds();
        popover->setSourceView(view);
        popover->setSourceRect({(bounds.width() - 2) / 2, (bounds.height() - 2) / 2, 2, 2});
        popover->setPermittedArrowDirections(0);
    }
    std::weak_ptr<ChatListViewController> weak = chatListSelf();
    top->presentViewController(controller, true, [weak] {
        if (auto self = weak.lock()) self->isShowingAlertController_ = false;
    });
}

void ChatListViewController::actionSheetTag(std::int64_t /*tag*/, std::int64_t buttonIndex) {
    // The row check matters as well as the index: a reload while the sheet was open has cleared
    // the current row, and the tap then opens nothing.
    if (buttonIndex != 0 || !currentFile_) return;
    chatattachment::openChatAttachment(currentFile_->selectFilePath().value_or(""));
}

void ChatListViewController::setFormerChatScreenFactory(ScreenFactory factory) {
    formerChatScreen().set(std::move(factory));
}

void ChatListViewController::getFormerChat() {
    // Counted before the push, so the number reflects requests and not screens actually shown.
    ++formerChatRequests_;
    formerChatScreen().pushFrom(*this);
}
