// Slide lists in the page-image viewer: the document written for fixed rows (byte for byte) and
// read back, the slide-use button, and saving against the emulator in each slide mode and in the
// slide viewer (a page-image viewer standing in for it, with the list's record and rows): the
// upload's target, kind, new-file flag, time stamp and edit permission, the replacement after
// "exists", the failures' alerts and the rows they keep, and slide mode 2's hand-over.
#include <gtest/gtest.h>

#include "Classes/slides/PdfInfoModel.h"
#include "Classes/slides/SlideListModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/viewers/PdfImageViewerTestSupport.h"

namespace slidestest {

using namespace pdfimagetest;
using Rows = SlideListModel::Rows;

// SetUp uses this page three times, so the pages of deck.pdf differ only by their index, which is
// what the tests tell them apart by.
const pdffixtures::Page kSlidePage{595, 842, 0};
// Expected documents are compared as whole strings, so a line break or another quote style here
// would fail every comparison with the writer's output. kTalk below is built from it during static
// initialization, so this definition has to stay above that one.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Page and slide count from zero here, as in the model, while pdfSlide takes the numbers of the
// document, which count from one. A row with page 4 and slide 0 is therefore expected as
// pdfSlide(1, 5, ...).
SlideListModel::Row row(const std::string& path, std::int64_t page, std::int64_t slide,
                        std::optional<std::string> user, std::optional<std::string> owner, bool picture = false) {
    auto r = std::make_shared<PdfInfoModel>();
    r->isImagePIC = picture;
    r->fullPathPDF = path;
    r->indexPageNo = page;
    r->slideNum = slide;
    r->registerUser = std::move(user);
    r->OwnerName = std::move(owner);
    // The writer leaves out rows that are not selected, so a row starts selected and a test clears
    // the flag to mark a slide for removal.
    r->isSelected = true;
    return r;
}

// The user goes in as it is, so a caller expecting "R&D <team>" has to pass the escaped text. Both
// numbers count from one.
std::string pdfSlide(int slide, int page, const std::string& user) {
    return "<Slide><SlideNum>" + std::to_string(slide) + "</SlideNum><PDFPageNo>" + std::to_string(page) +
           "</PDFPageNo><RegistUsr>" + user + "</RegistUsr></Slide>";
}

// The OwnerName element is present even when the owner is empty, unlike in a PDF entry, which
// drops it for a missing owner. Path and owner are put into a single CDATA section each, so
// neither may contain "]]>" here.
std::string pictureEntry(const std::string& path, const std::string& owner, int slide, const std::string& user) {
    return "<Picture><FullPath><![CDATA[" + path + "]]></FullPath><OwnerName><![CDATA[" + owner +
           "]]></OwnerName><SlideNum>" + std::to_string(slide) + "</SlideNum><RegistUsr>" + user +
           "</RegistUsr></Picture>";
}

// ----------------------------------------------------------------------------- the document

TEST(SlideListDocument, FixedRowsAreWrittenByteForByte) {
    const std::string a = "/FILE/t/a.pdf";
    const std::string b = "/SHAREFILE/Projects/b.pdf";
    const std::string p = "/FILE/t/p.jpg";
    struct Case {
        const char* name;
        Rows rows;
        std::string entries;  // between <SlideListInfo> and </SlideListInfo>
    };
    // Its slide number 1 is the lowest in its case, where the others have 4, 9 and 12. If the
    // writer counted it before leaving it out, the first written slide would be 2 instead of 1.
    auto unselected = row(b, 0, 1, "ann", "Bob");
    unselected->isSelected = false;
    // Slides are ordered by slideNum, numbered anew from 1 and then grouped: rows of one PDF share
    // an entry, placed where its first slide falls, while each use of a picture gets its own. With
    // equal numbers, pages 7, 2 and 5 having slides 1, 1 and 0 come out as 5, 7, 2, written 6, 8,
    // 3. The first slide of a PDF decides the entry's owner, so the later "Ann" in the second case
    // is not written. A "]]>" is split between its two brackets, into "x]" and "]>y.pdf".
    const std::vector<Case> cases = {
        {"a PDF's pages around a picture",
         {row(a, 4, 0, "ann", "Ann"), row(p, 0, 1, "ann", std::nullopt, true), row(a, 1, 2, "ann", "Ann")},
         "<PDF><FullPath><![CDATA[/FILE/t/a.pdf]]></FullPath><OwnerName><![CDATA[Ann]]></OwnerName>" +
             pdfSlide(1, 5, "ann") + pdfSlide(3, 2, "ann") + "</PDF>" + pictureEntry(p, "", 2, "ann")},
        {"several PDFs, the first without an owner",
         {row(a, 0, 0, "ann", std::nullopt), row(b, 6, 1, "bob", "Bob"), row(a, 2, 2, "ann", "Ann")},
         "<PDF><FullPath><![CDATA[/FILE/t/a.pdf]]></FullPath>" + pdfSlide(1, 1, "ann") + pdfSlide(3, 3, "ann") +
             "</PDF><PDF><FullPath><![CDATA[/SHAREFILE/Projects/b.pdf]]></FullPath><OwnerName><![CDATA[Bob]]>"
             "</OwnerName>" +
             pdfSlide(2, 7, "bob") + "</PDF>"},
        {"a picture used twice, numbers renewed, a marked row left out",
         {row(p, 0, 4, "ann", "Ann", true), row(a, 3, 9, "ann", "Ann"), unselected, row(p, 0, 12, "ann", "Ann", true)},
         pictureEntry(p, "Ann", 1, "ann") + pictureEntry(p, "Ann", 3, "ann") +
             "<PDF><FullPath><![CDATA[/FILE/t/a.pdf]]></FullPath><OwnerName><![CDATA[Ann]]></OwnerName>" +
             pdfSlide(2, 4, "ann") + "</PDF>"},
        {"\"]]>\" in a path and an owner, \"&\" and \"<\" in a user, no user",
         {row("/FILE/t/x]]>y.pdf", 0, 0, "R&D <team>", "O]]>K"), row(p, 0, 1, std::nullopt, std::nullopt, true)},
         "<PDF><FullPath><![CDATA[/FILE/t/x]]]><![CDATA[]>y.pdf]]></FullPath><OwnerName><![CDATA[O]]]><![CDATA[]>K]]>"
         "</OwnerName>" +
             pdfSlide(1, 1, "R&amp;D &lt;team&gt;") + "</PDF>" + pictureEntry(p, "", 2, "")},
        {"equal numbers keep their list order",
         {row(a, 7, 1, "ann", "Ann"), row(a, 2, 1, "ann", "Ann"), row(a, 5, 0, "ann", "Ann")},
         "<PDF><FullPath><![CDATA[/FILE/t/a.pdf]]></FullPath><OwnerName><![CDATA[Ann]]></OwnerName>" +
             pdfSlide(1, 6, "ann") + pdfSlide(2, 8, "ann") + pdfSlide(3, 3, "ann") + "</PDF>"},
        {"no rows", {}, ""},
    };
    PdfImageViewController viewer(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer.arrayPdfInfoModelEdit() = c.rows;
        const std::string written = viewer.createUploadSlideXmlData();
        EXPECT_EQ(written, kDecl + "<SlideListInfo>" + c.entries + "</SlideListInfo>");
        // Writing leaves the rows as they were.
        ASSERT_EQ(viewer.arrayPdfInfoModelEdit().size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_TRUE(PdfInfoModel::isSamePdfInfoModel(viewer.arrayPdfInfoModelEdit()[i], c.rows[i]));
    }
}

// The round trip goes through a document whose entries are not in slide order: the PDF entry holds
// slides 1 and 3, and the picture entry after it holds slide 2. The reader has to merge them by
// SlideNum to give back 0, 1, 2.
TEST(SlideListDocument, ReadingOrdersBySlideAndCountsFromZero) {
    PdfImageViewController viewer(false);
    // The last row has no owner on purpose. It lands in the PDF entry that the first row opened
    // with "Ann", so that is the owner it reads back with.
    viewer.arrayPdfInfoModelEdit() = {row("/FILE/t/a.pdf", 4, 0, "ann", "Ann"),
                                      row("/FILE/t/p.jpg", 0, 1, "bob", "Bob", true),
                                      row("/FILE/t/a.pdf", 1, 2, "R&D", std::nullopt)};
    const Rows back = SlideListModel::getSlideDataFromXML(viewer.createUploadSlideXmlData());
    struct Expected {
        bool picture;
        std::int64_t page;
        const char* user;
    };
    const Expected expected[] = {{false, 4, "ann"}, {true, 0, "bob"}, {false, 1, "R&D"}};
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        // The position must equal the slide number, which checks both the ordering and the step
        // from one-based to zero-based numbers.
        EXPECT_EQ(back[i]->slideNum, static_cast<std::int64_t>(i));
        EXPECT_EQ(back[i]->isImagePIC, expected[i].picture);
        EXPECT_EQ(back[i]->indexPageNo, expected[i].page);
        EXPECT_EQ(back[i]->registerUser, std::optional<std::string>(expected[i].user));
        EXPECT_TRUE(back[i]->isSelected);
    }
    // The PDF's owner is the entry's: its second slide reads it too.
    EXPECT_EQ(back[2]->OwnerName, std::optional<std::string>("Ann"));

    // "]]>" in a path reads back from the sections written now and from the older split after "]]".
    for (const char* path : {"<![CDATA[/FILE/x]]]><![CDATA[]>y.pdf]]>", "<![CDATA[/FILE/x]]]]><![CDATA[>y.pdf]]>"}) {
        // The first form gives the sections "/FILE/x]" and "]>y.pdf", the second "/FILE/x]]" and
        // ">y.pdf". Both only yield the full path if the reader joins neighbouring sections of an
        // element instead of keeping the first or the last.
        const Rows split = SlideListModel::getSlideDataFromXML(kDecl + "<SlideListInfo><PDF><FullPath>" + path +
                                                               "</FullPath>" + pdfSlide(1, 1, "ann") +
                                                               "</PDF></SlideListInfo>");
        ASSERT_EQ(split.size(), 1u) << path;
        EXPECT_EQ(split[0]->fullPathPDF, std::optional<std::string>("/FILE/x]]>y.pdf")) << path;
    }
}

// A list from another writer that names a second file (and owner) further down one PDF entry:
// each slide takes the path and owner set so far, not the entry's first ones.
TEST(SlideListDocument, SlidesTakeThePathAndOwnerSetSoFarInTheirEntry) {
    // Slide 1 stands before any FullPath or OwnerName, and each later slide follows exactly one
    // change, so every row of the expected table shows the effect of a single element.
    const std::string text = kDecl +
                             "<SlideListInfo><PDF>" + pdfSlide(1, 9, "ann") +
                             "<FullPath><![CDATA[/FILE/t/a.pdf]]></FullPath>" + pdfSlide(2, 1, "ann") +
                             "<OwnerName><![CDATA[Ann]]></OwnerName>" + pdfSlide(3, 2, "ann") +
                             "<FullPath><![CDATA[/FILE/t/b.pdf]]></FullPath>" + pdfSlide(4, 3, "bob") +
                             "<OwnerName><![CDATA[Bob]]></OwnerName>" + pdfSlide(5, 4, "bob") +
                             "</PDF></SlideListInfo>";
    const Rows back = SlideListModel::getSlideDataFromXML(text);
    struct Expected {
        std::optional<std::string> path, owner;
        std::int64_t page;
    };
    // A new path does not reset the owner: slide 4 already has b.pdf but still "Ann", until the
    // next OwnerName makes it "Bob" for slide 5. Slide 1 has neither value, and its PDFPageNo 9
    // becomes index 8.
    const Expected expected[] = {{std::nullopt, std::nullopt, 8},
                                 {"/FILE/t/a.pdf", std::nullopt, 0},
                                 {"/FILE/t/a.pdf", "Ann", 1},
                                 {"/FILE/t/b.pdf", "Ann", 2},
                                 {"/FILE/t/b.pdf", "Bob", 3}};
    ASSERT_EQ(back.size(), 5u);
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i]->fullPathPDF, expected[i].path);
        EXPECT_EQ(back[i]->OwnerName, expected[i].owner);
        EXPECT_EQ(back[i]->indexPageNo, expected[i].page);
    }
}

