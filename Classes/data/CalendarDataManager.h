#pragma once
// CalendarDataManager: the one application-wide data manager. The application delegate makes it
// once at launch (create()) and keeps it for the whole process; everyone reaches it through
// commonAppDelegate::calDataManger(). It owns the storage client through which every server
// request runs (a VarnholtCloudService over the REST adaptor, built from the user defaults, the
// brand configuration and the settings record) and the per-user settings record ConfigInfo; both
// are also stored in the application delegate's fields, where the facade reads them. It holds the
// sign-in state (0 signed out, 1 signed in online, 2 signed in offline) and posts
// "LOGIN_STATUS_CHANGED" once per change, and it keeps the lists and selections several screens
// share. It is the storage client's delegate: commands that did not run synchronously report back
// to requestFinished.
//
// Threading: create() and initCloudService() run on the main thread during launch. The sign-in
// setters run on the main thread or on the re-sign-in loop's thread; the state is one atomic value,
// so two setters racing for the same state post one notification. requestFinished runs on the main
// thread. Plain values are atomics; texts, records and lists are guarded by the object's lock
// (getters answer copies).
//
// Ownership: held by std::shared_ptr (the storage client holds it weakly as its delegate).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/CalendarMonthInfo.h"
#include "CloudServiceSDK/CloudService/CloudServiceDelegate.h"

class BinderViewStyle;
class ConfigInfo;
class FinderViewStyle;
class OffLineStore;
class OfflineEngine;
class OfflineAccessLog;
class StorageServiceConfig;
class VarnholtCloudService;
class fileInformation;
class CalendarEventInfo;
class CalendarLogInfo;
class NetPrintInfo;
class PhoneBookItem;
class PhoneGroupItem;
class PhoneOutItem;
namespace ui {
class Image;
class ViewController;
}  // namespace ui

