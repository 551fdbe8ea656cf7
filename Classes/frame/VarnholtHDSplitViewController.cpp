// Construction, tab taps, session hooks, the top-right menu and presentation of the main window.
#include "Classes/frame/VarnholtHDSplitViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/CalendarPage.h"
#include "Classes/frame/ConfigViewController.h"
#include "Classes/frame/FinderScreen.h"
#include "Classes/frame/InformationViewController.h"
#include "Classes/frame/PhoneBookScreen.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/ApplicationMain.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"

namespace {

// Holds the window only weakly: create() overwrites the pointer and current() locks it, so this
// static never keeps a closed window alive. A second create() takes the place of the first even
// while the first still exists.
std::weak_ptr<VarnholtHDSplitViewController>& currentController() {
    static std::weak_ptr<VarnholtHDSplitViewController> current;
    return current;
}

// Turns an unset configuration name into an empty title, so the left bar still gets one title for
// each of its screens.
std::string text(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

// Callers static_cast the screen to TabScreenViewController once this answers true, so a class
// added here must derive from it. A null screen answers false, because a dynamic cast of null
// stays null.
bool isLeftScreenWithHook(const std::shared_ptr<ui::ViewController>& screen) {
    return std::dynamic_pointer_cast<CalendarPage>(screen) ||
           std::dynamic_pointer_cast<PhoneBookScreen>(screen) ||
           std::dynamic_pointer_cast<ConfigViewController>(screen);
}

// The right-tab kinds are 0-7 (AppConfig::kRightTab*).
constexpr std::int64_t kRightTabKinds = 8;

// Answers -1 for a null screen or one that is not a TabScreenViewController. That lies outside the
// kinds 0-7, so comparing it with a kind constant fails without a separate null test.
std::int64_t rightTabKindOf(const std::shared_ptr<ui::ViewController>& screen) {
    auto tab = std::dynamic_pointer_cast<TabScreenViewController>(screen);
    return tab ? tab->rightTabKind() : -1;
}

bool isFolderKind(std::int64_t kind) {
    return kind == AppConfig::kRightTabPhotos || kind == AppConfig::kRightTabMemo ||
           kind == AppConfig::kRightTabRecorder || kind == AppConfig::kRightTabSharedFiles;
}

// The folder screen of a folder, album, recorder or memo tab (the menu's folder rows ask it).
std::shared_ptr<FinderScreen> folderScreen(const std::shared_ptr<ui::ViewController>& screen) {
    // Both tests count: the kind keeps out a FinderScreen that reports some other kind, and the
    // cast gives nullptr for an installed screen that reports a folder kind without being a
    // FinderScreen.
    return isFolderKind(rightTabKindOf(screen)) ? std::dynamic_pointer_cast<FinderScreen>(screen) : nullptr;
}

// Kinds a module may install a screen for: the folder tab has its own slot, the information tab
// is the frame's.
bool takesFactory(std::int64_t kind) {
    return kind >= 0 && kind < kRightTabKinds && kind != AppConfig::kRightTabSharedFiles &&
           kind != AppConfig::kRightTabInformation;
}

// What a right tab other than the folder and information tabs shows until its library installs
// the screen.
std::shared_ptr<TabScreenViewController> makePlaceholder(std::int64_t kind) {
    switch (kind) {
        case AppConfig::kRightTabPhotos: return std::make_shared<FinderScreen>(FinderScreen::TabKind::Album);
        case AppConfig::kRightTabMemo: return std::make_shared<FinderScreen>(FinderScreen::TabKind::Memo);
        case AppConfig::kRightTabRecorder: return std::make_shared<FinderScreen>(FinderScreen::TabKind::Recorder);
        default: return std::make_shared<TabScreenPlaceholder>(kind);
    }
}

// Gives an empty string for null or for a controller outside the VHViewController family, so
// presentViewController can compare the result with class names directly.
std::string classNameOf(const std::shared_ptr<ui::ViewController>& controller) {
    auto vh = std::dynamic_pointer_cast<VHViewController>(controller);
    return vh ? vh->className() : std::string();
}

}  // namespace

VarnholtHDSplitViewController::VarnholtHDSplitViewController() = default;

VarnholtHDSplitViewController::~VarnholtHDSplitViewController() {
    // An id of 0 means that no timer is running, the same convention as timerRunning().
    if (refreshTimer_) ns::RunLoop::main().cancelTimer(refreshTimer_);
}

std::shared_ptr<VarnholtHDSplitViewController> VarnholtHDSplitViewController::create(bool columnsAfterFirstFrame) {
    // Building is a separate step after make_shared because build() hands out shared pointers to
    // this object through sharedDelegate(), and inside the constructor no shared owner exists yet.
    auto controller = std::make_shared<VarnholtHDSplitViewController>();
    controller->build();
    // Registered before the columns are attached, so that code run while the tab screens load
    // already finds this window through current().
    currentController() = controller;
    if (columnsAfterFirstFrame) {
        // The callback holds the window weakly: if the window is dropped before the first frame,
        // nothing is attached and its life is not prolonged.
        ui::performAfterFirstFrame([weak = std::weak_ptr<VarnholtHDSplitViewController>(controller)] {
            if (auto self = weak.lock()) self->attachColumns();
        });
    } else {
        controller->attachColumns();
    }
    return controller;
}

std::shared_ptr<VarnholtHDSplitViewController> VarnholtHDSplitViewController::current() {
    return currentController().lock();
}

std::shared_ptr<VHTabBarViewDelegate> VarnholtHDSplitViewController::sharedDelegate() {
    // Uses the aliasing constructor of shared_ptr: the result shares ownership with the controller
    // but points at its VHTabBarViewDelegate base. The static_cast is needed because with several
    // base classes that part may sit at another address than the object itself.
    return std::shared_ptr<VHTabBarViewDelegate>(sharedController(),
                                                 static_cast<VHTabBarViewDelegate*>(this));
}

void VarnholtHDSplitViewController::build() {
    // May be null, so each use below tests it. Without a configuration the left titles are empty
    // and the right column gets no tabs.
    auto config = commonAppDelegate::config();
    const double barY = 20 - getStatusBarOffset();

    // Left column: calendar, phone book, settings.
    tabVCLeft_ = std::make_shared<VHTabBarController>();
    // The order here must match the titles given to the bar below, since a tapped bar index is
    // used directly as the screen index.
    tabVCLeft_->setViewControllers({CalendarPage::makePage(),
                                    PhoneBookScreen::make(),
                                    std::make_shared<ConfigViewController>()});
    leftTabBar_ = VHTabBarView::initWithFrame({0, barY, kLeftColumnWidth, VHTabBarView::kBarHeight});
    // The tag is the only thing that tells the two bars apart in canClickVHTabBarView and
    // clickVHTabBarView: 0 is the left one, 1 the right one.
    leftTabBar_->setTag(0);
    leftTabBar_->setDelegate(sharedDelegate());
    leftTabBar_->setButtonStringArray({config ? text(config->calendarFuncName()) : std::string(),
                                       config ? text(config->phoneBookFuncName()) : std::string(),
                                       config ? text(config->configFuncName()) : std::string()});
    leftTabBar_->setSelectedIndex(0);

    // Right column: every kind is made, the order picks and places them.
    tabVCRight_ = std::make_shared<VHTabBarController>();
    // Must come before the loop over the kinds, because makeRightTabScreen returns this member for
    // the folder kind. An empty factory and a factory that answers nullptr both end in the
    // placeholder.
    shareViewController_ = folderScreenFactory() ? folderScreenFactory()() : nullptr;
    if (!shareViewController_) shareViewController_ = std::make_shared<FinderScreen>(FinderScreen::TabKind::Folder);
    std::vector<std::shared_ptr<ui::ViewController>> kinds;
    // Pushed in ascending order, so the position in this vector equals the kind and kinds[kind]
    // finds its screen. Screens that the order does not name are released when build() ends,
    // except the folder screen, which the member keeps.
    for (std::int64_t kind = 0; kind < kRightTabKinds; ++kind) kinds.push_back(makeRightTabScreen(kind));
    std::vector<std::shared_ptr<ui::ViewController>> screens;
    rightTabIndexOfPosition_.clear();
    // Maps each position of the order to a tab index. For the order {3, 9, 0} the screens become
    // {kinds[3], kinds[0]} and rightTabIndexOfPosition_ becomes {0, -1, 1}. A skipped entry still
    // gets its -1, so that later positions keep lining up with the order.
    for (std::int64_t kind : config ? config->rightTabOrder() : std::vector<std::int64_t>{}) {
        // The unsigned cast lets one comparison reject both ends of the range: -1 turns into the
        // largest 64-bit value and fails just as 8 does.
        if (static_cast<std::uint64_t>(kind) >= kinds.size()) {
            rightTabIndexOfPosition_.push_back(-1);
            continue;
        }
        // The size is read before the push, so it is the index the screen is about to take;
        // swapping the two lines would make each index one too high.
        rightTabIndexOfPosition_.push_back(static_cast<std::int64_t>(screens.size()));
        screens.push_back(kinds[static_cast<std::size_t>(kind)]);
    }
    tabVCRight_->setViewControllers(screens);
    rightTabBar_ =
        VHTabBarView::initWithFrame({0, barY, VHTabBarView::kSmallWidth, VHTabBarView::kBarHeight});
    rightTabBar_->setTag(1);
    rightTabBar_->setDelegate(sharedDelegate());
    // The titles of the same kinds in the same order.
    rightTabBar_->setButtonStringArray(StorageServiceLogic::getRightTabOrderArray());
    rightTabBar_->setSelectedIndex(0);

    // Until its real screen exists, a placeholder shows the title of its tab.
    for (std::size_t i = 0; i < tabVCLeft_->viewControllers().size(); ++i) {
        auto* placeholder = dynamic_cast<TabScreenPlaceholder*>(tabVCLeft_->viewControllers()[i].get());
        if (placeholder) placeholder->showTabTitle(leftTabBar_->tabTitle(static_cast<std::int64_t>(i)));
    }
    // The title is looked up by position in the order, the screen by its mapped tab index. With
    // the order {3, 9, 0}, position 1 is passed over and position 2 gives its title to screens[1].
    for (std::size_t position = 0; position < rightTabIndexOfPosition_.size(); ++position) {
        const std::int64_t index = rightTabIndexOfPosition_[position];
        if (index < 0 || static_cast<std::size_t>(index) >= screens.size()) continue;
        auto* placeholder = dynamic_cast<TabScreenPlaceholder*>(screens[static_cast<std::size_t>(index)].get());
        if (placeholder) placeholder->showTabTitle(rightTabBar_->tabTitle(static_cast<std::int64_t>(position)));
    }

    setPresentsWithGesture(false);
    setPreferredDisplayMode(ui::SplitViewControllerDisplayMode::AllVisible);
    // Equal minimum and maximum pin the left column to 320 points, so the split view has no room
    // to choose a width of its own.
    setMinimumPrimaryColumnWidth(kLeftColumnWidth);
    setMaximumPrimaryColumnWidth(kLeftColumnWidth);
}

void VarnholtHDSplitViewController::attachColumns() {
    if (columnsAttached_) return;
    // Set before the work starts, so that a call arriving while the screens load returns at once
    // instead of adding the bars again.
    columnsAttached_ = true;
    tabVCLeft_->view()->addSubview(leftTabBar_);
    tabVCLeft_->setSelectedIndex(0);
    tabVCRight_->view()->addSubview(rightTabBar_);
    tabVCRight_->setSelectedIndex(0);
    // Comes last, so that the split view receives columns that already carry their bar and a
    // selected tab.
    setViewControllers({tabVCLeft_, tabVCRight_});
}

void VarnholtHDSplitViewController::loadView() {
    ui::SplitViewController::loadView();
    startConnectRequest();
    buildActivityOverlay();
    // Adds its buttons to rightTabBar_, so build() must have run before the view is loaded;
    // create() sees to that.
    buildBarButtons();
}

void VarnholtHDSplitViewController::viewWillAppear(bool animated) {
    ui::SplitViewController::viewWillAppear(animated);
}

void VarnholtHDSplitViewController::startConnectRequest() {
    auto client = commonAppDelegate::cloudSrv();
    // Without a storage client there is nothing to connect to, and the window goes on loading
    // without the request.
    if (!client) return;
    // Only the policy headers of the answer matter (the client turns them into notifications).
    ns::dispatch::globalAsync([client] {
        // The block captures only the client and not the window, so the request can outlast the
        // window without touching any of its members.
        auto command = CommandFactory::makeConnectCommand();
        client->doCommand(1, command);
        ns::dispatch::mainAsync([] {});
    });
}

void VarnholtHDSplitViewController::buildBarButtons() {
    // The window owns the button and the button owns its handler. A strong pointer in the handler
    // would close that circle and the window would never be freed.
    std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
        std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
    auto config = commonAppDelegate::config();
    // When the configuration is missing or the switch is off, ankeitBtn_ stays null, which is why
    // placeBarButtons tests it.
    if (config && config->isAngetAppSupport()) {
        ankeitBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        ankeitBtn_->setTitle(std::string(kSurveyTitle), ui::ControlStates::Normal);
        ankeitBtn_->setTitleColor(ui::Color::black(), ui::ControlStates::Normal);
        ankeitBtn_->titleLabel()->setFont(ui::Font::systemFont(12));
        // The title is wider than the 40-point button: it shrinks to fit instead of losing its
        // middle.
        ankeitBtn_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        ankeitBtn_->titleLabel()->setMinimumScaleFactor(0.5);
        ankeitBtn_->setBackgroundImage(ui::Image::named("backmonsel"), ui::ControlStates::Normal);
        // Marks the button as foreign to the bar, whose layout leaves views with this tag where
        // placeBarButtons put them.
        ankeitBtn_->setTag(kBarButtonTag);
        // The survey is the application delegate's.
        ankeitBtn_->addTarget(
            this,
            [](ui::Control&, ui::Event*) {
                if (auto app = appDelegate) app->goAnkeit();
            },
            ui::ControlEvent::TouchUpInside, "goAnkeit:");
        rightTabBar_->addSubview(ankeitBtn_);
    }
    rightTopBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    rightTopBtn_->setBackgroundImage(ui::Image::named("ic_menu_group"), ui::ControlStates::Normal);
    rightTopBtn_->setTag(kBarButtonTag);
    rightTopBtn_->addTarget(
        this,
        [weakSelf](ui::Control&, ui::Event*) {
            if (auto self = weakSelf.lock()) self->rightTopBtnClicked();
        },
        ui::ControlEvent::TouchUpInside, "rightTopBtnClicked:");
    rightTabBar_->addSubview(rightTopBtn_);
    placeBarButtons();
}

void VarnholtHDSplitViewController::placeBarButtons() {
    // Both buttons are measured from the right edge, so they have to be placed again whenever the
    // bar's width changes. At a width of 704 the survey button covers x 426 to 466 and the menu
    // button x 644 to 680.
    const double width = rightTabBar_->frame().size.width;
    if (ankeitBtn_) ankeitBtn_->setFrame({width - 278, 5, 40, 40});
    if (rightTopBtn_) rightTopBtn_->setFrame({width - 60, 2, 36, 40});
}

// ---------------------------------------------------------------- screens

std::shared_ptr<TabScreenViewController> VarnholtHDSplitViewController::rightScreen(std::size_t index) const {
    // An index past the end answers nullptr, and so does a screen that is not a
    // TabScreenViewController, so callers need one test for both.
    const auto& screens = tabVCRight_->viewControllers();
    return index < screens.size() ? std::dynamic_pointer_cast<TabScreenViewController>(screens[index])
                                  : nullptr;
}

std::shared_ptr<TabScreenViewController> VarnholtHDSplitViewController::selectedRightScreen() const {
    return std::dynamic_pointer_cast<TabScreenViewController>(tabVCRight_->selectedViewController());
}

std::shared_ptr<TabScreenViewController> VarnholtHDSplitViewController::selectedLeftScreen() const {
    return std::dynamic_pointer_cast<TabScreenViewController>(tabVCLeft_->selectedViewController());
}

// ---------------------------------------------------------------- tab taps

bool VarnholtHDSplitViewController::canClickVHTabBarView(std::int64_t tag, std::int64_t index) {
    if (tag != 0) return true;
    // Index of the last left tab, which is the settings. With three screens it is 2, so tabs 0 and
    // 1 need a network while tab 2 can also be opened offline.
    const auto lastLeft = static_cast<std::uint64_t>(tabVCLeft_->viewControllers().size()) - 1;
    // The comparison is unsigned, so a negative index counts as very large and is allowed without
    // asking for the network.
    if (static_cast<std::uint64_t>(index) >= lastLeft) return true;
    return CurrentNetworkStatus::reachable();
}

void VarnholtHDSplitViewController::clickVHTabBarView(std::int64_t tag, std::int64_t index) {
    if (tag == 1) {
        // Clears the thumbnail managers of all finder screens in the column, not just of the one
        // being left, before the selection changes.
        for (const auto& screen : tabVCRight_->viewControllers())
            if (auto finder = std::dynamic_pointer_cast<FinderScreen>(screen))
                finder->removeALLThumbnailManagerArray();
        // Has to run before setSelectedIndex: selectedRightScreen() reads the present selection,
        // so afterwards it would name the new screen and the old one would never be told. Tapping
        // the tab already selected sends both calls to the same screen.
        if (auto old = selectedRightScreen()) old->doManualWillDisAppear();
        tabVCRight_->setSelectedIndex(static_cast<std::size_t>(index));
        if (auto now = selectedRightScreen()) now->doManualWillAppearFromTab();
    } else if (tag == 0) {
        tabVCLeft_->setSelectedIndex(static_cast<std::size_t>(index));
        auto now = tabVCLeft_->selectedViewController();
        // The left side has no matching disappear call; only the newly selected screen is told,
        // and only if it is one of the classes with the hook.
        if (isLeftScreenWithHook(now))
            std::static_pointer_cast<TabScreenViewController>(now)->doManualWillAppear();
    }
}

// ---------------------------------------------------------------- session hooks

void VarnholtHDSplitViewController::sendManualWillAppearToSelected() {
    // The left screen must pass the hook test first, while on the right any
    // TabScreenViewController is told. Callers settle the selection beforehand, because only the
    // selected screens are reached.
    auto left = tabVCLeft_->selectedViewController();
    if (isLeftScreenWithHook(left))
        std::static_pointer_cast<TabScreenViewController>(left)->doManualWillAppear();
    if (auto right = selectedRightScreen()) right->doManualWillAppear();
}

void VarnholtHDSplitViewController::doManualLogin() {
    // The selection of each column and of its bar is set separately, so both must be given the
    // same index. This comes before the rebuild and the appear calls, so that those work from the
    // first tabs and not from the ones a previous session left open.
    tabVCLeft_->setSelectedIndex(0);
    leftTabBar_->setSelectedIndex(0);
    tabVCRight_->setSelectedIndex(0);
    rightTabBar_->setSelectedIndex(0);
    updateSplitViewLeftView();
    updateSplitViewRightView();
    sendManualWillAppearToSelected();
    // Goes to all right screens, since tabs that are not selected need their notification started
    // too.
    for (const auto& screen : tabVCRight_->viewControllers())
        if (auto tab = std::dynamic_pointer_cast<TabScreenViewController>(screen))
            tab->startAnimatingNotification();
}

void VarnholtHDSplitViewController::doAutoLogin() {
    // Keeps whichever tabs are selected, unlike doManualLogin. The tabs are rebuilt first, so that
    // the appear calls go to what is selected after the feature switches have been applied.
    updateSplitViewLeftView();
    updateSplitViewRightView();
    sendManualWillAppearToSelected();
}

void VarnholtHDSplitViewController::doAutoLoginOffLine() {
    // Picks the settings tab, the one left tab canClickVHTabBarView allows without a network; with
    // three screens this is index 2. It is selected before doAutoLogin() so that the appear call
    // reaches the settings and not the calendar.
    const auto last = static_cast<std::int64_t>(tabVCLeft_->viewControllers().size()) - 1;
    tabVCLeft_->setSelectedIndex(static_cast<std::size_t>(last));
    leftTabBar_->setSelectedIndex(last);
    doAutoLogin();
}

void VarnholtHDSplitViewController::reSetWhenLogout() {
    // Resets the right column only; the left one keeps its tab until the next sign-in hook selects
    // another.
    tabVCRight_->setSelectedIndex(0);
    rightTabBar_->setSelectedIndex(0);
}

void VarnholtHDSplitViewController::changeToRightIndex(std::int64_t index) {
    // Takes a tab index, not a kind and not a position in the order. It sends no appear or
    // disappear call itself, so a caller that needs the screen refreshed has to ask for that.
    rightTabBar_->setSelectedIndex(index);
    tabVCRight_->setSelectedIndex(static_cast<std::size_t>(index));
}

std::function<std::shared_ptr<FinderScreen>()>& VarnholtHDSplitViewController::folderScreenFactory() {
    // A static inside the function is created on first use, so a module can install its factory
    // before any window exists without depending on the order in which globals are initialised.
    static std::function<std::shared_ptr<FinderScreen>()> factory;
    return factory;
}

std::map<std::int64_t, VarnholtHDSplitViewController::TabScreenFactory>&
VarnholtHDSplitViewController::rightTabScreenFactories() {
    static std::map<std::int64_t, TabScreenFactory> factories;
    return factories;
}

void VarnholtHDSplitViewController::setRightTabScreenFactory(std::int64_t kind, TabScreenFactory factory) {
    if (!takesFactory(kind)) return;
    // An empty function is erased and not stored, because makeRightTabScreen calls whatever entry
    // it finds and calling an empty std::function throws.
    if (factory)
        rightTabScreenFactories()[kind] = std::move(factory);
    else
        rightTabScreenFactories().erase(kind);
}

std::shared_ptr<ui::ViewController> VarnholtHDSplitViewController::makeRightTabScreen(std::int64_t kind) const {
    // Hands out the same object that shareViewController() returns, so the folder tab and the
    // outside holders of that screen work on one instance.
    if (kind == AppConfig::kRightTabSharedFiles) return shareViewController_;
    if (kind == AppConfig::kRightTabInformation) return std::make_shared<InformationViewController>();
    const auto& factories = rightTabScreenFactories();
    const auto installed = factories.find(kind);
    auto screen = installed != factories.end() ? installed->second() : nullptr;
    return screen ? screen : makePlaceholder(kind);
}

void VarnholtHDSplitViewController::setFolderScreenFactory(std::function<std::shared_ptr<FinderScreen>()> factory) {
    folderScreenFactory() = std::move(factory);
}

std::optional<std::size_t> VarnholtHDSplitViewController::shareTabIndex() const {
    const auto& screens = tabVCRight_->viewControllers();
    // Asks the screens themselves, so skipped entries of the order do not count: if the order is
    // {9, kRightTabSharedFiles}, the answer is 0, not 1.
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (rightTabKindOf(screens[i]) == AppConfig::kRightTabSharedFiles) return i;
    return std::nullopt;
}

void VarnholtHDSplitViewController::changeToRightShareViewController() {
    // Does nothing when the order shows no folder tab, although the folder screen itself exists.
    if (auto index = shareTabIndex()) changeToRightIndex(static_cast<std::int64_t>(*index));
}

void VarnholtHDSplitViewController::refreshBinderManualWillAppear() {
    auto selected = selectedRightScreen();
    if (selected && selected->rightTabKind() == AppConfig::kRightTabBinder) selected->doManualWillAppear();
}

// ---------------------------------------------------------------- menu

std::vector<VarnholtHDSplitViewController::MenuRow> VarnholtHDSplitViewController::menuRows() const {
    std::vector<MenuRow> rows;
    auto config = commonAppDelegate::config();
    // Any tab that is not of a folder kind gives nullptr here, and the menu then holds only the
    // general rows below.
    if (auto folder = folderScreen(tabVCRight_->selectedViewController())) {
        const auto dir = folder->currentDirInfo();
        if (folder->canMakeDir(dir))
            rows.push_back({"word_folder_create", ns::localizedString("word_folder_create"), true});
        // A missing configuration counts as having no trash, so the delete row still appears
        // wherever the folder permits it.
        if (!(config && config->canUseTrash()) && folder->canDeleteDir(dir))
            rows.push_back({"menu_delete_folder", ns::localizedString("menu_delete_folder"), true});
        // Two separate questions: the first decides whether the paste row is listed at all, the
        // second whether it can be tapped or is greyed.
        if (folder->canShowPasteInDir(dir))
            rows.push_back({"button_paste", ns::localizedString("button_paste"), folder->canPasteInDir(dir)});
    }
    rows.push_back({"word_show_change", ns::localizedString("word_show_change"), true});
    if (config && config->showHelp())
        rows.push_back({"button_help", ns::localizedString("button_help"), false});
    return rows;
}

void VarnholtHDSplitViewController::rightTopBtnClicked() {
    std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
        std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
    // The menu is a short list of rows in a popover under the button; a greyed row cannot be
    // chosen.
    auto menu = ui::AlertController::alertControllerWithTitle("", "", ui::AlertControllerStyle::ActionSheet);
    // The rows are worked out anew at each tap, so they follow the tab and folder shown at that
    // moment.
    for (const MenuRow& row : menuRows()) {
        auto action = ui::AlertAction::actionWithTitle(row.title, ui::AlertActionStyle::Default,
                                                       std::function<void()>([weakSelf, title = row.title] {
                                                           if (auto self = weakSelf.lock())
                                                               self->didSelectRowWithMenuTitle(title);
                                                       }));
        action->setEnabled(row.enabled);
        menu->addAction(action);
    }
    menu->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    // Allows 44 points per row: five rows (create, delete, paste, show change, help) give a height
    // of 220, a single row gives 44.
    menu->setPreferredContentSize({140, 44.0 * static_cast<double>(menu->actions().size())});
    if (auto popover = menu->popoverPresentationController()) {
        popover->setSourceView(rightTopBtn_);
        popover->setSourceRect(rightTopBtn_->bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    }
    // Goes through this class's own override, so the menu too is stacked on a composer or notice
    // that is already open.
    presentViewController(menu, true);
}

// Rows are recognised by their displayed text, so the localized titles must differ from one
// another; if two were equal, the earlier branch here would win.
void VarnholtHDSplitViewController::didSelectRowWithMenuTitle(const std::string& title) {
    // Looks the folder up when the row is chosen, not when the menu was opened. If the selected
    // tab is no longer of a folder kind, the result is null and the action is dropped.
    auto folder = [this] { return folderScreen(tabVCRight_->selectedViewController()); };
    if (title == ns::localizedString("word_show_change")) {
        hideAndShow();
    } else if (title == ns::localizedString("button_help")) {
        // The row is shown disabled; the action is the application delegate's.
        if (auto app = appDelegate) app->helpBtnClicked();
    } else if (title == ns::localizedString("word_folder_create")) {
        if (auto f = folder()) f->toMakeDir();
    } else if (title == ns::localizedString("button_paste")) {
        if (auto f = folder()) f->doPaste();
    } else if (title == ns::localizedString("menu_delete_folder")) {
        if (auto f = folder()) f->toDeleteDir();
    }
}

// ---------------------------------------------------------------- presenting

void VarnholtHDSplitViewController::presentViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated, std::function<void()> completion) {
    auto presented = presentedViewController();
    // The right column exists only after build(), so a controller that has not been built yet is
    // treated as having nothing open over it.
    auto right = tabVCRight_ ? tabVCRight_->selectedViewController() : nullptr;
    auto overRight = right ? right->presentedViewController() : nullptr;
    // The notice is recognised on the selected right screen, but the new controller goes onto what
    // the window itself presents, so both must be there.
    if (presented && classNameOf(overRight) == "TodayInfoView") {
        presented->presentViewController(controller, animated, std::move(completion));
        return;
    }
    // An empty name, from nothing presented or from a controller of another family, matches
    // neither composer, and the call falls through to the window's ordinary presentation.
    const std::string top = classNameOf(presented);
    if (presented && (top == "ChatEditViewController" || top == "NewMemoEditViewController")) {
        presented->presentViewController(controller, animated, std::move(completion));
        return;
    }
    ui::SplitViewController::presentViewController(controller, animated, std::move(completion));
}

std::shared_ptr<VarnholtHDSplitViewController> makeMainWindowController() {
    auto controller = VarnholtHDSplitViewController::create();
    auto config = commonAppDelegate::config();
    auto record = commonAppDelegate::configDefine();
    // Either condition is enough to hide the left column. With neither a configuration nor a
    // settings record, both columns are shown.
    const bool rightOnly =
        (config && config->showRightPanelOnlyInitially()) || (record && record->leftRightMode() == 0);
    if (rightOnly) {
        // The flag is set before the shift, so that whatever reads the column state during it
        // already sees the column as hidden.
        commonAppDelegate::object()->setHideFlag(true);
        controller->shiftToLeft(false);
    } else {
        // Written out because the flag lives in the shared delegate object and not in the window:
        // a value left by an earlier window would otherwise carry over to this one.
        commonAppDelegate::object()->setHideFlag(false);
    }
    return controller;
}

std::int64_t VarnholtHDSplitViewController::numberOfPreviewItemsInPreviewController(ui::PreviewController& /*controller*/) {
    return 1;
}

std::string VarnholtHDSplitViewController::previewItemAtIndex(ui::PreviewController& /*controller*/,
                                                              std::int64_t /*index*/) {
    auto settings = commonAppDelegate::settings();
    return "file://" + (settings ? settings->localPathOfCurrentFile().value_or("") : std::string());
}