// ----------------------------------------------------------------------------- against the emulator

// A page-image viewer that may act as the slide viewer (whose own screen is built elsewhere).
class SlideSavingViewer : public HeldPdfViewer {
public:
    using HeldPdfViewer::HeldPdfViewer;
    // Read on each call, so the factory in openDeck can set it after construction and before the
    // opener receives the screen.
    bool slideViewer = false;
    bool isSlideViewer() const override { return slideViewer; }
};

// A list of four slides: pages 1 and 3 of deck.pdf around a picture, then page 2.
const std::string kTalk = kDecl +
                          "<SlideListInfo><PDF><FullPath><![CDATA[/FILE/t/deck.pdf]]></FullPath><OwnerName>"
                          "<![CDATA[Ann]]></OwnerName>" +
                          pdfSlide(1, 1, "ann") + pdfSlide(3, 3, "ann") + pdfSlide(4, 2, "bob") + "</PDF>" +
                          pictureEntry("/FILE/t/p.jpg", "Ann", 2, "ann") + "</SlideListInfo>";

// Each test starts from a tree with the three-page deck.pdf and the list talk.slist. A viewer is
// opened through the real opener with a screen factory put in its place, then driven by page
// choices, the save button and alerts. Results are read from the requests the emulator received,
// the content of its files and the count of refresh notifications.
class PdfSlidesTest : public PdfImageViewerTest {
protected:
    // The factory keeps a copy of this, so a caller may pass a temporary.
    struct Setup {
        bool slideViewer = false;
        // When null, the viewer gets the record of the file being opened, that is deck.pdf.
        std::shared_ptr<fileInformation> listInfo;  // the slide viewer's list
        // Empty in the slide modes, which start without chosen pages.
        Rows rows;                                  // the rows as loaded
    };