class CalendarDataManager : public CloudServiceDelegate,
                            public std::enable_shared_from_this<CalendarDataManager> {
public:
    static constexpr const char* kLoginStatusChanged = "LOGIN_STATUS_CHANGED";
    // Sign-in states.
    static constexpr std::int64_t kSignedOut = 0;
    static constexpr std::int64_t kSignedInOnline = 1;
    static constexpr std::int64_t kSignedInOffline = 2;
    // Transfer chunk of uploads and ranged downloads (1 MiB).
    static constexpr std::uint64_t kTransferChunkSize = 1048576;
    // userInfo of a thumbnail download in toDoArray.
    static constexpr std::int64_t kThumbnailDownloadUserInfo = 4;

    // init: loads the settings record (stored in the application delegate), forgets the chosen
    // upload folders of the functions the policy switched off (saving the record only then), and
    // builds the storage client (initCloudService). Needs the brand configuration installed.
    static std::shared_ptr<CalendarDataManager> create();
    ~CalendarDataManager() override;
    CalendarDataManager(const CalendarDataManager&) = delete;
    CalendarDataManager& operator=(const CalendarDataManager&) = delete;

    // The storage configuration the current settings give (see initCloudService).
    static std::shared_ptr<StorageServiceConfig> makeStorageServiceConfig(const ConfigInfo* record);
    // Builds the storage client from the current settings, stores it in the application delegate,
    // registers it for reachability changes (of the server's host) with this manager as its
    // delegate, and installs the application's services behind the storage client's hooks.
    void initCloudService();

    // Sign-in transition: nothing when the state does not change; otherwise the new state, one
    // "LOGIN_STATUS_CHANGED" (object: this manager), and for a sign-in (1 or 2) the first of the
    // session marks the engine started and registers the push token when notifications are on;
    // the record's lastSessionSignOut is rewritten and saved.
    void setLoginStatus(std::int64_t status, bool isForceLogin);
    // The same transition without starting anything.
    void setLoginStatusForLogOut(std::int64_t status);
    // lastSessionSignOut := not signed in online and the sign-in screen is shown; saves the record.
    void updateLastSessionSignOut();

    void requestFinished(const Command& command) override;

    // The main window's operations of the same names, reached through the application delegate
    // (nothing without one): the memo interface generation or the chat policy changed. Any thread.
    void changeMemoViewController();
    void logicChatViewController();

    // The documents folder joined with the name.
    static std::string getDocumentName(const std::string& name);
    // The offline store's path of a server path, its parent folder created; none when it cannot be.
    static std::optional<std::string> getDocumentNameForOffLine(const std::optional<std::string>& serverPath);
    // The resources folder, "/", the name.
    static std::string getResourceName(const std::string& name);

    // --- owned services ---
    std::shared_ptr<VarnholtCloudService> cloudSrv() const;
    std::shared_ptr<ConfigInfo> configDefine() const;
    // What the offline engine keeps of the offline copies (never null; made with the manager).
    std::shared_ptr<OffLineStore> offLineStore() const { return offLineStore_; }
    // The offline engine: made with the storage client at launch and at a sign-in that finds
    // none (when the offline library installed its factory); dropped at sign-out.
    std::shared_ptr<OfflineEngine> offlineThread() const;
    void setOfflineThread(std::shared_ptr<OfflineEngine> engine);
    // Makes the engine when there is none (and a factory is installed); answers it.
    std::shared_ptr<OfflineEngine> makeOfflineThreadIfMissing();
    // The offline access log, made at launch (null without the offline library).
    std::shared_ptr<OfflineAccessLog> offlineLog() const;

    // --- sign-in state ---
    std::int64_t loginStatus() const { return loginStatus_.load(); }
    bool offfLineBatchThreadStarted() const { return offfLineBatchThreadStarted_.load(); }

    // --- shared lists ---
    using FileList = std::vector<std::shared_ptr<fileInformation>>;
    FileList fileArray() const;
    void setFileArray(FileList list);
    FileList shareFolderArray() const;
    void setShareFolderArray(FileList list);
    FileList picArray() const;
    void setPicArray(FileList list);
    // Commands running asynchronously whose completion a screen waits for.
    std::vector<Command> toDoArray() const;
    void addToDo(Command command);

    // --- other state ---
    bool netprintArrayNeedRefresh() const { return netprintArrayNeedRefresh_.load(); }
    void setNetprintArrayNeedRefresh(bool v) { netprintArrayNeedRefresh_.store(v); }
    bool noNeedRefresh() const { return noNeedRefresh_.load(); }
    void setNoNeedRefresh(bool v) { noNeedRefresh_.store(v); }
    std::shared_ptr<fileInformation> copyingSourceFileInfo() const;
    void setCopyingSourceFileInfo(std::shared_ptr<fileInformation> v);
    std::int64_t copySourceFindViewIndex() const { return copySourceFindViewIndex_.load(); }
    void setCopySourceFindViewIndex(std::int64_t v) { copySourceFindViewIndex_.store(v); }
    // 0 name ascending, 1 name descending, any other value newest first.
    std::int64_t binderSortType() const { return binderSortType_.load(); }
    void setBinderSortType(std::int64_t v) { binderSortType_.store(v); }
    std::int64_t chatSortType() const { return chatSortType_.load(); }
    void setChatSortType(std::int64_t v) { chatSortType_.store(v); }
    // 400, or 200 once the server announced the new memo interface.
    std::int64_t useNewMemoUIFlag() const { return useNewMemoUIFlag_.load(); }
    void setUseNewMemoUIFlag(std::int64_t v) { useNewMemoUIFlag_.store(v); }
    bool isChat() const { return isChat_.load(); }
    void setIsChat(bool v) { isChat_.store(v); }
    bool isTvout() const { return isTvout_.load(); }
    void setIsTvout(bool v) { isTvout_.store(v); }
    double zoomValue() const { return zoomValue_.load(); }
    void setZoomValue(double v) { zoomValue_.store(v); }
    std::optional<std::string> currentBinderName() const;
    void setCurrentBinderName(std::optional<std::string> v);
    std::optional<std::string> currentChatRoomFullPath() const;
    void setCurrentChatRoomFullPath(std::optional<std::string> v);
    // Server time of the last chat-content request.
    std::optional<std::string> chatContentLastRequestTime() const;
    void setChatContentLastRequestTime(std::optional<std::string> v);
    std::optional<std::string> currentBranchDepartName() const;
    void setCurrentBranchDepartName(std::optional<std::string> v);
    std::optional<std::string> currentBinderIDIndex() const;
    void setCurrentBinderIDIndex(std::optional<std::string> v);
    // Layout metrics of the file browser and width of the binder and chat lists for the present
    // column layout of the main window; null until the application delegate stores them at launch.
    std::shared_ptr<const FinderViewStyle> currentFinderViewStyle() const;
    void setCurrentFinderViewStyle(std::shared_ptr<const FinderViewStyle> v);
    std::shared_ptr<const BinderViewStyle> currentBinderViewStyle() const;
    void setCurrentBinderViewStyle(std::shared_ptr<const BinderViewStyle> v);
    // Selected rows of the phone-book and calendar screens (0 at start; the screens give -1 its
    // meaning of "a new one" or "none").
    std::int64_t currentGroupIndex() const { return currentGroupIndex_.load(); }
    void setCurrentGroupIndex(std::int64_t v) { currentGroupIndex_.store(v); }
    std::int64_t currentEventIndex() const { return currentEventIndex_.load(); }
    void setCurrentEventIndex(std::int64_t v) { currentEventIndex_.store(v); }
    std::int64_t currentLogIndex() const { return currentLogIndex_.load(); }
    void setCurrentLogIndex(std::int64_t v) { currentLogIndex_.store(v); }
    std::int64_t currentPhoneBookIndex() const { return currentPhoneBookIndex_.load(); }
    void setCurrentPhoneBookIndex(std::int64_t v) { currentPhoneBookIndex_.store(v); }
    std::int64_t currentEditGroupIndex() const { return currentEditGroupIndex_.load(); }
    void setCurrentEditGroupIndex(std::int64_t v) { currentEditGroupIndex_.store(v); }
    std::int64_t currentSegmentSelectIndex() const { return currentSegmentSelectIndex_.load(); }
    void setCurrentSegmentSelectIndex(std::int64_t v) { currentSegmentSelectIndex_.store(v); }
    std::int64_t currentEditGroupSection() const { return currentEditGroupSection_.load(); }
    void setCurrentEditGroupSection(std::int64_t v) { currentEditGroupSection_.store(v); }
    // Plain values the calendar and picture screens keep here.
    bool mondayFirst() const { return mondayFirst_.load(); }
    void setMondayFirst(bool v) { mondayFirst_.store(v); }
    double lat() const { return lat_.load(); }
    void setLat(double v) { lat_.store(v); }
    double lon() const { return lon_.load(); }
    void setLon(double v) { lon_.store(v); }
    std::shared_ptr<const ui::Image> currentImage() const;
    void setCurrentImage(std::shared_ptr<const ui::Image> v);
    // Screens that register themselves: the account information screen (held), the file browser
    // and the upload-queue tab (not held).
    std::shared_ptr<ui::ViewController> informationViewController() const;
    void setInformationViewController(std::shared_ptr<ui::ViewController> v);
    void setFinderView(const std::shared_ptr<ui::ViewController>& v);
    std::shared_ptr<ui::ViewController> sendingView() const;
    void setSendingView(const std::shared_ptr<ui::ViewController>& v);
    // The file browser: the first screen of the main window's right tab bar that is the shared
    // files' screen itself (asked of the frame); not the one registered with setFinderView.
    std::shared_ptr<ui::ViewController> finderView() const;

    // --- calendar, day lists, phone book and net print (CalendarDataManager+Calendar.cpp,
    // CalendarDataManager+DayLists.cpp, CalendarDataManager+Phone.cpp) ---
    // The calendar state: today, the shown month with its neighbours, the selected date, the
    // grid cells of the selected day and of today, and the morning / afternoon marks of the three
    // months (index: day of month - 1). create() fills today and selects the current month.
    // Called on the main thread; the values are kept under the object's lock.
    using MarkTable = std::array<bool, 31>;
    using DayButtons = std::map<std::string, std::shared_ptr<CalendarDayButton>>;
    TodayInfo todayInfo() const;
    MonthInfo curMonthInfo() const;
    MonthInfo lastMonthInfo() const;
    MonthInfo nextMonthInfo() const;
    std::int64_t currentYear() const;
    std::int64_t currentMonth() const;
    std::int64_t currentDay() const;
    std::int64_t selectedIndex() const;
    void setSelectedIndex(std::int64_t v);
    std::int64_t currentDayBtnIndex() const;
    // Marks of the shown month, the month before and the month after.
    MarkTable isHaveMorningEvent() const;
    MarkTable isHaveAfternoonEvent() const;
    MarkTable isHavePrevMorningEvent() const;
    MarkTable isHavePrevAfternoonEvent() const;
    MarkTable isHaveNextMorningEvent() const;
    MarkTable isHaveNextAfternoonEvent() const;
    void setMonthMarks(const MarkTable& morning, const MarkTable& afternoon, const MarkTable& prevMorning,
                       const MarkTable& prevAfternoon, const MarkTable& nextMorning,
                       const MarkTable& nextAfternoon);

    // Days of a month (Julian up to 4 October 1582, Gregorian from the 15th; the 5th to 14th do not
    // exist, see CalendarDays.h) and the weekday of its first day (0 = Sunday). Year 1 and later.
    static bool isLeapYear(std::int64_t year);
    static std::int64_t daysInMonth(std::int64_t year, std::int64_t month);
    static std::int64_t calendarDayOfWeek(std::int64_t year, std::int64_t month);
    // Today from the local time of the platform clock.
    void refreshTodayInfo();
    // The record of a month; month 0 is December of the year before, 13 January of the next.
    static void updateMonthInfoWithYearMonth(MonthInfo& info, std::int64_t year, std::int64_t month);
    // Selects a month: today when it is today's month, else its first day.
    void goYearMonth(std::int64_t year, std::int64_t month);
    // One month back / forward, selecting the given day (not limited to the month's length).
    void goLastMonth(std::int64_t day);
    void goNextMonth(std::int64_t day);
    void getOnlineScheduleBegin() {}
    // The button under the key "<index>"; null when there is none.
    static std::shared_ptr<CalendarDayButton> getCalendarDayButton(const DayButtons& buttons,
                                                                   std::int64_t index);
    // Fills the 42 cells (rows start on Monday) and redraws each.
    void redrawCalendar(const DayButtons& buttons);
    static void valuesCopy(const MarkTable& source, MarkTable& target) { target = source; }

    // Server times (RFC 1123, recognised by "GMT" in any case) in local time; other texts are
    // answered unchanged.
    static std::string gmtToShowTime(const std::string& text);   // "yyyy-mm-dd hh:mm"
    static std::string gmtToHHMMSS(const std::string& text);     // "timestamp_calendar_log"
    static std::string gmtToShortTime(const std::string& text);  // "hh:mm"
    static std::string gmtToLongTime(const std::string& text);   // "custom_year_month_day2"

    // Day lists. Result 17: the calendar is switched off by the policy (nothing fetched).
    using EventList = std::vector<std::shared_ptr<CalendarEventInfo>>;
    using LogList = std::vector<std::shared_ptr<CalendarLogInfo>>;
    EventList eventListArray() const;
    LogList logListArray() const;
    // The selected day's events by start time, read (readEventList) and taken (setEventList).
    std::int64_t refreshEventList();
    // The selected day's events into a list of the caller's own, by start time, with the day
    // read ("/yyyy/mm/dd"): the manager's list is left alone, so a worker can read while the
    // screen keeps the old list, and the main thread hands the new one to setEventList.
    std::int64_t readEventList(std::string& day, EventList& events) const;
    // A day's events as read: a success replaces the list; a failed or cancelled read keeps the
    // list when it is that day's (the person keeps what they had), else empties it (it was
    // another day's).
    void setEventList(const std::string& day, std::int64_t result, EventList events);
    // The listing of "/FOLDER" + path into fileArray, by display name, under the overlay, whose
    // Cancel ends the read and keeps the list shown (answering 4).
    std::int64_t refreshFileList(const std::string& path);
    // The marks of the shown month and its neighbours (a failed month shows no marks), under the
    // overlay, whose Cancel ends the reads (a month left unread shows none either).
    void refreshEventSummary();
    // The selected day's log, fetched on a global queue under the overlay, whose Cancel ends it
    // (nothing read is then taken); on the main queue the list is taken as setEventList takes
    // events and completion called. Answers 0 at once (17 when the calendar is off).
    std::int64_t refreshLogList(std::function<void()> completion);
    // Display name -> folder id of every shared folder, fetched now; empty on failure.
    std::map<std::string, std::string> getAllSharedFolderInfo();
    // The shared folders into shareFolderArray (NO: only while the list is empty); 1 or 9 replace
    // the list, other results keep it.
    std::int64_t refreshShareFolder(bool force);
    // A shared folder's display name; "custom_get_name_failed" when none has the id.
    std::string getShareFolderName(const std::string& folderId) const;
    // Comparators (negative, 0, positive).
    static int eventStartTimeCompare(const CalendarEventInfo& a, const CalendarEventInfo& b);
    static int eventAccessTimeCompare(const CalendarLogInfo& a, const CalendarLogInfo& b);
    static int fileDisplayNameCompare(const fileInformation& a, const fileInformation& b);

    // Phone book.
    using PhoneBookList = std::vector<std::shared_ptr<PhoneBookItem>>;
    using PhoneGroupList = std::vector<std::shared_ptr<PhoneGroupItem>>;
    using PhoneOutList = std::vector<std::shared_ptr<PhoneOutItem>>;
    static constexpr const char* kPhoneOutArrayKey = "kPhoneOutArrayKey";
    static constexpr const char* kPhoneOutFileName = "phoneOut.list";
    static constexpr const char* kPhoneOutCategory = "phone";
    PhoneBookList phoneBookArray() const;
    PhoneGroupList phoneGroupAllArray() const;
    PhoneGroupList phoneGroupArray() const;
    PhoneOutList phoneOutArray() const;
    void setPhoneOutArray(PhoneOutList list);
    // Share targets of the group selection: everyone, the user alone, then one per shared folder.
    PhoneGroupList groupInfoArray() const;
    std::int64_t refreshPhoneBook();
    std::int64_t refreshPhoneGroup();
    // refreshPhoneBook and refreshPhoneGroup read under the overlay and take what a successful
    // read got; a failed one keeps the list the person had.
    // Their reads (request, order) into lists of the caller's own, with no overlay of their own
    // (the caller's stands): the manager's lists are left alone, so a worker can read while the
    // screens keep showing the old lists, and the main thread swaps the new ones in.
    static std::int64_t readPhoneBook(PhoneBookList& contacts);
    static std::int64_t readPhoneGroup(PhoneGroupList& groups);
    void setPhoneBookArray(PhoneBookList contacts);
    void setPhoneGroupAllArray(PhoneGroupList groups);
    // Puts `fresh` in the place of `old` (the same object) in phoneBookArray; false when `old`
    // is no longer there (nothing changes then).
    bool replacePhoneBookItem(const std::shared_ptr<PhoneBookItem>& old, std::shared_ptr<PhoneBookItem> fresh);
    // Empties phoneBookArray (the sign-out's clean-up).
    void removeAllPhoneBooks();
    // The groups of one share range (range 1: of the folder target), then the new-group row.
    void reRangePhoneGroupListByPhoneitem(std::int64_t range, const std::string& target);
    void loadPhoneOutArrayOnLine();
    // Appends the archived call history (nothing when there is no archive).
    void loadPhoneOutArrayFromDisk();
    // Writes the call history to the archive (atomically); false when it could not be written.
    bool savePhoneOutArrayToDisk();
    static std::string phoneOutArchivePath();
    // Rows by key ("-1": the standard group); 0 when none matches.
    std::int64_t getPhoneGroupRowByIndex(const std::string& key) const;
    static std::int64_t getPhoneGroupRowByIndex(const std::string& key, const PhoneGroupList& groups);
    static std::int64_t getPhoneGroupRowByTargetItem(const PhoneGroupItem& group,
                                                     const PhoneGroupList& groups);
    std::shared_ptr<PhoneGroupItem> getPhoneGroupByIndex(const std::string& key) const;
    std::shared_ptr<PhoneGroupItem> getPhoneAllGroupByIndex(const std::string& key) const;
    void updateGroupInfo();
    // The index tab of a name: kana rows (100 x row + position, 1100 otherwise) and Latin letters
    // (a-z 100..2600, A-Z 101..2601, 2700 otherwise).
    static std::int64_t getKanaIndexFromString(const std::string& name);
    static std::int64_t getKanaIndexFromStringForEnglish(const std::string& name);
    static std::string formatFileSize(std::int64_t bytes);
    static int phoneGroupNameCompare(const PhoneGroupItem& a, const PhoneGroupItem& b);
    static int phoneBookKanaCompare(const PhoneBookItem& a, const PhoneBookItem& b);
    static int phoneOutTimeCompare(const PhoneOutItem& a, const PhoneOutItem& b);
    // Pictures (CalendarDataManager+Images.cpp): the picture centred on a canvas of the frame's
    // proportions (white, grey in the dark appearance) and stretched to the frame (turned for a
    // landscape picture); the picture redrawn upright at its bitmap's pixel size, by its own
    // orientation or by one given (0-7; any other gives null and the error text "Invalid image
    // orientation").
    static std::shared_ptr<const ui::Image> fitToSize(const std::shared_ptr<const ui::Image>& image,
                                                      double width, double height);
    static std::shared_ptr<const ui::Image> scaleAndRotateImage(
        const std::shared_ptr<const ui::Image>& image);
    static std::shared_ptr<const ui::Image> scaleAndRotateImageWithOrient(
        const std::shared_ptr<const ui::Image>& image, std::int64_t orient, std::string* error = nullptr);

    // Net-print registrations: emptied and fetched again.
    std::vector<std::shared_ptr<NetPrintInfo>> netPrintArray() const;
    std::int64_t updateNetPrintInfo();

private:
    CalendarDataManager();
    const std::shared_ptr<OffLineStore> offLineStore_;
    mutable std::mutex offlineLock_;
    std::shared_ptr<OfflineEngine> offlineThread_;      // guarded by offlineLock_
    std::shared_ptr<OfflineAccessLog> offlineLog_;      // guarded by offlineLock_
    void init();
    // Steps 1 to 3 of a transition; false when the state did not change.
    bool changeState(std::int64_t status);

    std::atomic<std::int64_t> loginStatus_{kSignedOut};
    std::atomic<bool> offfLineBatchThreadStarted_{false};
    std::atomic<bool> netprintArrayNeedRefresh_{true};
    std::atomic<bool> noNeedRefresh_{false};
    std::atomic<std::int64_t> copySourceFindViewIndex_{0};
    std::atomic<std::int64_t> binderSortType_{7};
    std::atomic<std::int64_t> chatSortType_{7};
    std::atomic<std::int64_t> useNewMemoUIFlag_{400};
    std::atomic<bool> isChat_{false};
    std::atomic<bool> isTvout_{false};
    std::atomic<double> zoomValue_{1.0};
    std::atomic<std::int64_t> currentGroupIndex_{0};
    std::atomic<std::int64_t> currentEventIndex_{0};
    std::atomic<std::int64_t> currentLogIndex_{0};
    std::atomic<std::int64_t> currentPhoneBookIndex_{0};
    std::atomic<std::int64_t> currentEditGroupIndex_{0};
    std::atomic<std::int64_t> currentSegmentSelectIndex_{0};
    std::atomic<std::int64_t> currentEditGroupSection_{0};
    std::atomic<bool> mondayFirst_{false};
    std::atomic<double> lat_{0};
    std::atomic<double> lon_{0};

    mutable std::mutex lock_;
    std::shared_ptr<VarnholtCloudService> cloudSrv_;
    std::shared_ptr<ConfigInfo> configDefine_;
    FileList fileArray_;
    FileList shareFolderArray_;
    FileList picArray_;
    std::vector<Command> toDoArray_;
    std::shared_ptr<fileInformation> copyingSourceFileInfo_;
    std::optional<std::string> currentBinderName_;
    std::optional<std::string> currentChatRoomFullPath_;
    std::optional<std::string> chatContentLastRequestTime_;
    std::optional<std::string> currentBranchDepartName_;
    std::optional<std::string> currentBinderIDIndex_;
    std::shared_ptr<const FinderViewStyle> currentFinderViewStyle_;
    std::shared_ptr<const BinderViewStyle> currentBinderViewStyle_;
    std::shared_ptr<const ui::Image> currentImage_;
    std::shared_ptr<ui::ViewController> informationViewController_;
    std::weak_ptr<ui::ViewController> finderView_;
    std::weak_ptr<ui::ViewController> sendingView_;

    // Calendar, day lists, phone book and net print.
    void initCalendarState();
    void selectMonth(std::int64_t year, std::int64_t month, std::int64_t day);
    TodayInfo todayInfo_;
    MonthInfo curMonthInfo_;
    MonthInfo lastMonthInfo_;
    MonthInfo nextMonthInfo_;
    std::int64_t currentYear_ = 0;
    std::int64_t currentMonth_ = 0;
    std::int64_t currentDay_ = 0;
    std::int64_t selectedIndex_ = -1;
    std::int64_t currentDayBtnIndex_ = -1;
    MarkTable isHaveMorningEvent_{};
    MarkTable isHaveAfternoonEvent_{};
    MarkTable isHavePrevMorningEvent_{};
    MarkTable isHavePrevAfternoonEvent_{};
    MarkTable isHaveNextMorningEvent_{};
    MarkTable isHaveNextAfternoonEvent_{};
    EventList eventListArray_;
    std::string eventListDay_;  // the day eventListArray_ is of ("/yyyy/mm/dd")
    LogList logListArray_;
    std::string logListDay_;
    PhoneBookList phoneBookArray_;
    PhoneGroupList phoneGroupAllArray_;
    PhoneGroupList phoneGroupArray_;
    PhoneOutList phoneOutArray_;
    PhoneGroupList groupInfoArray_;
    std::vector<std::shared_ptr<NetPrintInfo>> netPrintArray_;
};