    void SetUp() override {
        PdfImageViewerTest::SetUp();
        deck = addPdf("deck.pdf", {kSlidePage, kSlidePage, kSlidePage});
        // openTalk parses its rows from this same text, so the stored list and the rows on screen
        // agree at the start.
        tree().addFile(ann(), "/FILE/t/talk.slist", kTalk);
        // The callback holds the fixture's pointer, so the token must not outlive the fixture.
        refreshObserver = ns::ObserverToken(
            ns::NotificationCenter::defaultCenter(),
            ns::NotificationCenter::defaultCenter().addObserver(StorageServiceLogic::kFolderNeedRefresh,
                                                                [this](const ns::Notification&) { ++refreshes; }));
    }
    void TearDown() override {
        // Forced answers are tied to paths in the emulator and are cleared here as well, in case a
        // failed assertion left a test before its own cleanup.
        server_->endpoint().uploads().clearForced();
        // Released before the base class takes its part down, so a late refresh notification
        // cannot reach the counter.
        refreshObserver = {};
        PdfImageViewerTest::TearDown();
    }

    // Opens deck.pdf with the options as the browser's slide functions do.
    std::shared_ptr<SlideSavingViewer> openDeck(const std::map<std::string, std::string>& flags) {
        return openDeck(flags, Setup(), nullptr);
    }
    // Registers a factory for the viewer's screen, lets openFile build the request and ask for the
    // screen, and then takes the viewer from the split controller. The opener's way of carrying
    // the flags into the request is thus part of what is tested. Returns null when another
    // controller, or none, is presented, so callers assert on the result.
    std::shared_ptr<SlideSavingViewer> openDeck(const std::map<std::string, std::string>& flags, const Setup& setup,
                                                std::shared_ptr<fileInformation> listForSave) {
        // The slot outlives this call, so setup is captured by value. The next openDeck replaces
        // the factory.
        OpenerScreens::setSlot(OpenerScreenKind::PdfImageViewController, [setup](const OpenerScreenRequest& request) {
            auto viewer = std::make_shared<SlideSavingViewer>(request.isUseCache);
            viewer->frameDownloads = false;
            viewer->slideViewer = setup.slideViewer;
            // openFile below always gets deck.pdf. For the slide viewer the list's record takes
            // its place here, so that saving aims at talk.slist and not at the PDF.
            viewer->setFileInfo(setup.listInfo ? setup.listInfo : request.fileInfo);
            viewer->setIsSlideMode1(request.isSlideMode1);
            viewer->setIsSlideMode2(request.isSlideMode2);
            viewer->setIsSlideMode3(request.isSlideMode3);
            viewer->setSlideFileName(request.slideFileName);
            viewer->setSlideFileInfoForSave(request.slideFileInfoForSave);
            // Only the rows as loaded are set. The tests that use openTalk rely on the viewer to
            // fill its editable rows from them while it opens.
            viewer->arrayPdfInfoModelOriginal() = PdfInfoModel::createArrayPdfInfoModelEdit(setup.rows);
            OpenerScreen screen;
            screen.controller = viewer;
            return screen;
        });
        auto options = std::make_shared<StorageServiceLogic::OpenFileOptions>();
        for (const auto& [key, value] : flags) options->set(key, value);
        // This is a file record and not text, so it has a field of its own beside the string
        // flags.
        options->slideFileInfoForSave = std::move(listForSave);
        StorageServiceLogic::openFile(recordOf(deck), options, false, nullptr);
        // The presented controller can be read only after the opening work has run.
        settle();
        auto viewer = std::dynamic_pointer_cast<SlideSavingViewer>(host_->split->presentedViewController());
        // An EXPECT because the function returns a value, and GoogleTest's ASSERT macros can be
        // used only in functions returning void.
        EXPECT_TRUE(viewer);
        // Requests made while opening are dropped, so slideUploads counts from this point. Loops
        // that open a viewer per case depend on it to start each case at zero.
        if (viewer) server_->server().clearRequests();
        return viewer;
    }
    // The slide viewer's stand-in over talk.slist with its four rows.
    std::shared_ptr<SlideSavingViewer> openTalk(std::int64_t editpermission = 0) {
        // The rows come out in slide order: page index 0, the picture, page index 2, page index 1.
        // Row 1 is therefore the picture that some tests mark for removal.
        Setup setup;
        setup.slideViewer = true;
        setup.listInfo = recordOf("/FILE/t/talk.slist");
        // An overwriting save sends this value back as the edit permission, so the caller chooses
        // what the upload is expected to carry.
        setup.listInfo->setEditpermission(editpermission);
        setup.rows = SlideListModel::getSlideDataFromXML(kTalk);
        return openDeck({}, setup, nullptr);
    }

    // The page index counts from zero. The button acts on the current page, so the page is set
    // first, and a second call with the same page takes it out of the list again.
    static void useSlide(SlideSavingViewer& viewer, std::int64_t page) {
        viewer.setCurrentPageIndex(page);
        ui::TestInput::tap(viewer.slideUseButton());
        settle();
    }
    // Calls the action directly instead of tapping, so it works whatever the button's enabled
    // state is. Tests that care about that state check it themselves.
    static void pressSave(SlideSavingViewer& viewer) {
        viewer.goToSlideSave(*viewer.barButtonItemSlideSave());
        settle();
    }
    // The name dialog's field set to the text, and OK.
    static void saveAs(const std::string& name) {
        // Needs the save sheet to be up already, so pressSave comes first. A failed ASSERT here
        // leaves only this helper, and the calling test goes on with the failure recorded.
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("pdfpicker_cfm_save_as")));
        settle();
        ASSERT_EQ(alertTitle(), ns::localizedString("pdfpicker_cfm_save_as"));
        auto field = ui::ScreenInspector::alertTextField(0);
        ASSERT_TRUE(field);
        // Replaces the suggested name as a whole, so an empty string really submits an empty name.
        field->setText(name);
        dismissAlert();
    }
    // The slide-list uploads the emulator received.
    std::vector<emu::Request> slideUploads() {
        // Counts since the last openDeck, in the order received. Reads of a list are left out by
        // their method and requests for other files by the suffix. Paths are as sent, so a space
        // shows as %20.
        std::vector<emu::Request> out;
        for (const auto& request : server_->server().requests()) {
            if ((request.method == "POST" || request.method == "PUT") && request.path.ends_with(".slist"))
                out.push_back(request);
        }
        return out;
    }
    // Closes without questions and waits until the screen has gone.
    void closeViewer(std::shared_ptr<SlideSavingViewer>& viewer) {
        // Converting and moving the pointer leaves the caller's variable null, so the test itself
        // does not keep the viewer alive while the screen closes.
        std::shared_ptr<HeldPdfViewer> held = std::move(viewer);
        close(held);
    }
    // A missing file and an empty one both give "", so a comparison is telling only when the
    // expected text is not empty.
    std::string content(const std::string& path) { return tree().content(ann(), path).value_or(""); }

    std::string deck;
    // A failure case's prepare function has no access to the viewer, so it raises this flag and
    // the loop changes the viewer's record. Reset at the start of each case.
    bool readOnlyList = false;
    // Counts folder refresh notifications. The saving test sets it back to zero for each case.
    int refreshes = 0;
    ns::ObserverToken refreshObserver;
};

TEST_F(PdfSlidesTest, TwoTapsOnTheSlideUseButtonLeaveTheListAndTheSaveButtonAsTheyWere) {
    auto viewer = openDeck({{"isSlideMode1", "1"}, {"slideFileName", "/FOLDER/t/Week 12.slist"}});
    ASSERT_TRUE(viewer);
    // Held over the whole test, so the checks below look at the one button as its state changes.
    auto save = viewer->barButtonItemSlideSave();
    EXPECT_FALSE(save->isEnabled());
    useSlide(*viewer, 0);
    ASSERT_EQ(viewer->arrayPdfInfoModelEdit().size(), 1u);
    // Kept to compare the pointer later: after page 3 goes in and out, the row must be this same
    // object and not merely an equal one.
    const auto first = viewer->arrayPdfInfoModelEdit()[0];
    EXPECT_EQ(first->fullPathPDF, std::optional<std::string>(deck));
    EXPECT_EQ(first->indexPageNo, 0);
    EXPECT_EQ(first->slideNum, 0);
    EXPECT_EQ(first->registerUser, std::optional<std::string>("ann"));
    EXPECT_EQ(first->OwnerName, std::optional<std::string>("Ann"));
    EXPECT_TRUE(viewer->slideUseButton()->isSelected());
    EXPECT_TRUE(save->isEnabled());
    viewer->showNavigationBar();
    settle();
    snapshot(*splitWindow_, "slide-mode-page-chosen.png");

    // Page 3 in and out again: the list and the button are as after the first tap.
    useSlide(*viewer, 2);
    ASSERT_EQ(viewer->arrayPdfInfoModelEdit().size(), 2u);
    EXPECT_EQ(viewer->arrayPdfInfoModelEdit()[1]->slideNum, 1);
    // With rows numbered 0 and 1 this is 2, one past the highest number in use.
    EXPECT_EQ(viewer->getLastSlideNum(), 2);
    useSlide(*viewer, 2);
    // The button shows the state of the current page, so it is off for page 3 although page 1 is
    // still chosen.
    EXPECT_FALSE(viewer->slideUseButton()->isSelected());
    ASSERT_EQ(viewer->arrayPdfInfoModelEdit().size(), 1u);
    EXPECT_EQ(viewer->arrayPdfInfoModelEdit()[0], first);
    EXPECT_TRUE(save->isEnabled());
    // And page 1 out: nothing to save.
    useSlide(*viewer, 0);
    EXPECT_TRUE(viewer->arrayPdfInfoModelEdit().empty());
    EXPECT_FALSE(viewer->canShowSlideExitDialog());
    EXPECT_FALSE(save->isEnabled());
    // Choosing and removing pages changes only the viewer's list. Nothing is sent until a save.
    EXPECT_TRUE(slideUploads().empty());
    closeViewer(viewer);
}

TEST_F(PdfSlidesTest, ChosenPagesDoNotTakeThePageStatesOfOtherPages) {
    // Page 3 chosen first is row 0 of the choice, but page 1 keeps its own state, and a state
    // written for page 1 does not go into page 3's row (which is handed over with the choice).
    auto viewer = openDeck({{"isSlideMode2", "1"}});
    ASSERT_TRUE(viewer);
    // Set before any page is chosen, so it must survive page 3 becoming row 0 of the choice, the
    // row that has the same index as page 1.
    viewer->setPageState(0, std::string("/cache/deck_p0.jpg"));
    useSlide(*viewer, 2);
    ASSERT_EQ(viewer->arrayPdfInfoModelEdit().size(), 1u);
    const auto chosen = viewer->arrayPdfInfoModelEdit()[0];
    EXPECT_EQ(viewer->pageState(0), std::optional<std::string>("/cache/deck_p0.jpg"));
    viewer->setPageState(0, std::string());  // page 1 claimed by a download
    viewer->setPageState(0, std::string("/cache/deck_p0-again.jpg"));
    EXPECT_EQ(viewer->pageState(0), std::optional<std::string>("/cache/deck_p0-again.jpg"));
    EXPECT_EQ(chosen->imagePageInfo, std::nullopt);
    closeViewer(viewer);

    // In the slide viewer the rows are the pages: a page's state is its row's.
    auto slides = openTalk();
    ASSERT_TRUE(slides);
    ASSERT_GE(slides->arrayPdfInfoModelEdit().size(), 2u);
    slides->setPageState(1, std::string("/cache/slide_1.jpg"));
    EXPECT_EQ(slides->arrayPdfInfoModelEdit()[1]->imagePageInfo, std::optional<std::string>("/cache/slide_1.jpg"));
    // Written straight to the row and read back through pageState, the opposite way from the step
    // before, which shows that both use the same stored value.
    slides->arrayPdfInfoModelEdit()[1]->imagePageInfo = std::string("/cache/slide_1b.jpg");
    EXPECT_EQ(slides->pageState(1), std::optional<std::string>("/cache/slide_1b.jpg"));
    closeViewer(slides);
}

TEST_F(PdfSlidesTest, ClosingWithChosenPagesAsksToSaveThem) {
    // Mode 1 brings its target name with it, so the save on closing needs no name dialog. The
    // /FOLDER/ prefix turns into /FILE/ in the upload's path.
    const std::map<std::string, std::string> mode1{{"isSlideMode1", "1"}, {"slideFileName", "/FOLDER/t/Exit.slist"}};
    // Nothing chosen: closing asks nothing.
    auto viewer = openDeck(mode1);
    ASSERT_TRUE(viewer);
    viewer->goBack(*viewer->barButtonItemBack());
    settle();
    EXPECT_EQ(alertTitle(), "");
    EXPECT_EQ(host_->split->presentedViewController(), nullptr);
    // The screen has already closed itself, so only the test's own reference is left to drop.
    viewer.reset();

    viewer = openDeck(mode1);
    ASSERT_TRUE(viewer);
    useSlide(*viewer, 1);
    viewer->goBack(*viewer->barButtonItemBack());
    settle();
    EXPECT_EQ(alertTitle(), ns::localizedString("pdfpicker_cfm_save_b4_close"));
    // "Yes" starts the upload at once, so the request can be checked directly afterwards.
    dismissAlert(ns::localizedString("alert_yes"));
    const auto uploads = slideUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].path, "/FILE/t/Exit.slist");
    EXPECT_EQ(SlideListModel::getSlideDataFromXML(content("/FILE/t/Exit.slist")).size(), 1u);
    closeViewer(viewer);
}

TEST_F(PdfSlidesTest, SavesSendTheirTargetKindNewFlagTimeStampAndPermission) {
    // This file gets a stamp and a permission that differ from those of the open list. The
    // replacing PUT must carry this file's 1600000000000 and "0", not the 1700000000000 and 1 that
    // belong to talk.slist in that case.
    tree().addFile(ann(), "/FILE/t/taken.slist", "<SlideListInfo/>");
    tree().setTimestamp(ann(), "/FILE/t/taken.slist", 1600000000000);
    tree().setEditPermission(ann(), "/FILE/t/taken.slist", 0);
    // Choosing page indexes 1 and 2 is written as PDFPageNo 2 and 3, under slide numbers 1 and 2.
    const std::string twoPages = kDecl +
                                 "<SlideListInfo><PDF><FullPath><![CDATA[/FILE/t/deck.pdf]]></FullPath><OwnerName>"
                                 "<![CDATA[Ann]]></OwnerName>" +
                                 pdfSlide(1, 2, "ann") + pdfSlide(2, 3, "ann") + "</PDF></SlideListInfo>";
    // Slide 2 of talk.slist (the picture) marked for removal.
    const std::string talkWithoutPicture = kDecl +
                                           "<SlideListInfo><PDF><FullPath><![CDATA[/FILE/t/deck.pdf]]></FullPath>"
                                           "<OwnerName><![CDATA[Ann]]></OwnerName>" +
                                           pdfSlide(1, 1, "ann") + pdfSlide(2, 3, "ann") + pdfSlide(3, 2, "bob") +
                                           "</PDF></SlideListInfo>";
    struct Sent {
        std::string method;
        std::string path;
        const char* upType;
        // Without a value the header has to be absent, not just empty. That is expected of new
        // files, which have no earlier stamp to send.
        std::optional<std::string> timestamp;
        const char* editPermission;
    };
    struct Case {
        const char* name;
        // Called when the loop reaches the case, since a viewer can be opened only against the
        // current state of the tree. The cases share that tree: slide mode 3 leaves six slides in
        // talk.slist, but openTalk takes its rows from kTalk and so still starts with four.
        std::function<std::shared_ptr<SlideSavingViewer>()> open;
        std::function<void(SlideSavingViewer&)> save;  // from the save button to the upload
        // In the order sent. A taken name needs two: the POST that is answered with "exists" and
        // the PUT that follows the user's consent.
        std::vector<Sent> sent;
        std::string file;      // the list written
        std::string document;  // its content
    };
    // New files go out as POST with type "2", no stamp and permission "1", replacements as PUT
    // with type "0" and the target's own stamp and permission. In slide mode 3 the choice is added
    // after the list's text: four slides exist, so page indexes 1 and 0 become slides 5 and 6.
    // They stand in a second PDF entry for deck.pdf, not merged into the first.
    const std::vector<Case> cases = {
        {"slide mode 1: a new list at a /FOLDER/ name",
         [&] {
             auto v = openDeck({{"isSlideMode1", "1"}, {"slideFileName", "/FOLDER/t/Week 12.slist"}});
             useSlide(*v, 1);
             useSlide(*v, 2);
             return v;
         },
         [](SlideSavingViewer& v) { pressSave(v); },
         {{"POST", "/FILE/t/Week%2012.slist", "2", std::nullopt, "1"}},
         "/FILE/t/Week 12.slist",
         twoPages},
        {"slide mode 3: the pages after the list's four slides",
         [&] {
             // The list being extended is handed over as text in the settings, and the new slide
             // numbers continue from it.
             settings_->setInitialContentOfCurrentFile(kTalk);
             auto list = recordOf("/FILE/t/talk.slist");
             // Differs from the 0 used by the overwrite case below, so the header is seen to
             // follow the list's record.
             list->setEditpermission(1);
             auto v = openDeck({{"isSlideMode3", "1"}}, Setup(), list);
             // Page 2 is tapped before page 1, and the slide numbers follow the taps, not the
             // order of pages.
             useSlide(*v, 1);
             useSlide(*v, 0);
             return v;
         },
         [](SlideSavingViewer& v) { pressSave(v); },
         {{"PUT", "/FILE/t/talk.slist", "0", "1700000000000", "1"}},
         "/FILE/t/talk.slist",
         kDecl +
             "<SlideListInfo><PDF><FullPath><![CDATA[/FILE/t/deck.pdf]]></FullPath><OwnerName><![CDATA[Ann]]>"
             "</OwnerName>" +
             pdfSlide(1, 1, "ann") + pdfSlide(3, 3, "ann") + pdfSlide(4, 2, "bob") + "</PDF>" +
             pictureEntry("/FILE/t/p.jpg", "Ann", 2, "ann") +
             "<PDF><FullPath><![CDATA[/FILE/t/deck.pdf]]></FullPath><OwnerName><![CDATA[Ann]]></OwnerName>" +
             pdfSlide(5, 2, "ann") + pdfSlide(6, 1, "ann") + "</PDF></SlideListInfo>"},
        {"slide viewer: over the open list",
         [&] {
             auto v = openTalk(0);
             // Row 1 is the picture, slide 2. Leaving it out moves slides 3 and 4 to 2 and 3 in
             // the document.
             v->arrayPdfInfoModelEdit()[1]->isSelected = false;
             return v;
         },
         [&](SlideSavingViewer& v) {
             pressSave(v);
             const auto sheet = ui::ScreenInspector::currentAlert();
             ASSERT_TRUE(sheet);
             EXPECT_EQ(sheet->title, ns::localizedString("button_save"));
             EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{ns::localizedString("pdfpicker_cfm_overwrite"),
                                                                         ns::localizedString("pdfpicker_cfm_save_as")}));
             snapshot(*splitWindow_, "slide-list-save-sheet.png");
             ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("pdfpicker_cfm_overwrite")));
             settle();
             // Overwriting asks a second time after the sheet, and the upload starts only with
             // this answer.
             EXPECT_EQ(alertTitle(), ns::localizedString("message_question_file_exist_update"));
             dismissAlert(ns::localizedString("alert_yes"));
         },
         {{"PUT", "/FILE/t/talk.slist", "0", "1700000000000", "0"}},
         "/FILE/t/talk.slist",
         talkWithoutPicture},
        {"slide viewer: under a new name beside it",
         [&] { return openTalk(0); },
         [&](SlideSavingViewer& v) {
             // The open list has permission 0, yet the new file is sent with "1": a list saved
             // under a new name does not inherit the permission.
             pressSave(v);
             ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("pdfpicker_cfm_save_as")));
             settle();
             ASSERT_EQ(alertTitle(), ns::localizedString("pdfpicker_cfm_save_as"));
             auto field = ui::ScreenInspector::alertTextField(0);
             ASSERT_TRUE(field);
             EXPECT_EQ(field->tag(), PdfImageViewController::kTagSlideName);
             EXPECT_EQ(field->text(), "talk.slist");
             EXPECT_EQ(field->placeholder(), ns::localizedString("message_please_input_new_file_name"));
             // Cleared first, so that the typed text is the whole name. "minutes" has no
             // extension, and the upload to minutes.slist shows that the viewer adds it.
             field->setText("");
             ASSERT_TRUE(ui::TestInput::typeInto(field, "minutes"));
             snapshot(*splitWindow_, "slide-list-save-as-name.png");
             dismissAlert();
         },
         {{"POST", "/FILE/t/minutes.slist", "2", std::nullopt, "1"}},
         "/FILE/t/minutes.slist",
         kTalk},
        {"a name taken: asked, then saved over that file as it is",
         [&] { return openTalk(1); },
         [&](SlideSavingViewer& v) {
             pressSave(v);
             // The viewer learns that the name is taken only from the answer to its POST, so the
             // question appears after one upload has been made.
             saveAs("taken");
             EXPECT_EQ(alertTitle(), ns::localizedString("message_question_file_exist_update"));
             dismissAlert(ns::localizedString("alert_yes"));
         },
         {{"POST", "/FILE/t/taken.slist", "2", std::nullopt, "1"},
          {"PUT", "/FILE/t/taken.slist", "0", "1600000000000", "0"}},
         "/FILE/t/taken.slist",
         kTalk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refreshes = 0;
        auto viewer = c.open();
        ASSERT_TRUE(viewer);
        // Left out for the slide viewer, because some of its cases save rows that have not been
        // changed.
        if (!viewer->isSlideViewer()) {
            EXPECT_TRUE(viewer->barButtonItemSlideSave()->isEnabled());
        }
        c.save(*viewer);
        EXPECT_EQ(alertTitle(), "");
        const auto uploads = slideUploads();
        // Stops the test on a mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(uploads.size(), c.sent.size());
        for (std::size_t i = 0; i < uploads.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(uploads[i].method, c.sent[i].method);
            EXPECT_EQ(uploads[i].path, c.sent[i].path);
            EXPECT_EQ(uploads[i].header("x-qvr-uptype").value_or(""), c.sent[i].upType);
            EXPECT_EQ(uploads[i].header("x-qvr-timestamp"), c.sent[i].timestamp);
            EXPECT_EQ(uploads[i].header("x-qvr-editpermission").value_or(""), c.sent[i].editPermission);
            // A second attempt has to send the same document as the first, not one built anew with
            // other numbers.
            EXPECT_EQ(uploads[i].body, c.document);
        }
        EXPECT_EQ(content(c.file), c.document);
        // One successful save gives one refresh, even when it took two uploads.
        EXPECT_EQ(refreshes, 1);
        if (viewer->isSlideViewer()) {
            // The saved rows are the rows as loaded now: nothing to save, page 1 shown.
            EXPECT_TRUE(serveMainUntil([&] { return viewer->selectedRowWhenPageMove() == 0; }));
            // Parsed from the expected document and not from the viewer. For the list without its
            // picture this gives three rows and the title "1/3".
            const Rows saved = SlideListModel::getSlideDataFromXML(c.document);
            ASSERT_EQ(viewer->arrayPdfInfoModelEdit().size(), saved.size());
            EXPECT_EQ(viewer->pageCount(), static_cast<std::int64_t>(saved.size()));
            EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "1/" + std::to_string(saved.size()));
            EXPECT_FALSE(viewer->canShowSlideExitDialog());
            EXPECT_FALSE(viewer->barButtonItemSlideSave()->isEnabled());
        }
        // Closed before the next case opens its viewer, because openDeck takes whatever controller
        // the split view presents.
        closeViewer(viewer);
    }
}

TEST_F(PdfSlidesTest, EachFailureShowsItsAlertAndKeepsTheRows) {
    tree().addFile(ann(), "/FILE/t/taken.slist", "<SlideListInfo/>");
    struct Case {
        const char* name;
        // Typed without extension. The forced answers are registered for the full path, so "big"
        // has to match /FILE/t/big.slist.
        std::string typed;
        // Run after the viewer has opened, so that a switched-off network affects the save and not
        // the opening.
        std::function<void()> prepare;
        // Keys for localizedString. The last button is the one that declines in the question about
        // replacing, so that case ends without a second upload.
        std::vector<std::string> alerts;  // titles in order; each answered by its last button
        // 0 means that the viewer stops the save itself, as it does without a network, with an
        // empty name or without permission. 1 means that the server's answer caused the alert.
        std::size_t sent;                 // uploads made
    };
    const std::vector<Case> cases = {
        {"no network", "offline", [] { CurrentNetworkStatus::setDebug(true); }, {"Network Error"}, 0},
        {"too large", "big",
         [this] { server_->endpoint().uploads().force("/FILE/t/big.slist", emu::ForcedUploadAnswer::TooLarge); },
         {"message_upload_failed_maxsize2"}, 1},
        {"server error", "broken",
         [this] { server_->endpoint().uploads().force("/FILE/t/broken.slist", emu::ForcedUploadAnswer::ServerError); },
         {"warning"}, 1},
        {"a name taken, not replaced", "taken", [] {}, {"message_question_file_exist_update"}, 1},
        {"an empty name", "", [] {}, {"message_please_input_file_name"}, 0},
        {"its own name without permission", "talk", [this] { readOnlyList = true; },
         {"message_can_not_update_for_no_permission"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readOnlyList = false;
        auto viewer = openTalk(1);
        ASSERT_TRUE(viewer);
        c.prepare();
        // The viewer was opened with edit permission 1. Both values are withdrawn on its own
        // record, the one consulted when the typed name is the list's own.
        if (readOnlyList) {
            viewer->fileInfo()->setCanEdit(0);
            viewer->fileInfo()->setEditpermission(0);
        }
        // An unsaved change, so that canShowSlideExitDialog has something to report after the
        // failure.
        viewer->arrayPdfInfoModelEdit()[0]->isSelected = false;
        // Taken after the change and before the save, so it holds the rows that the failed save
        // has to leave in place.
        const Rows before = PdfInfoModel::createArrayPdfInfoModelEdit(viewer->arrayPdfInfoModelEdit());
        pressSave(*viewer);
        saveAs(c.typed);
        for (const std::string& title : c.alerts) {
            EXPECT_EQ(alertTitle(), ns::localizedString(title));
            const auto shown = ui::ScreenInspector::currentAlert();
            ASSERT_TRUE(shown);
            // The title "warning" is a general one, so the message is checked as well to tell
            // which failure was shown.
            if (title == "warning") {
                EXPECT_EQ(shown->message, ns::localizedString("get_folder_failed"));
            }
            dismissAlert(shown->buttons.back().title);
        }
        EXPECT_EQ(alertTitle(), "");
        EXPECT_EQ(slideUploads().size(), c.sent);
        // Restored for each case before closing, so that neither the closing nor the next opening
        // runs without a network.
        CurrentNetworkStatus::setDebug(false);
        // The rows are kept, the list can be saved again.
        ASSERT_EQ(viewer->arrayPdfInfoModelEdit().size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(PdfInfoModel::isSamePdfInfoModel(viewer->arrayPdfInfoModelEdit()[i], before[i]));
        // A failed save must not count as saved: the change is still pending and closing would
        // still ask about it.
        EXPECT_TRUE(viewer->canShowSlideExitDialog());
        // Neither the open list nor the file whose name was tried may have been touched by an
        // attempt that failed or was declined.
        EXPECT_EQ(content("/FILE/t/talk.slist"), kTalk);
        EXPECT_EQ(content("/FILE/t/taken.slist"), "<SlideListInfo/>");
        server_->endpoint().uploads().clearForced();
        closeViewer(viewer);
    }
}

TEST_F(PdfSlidesTest, ANameTakenThatIsGoneBeforeTheAnswerIsNotWritten) {
    tree().addFile(ann(), "/FILE/t/taken.slist", "<SlideListInfo/>");
    auto viewer = openTalk(1);
    ASSERT_TRUE(viewer);
    pressSave(*viewer);
    saveAs("taken");
    EXPECT_EQ(alertTitle(), ns::localizedString("message_question_file_exist_update"));
    // Removed between the question and its answer. Replacing needs the existing file's record for
    // the stamp and permission, and that look-up now finds nothing.
    tree().remove(ann(), "/FILE/t/taken.slist", {});
    dismissAlert(ns::localizedString("alert_yes"));
    // The look-up's own alert, and nothing sent after the first try.
    EXPECT_NE(alertTitle(), "");
    while (!alertTitle().empty()) dismissAlert(ui::ScreenInspector::currentAlert()->buttons.back().title);
    // This is the POST that was answered with "exists". The failed look-up must not lead to a PUT
    // that would create the file again.
    EXPECT_EQ(slideUploads().size(), 1u);
    EXPECT_FALSE(tree().find(ann(), "/FILE/t/taken.slist"));
    EXPECT_EQ(viewer->arrayPdfInfoModelEdit().size(), 4u);
    closeViewer(viewer);
}

TEST_F(PdfSlidesTest, SlideModeTwoHandsThePagesOverAndCloses) {
    auto viewer = openDeck({{"isSlideMode2", "1"}});
    ASSERT_TRUE(viewer);
    useSlide(*viewer, 2);
    // The taps leave page indexes 2 and 0 in that order. Page index 1 goes in and out and must
    // leave no gap in the numbering, so slides 0 and 1 are expected.
    useSlide(*viewer, 0);
    useSlide(*viewer, 1);
    useSlide(*viewer, 1);  // taken out again
    Rows handed;
    int handOvers = 0;
    bool closedFirst = false;
    ns::ObserverToken save2(ns::NotificationCenter::defaultCenter(),
                            ns::NotificationCenter::defaultCenter().addObserver(
                                PdfImageViewController::kNotificationGoToSlideSave2, [&](const ns::Notification& note) {
                                    ++handOvers;
                                    // The pointer form of any_cast gives null for another payload
                                    // type instead of throwing. The list then stays empty and the
                                    // size check below reports it.
                                    if (auto* rows = std::any_cast<Rows>(&note.payload)) handed = *rows;
                                }));
    ns::ObserverToken save3(
        ns::NotificationCenter::defaultCenter(),
        ns::NotificationCenter::defaultCenter().addObserver(PdfImageViewController::kNotificationGoToSlideSave3,
                                                            [&](const ns::Notification&) {
                                                                // Sampled at the moment of the notification, to show
                                                                // that it is posted once the viewer has left the
                                                                // screen and not merely before the test ends.
                                                                closedFirst = !host_->split->presentedViewController();
                                                            }));
    pressSave(*viewer);
    EXPECT_EQ(handOvers, 1);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0]->indexPageNo, 2);
    EXPECT_EQ(handed[1]->indexPageNo, 0);
    EXPECT_EQ(handed[0]->slideNum, 0);
    EXPECT_EQ(handed[1]->slideNum, 1);
    // Copies: the viewer's rows are its own.
    EXPECT_NE(handed[0], viewer->arrayPdfInfoModelEdit()[0]);
    // The closing finishes later than the save action, so the main loop is served until the second
    // notification arrives.
    ASSERT_TRUE(serveMainUntil([&] { return closedFirst; }));
    EXPECT_EQ(host_->split->presentedViewController(), nullptr);
    // Mode 2 only passes the pages on to the receiver of the notification and writes no list
    // itself.
    EXPECT_TRUE(slideUploads().empty());
    // The viewer has closed itself, so closeViewer is not needed and dropping the reference is
    // enough.
    viewer.reset();
    settle();
}

}  // namespace slidestest
