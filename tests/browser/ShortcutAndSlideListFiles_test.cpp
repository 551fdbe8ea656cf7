// The two small XML files the browser writes and reads: favourite shortcuts (FvrtFileInfo) and
// slide lists (SlideListModel): what is written byte for byte, what reads back, and hostile or
// broken files, which end as the empty record or no rows.
#include <gtest/gtest.h>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FvrtFileInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/slides/SlideListModel.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

// Turns the written bytes into text so that they can be compared with literals.
std::string asText(const ns::Data& data) { return std::string(data.begin(), data.end()); }

// Gives every test a data manager and a signed-in name, which the shortcut writer needs for its
// owner element.
class ShortcutAndSlideListFilesTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        makeManager();
        // No record below sets an owner, yet each written file is expected to say demo; it comes
        // from this name.
        commonAppDelegate::configDefine()->setUserName(std::string("demo"));
    }
};

TEST_F(ShortcutAndSlideListFilesTest, AShortcutIsWrittenAsOneLineAndReadsBackUnchanged) {
    // An empty uk means the field is left unset on the record, so no resourceUrl element is
    // expected.
    struct Case {
        std::int64_t linkType;
        std::string link, uk;
        const char* written;  // nullptr: not checked byte for byte
    };
    // The link is written raw inside CDATA, while the target is escaped as element text: a&b.txt
    // becomes a&amp;b.txt. The last two rows contain the sequence that ends a CDATA section, so a
    // link copied in unchanged would be cut there. They are checked by reading back only.
    const Case cases[] = {
        {0, "/FOLDER/Notes", "",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo><linkType>0</linkType><linkFullPath><![CDATA[/FOLDER/"
         "Notes]]></linkFullPath><owner>demo</owner></FavoriteInfo>"},
        {1, "/FOLDER/Notes", "/FILE/Notes/shopping.txt",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo><linkType>1</linkType><linkFullPath><![CDATA[/FOLDER/"
         "Notes]]></linkFullPath><owner>demo</owner><resourceUrl>/FILE/Notes/shopping.txt</resourceUrl></FavoriteInfo>"},
        {3, "/SHAREFOLDER/R&D <new>", "/SHAREFILE/R&D <new>/a&b.txt",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo><linkType>3</linkType><linkFullPath><![CDATA[/"
         "SHAREFOLDER/R&D <new>]]></linkFullPath><owner>demo</owner><resourceUrl>/SHAREFILE/R&amp;D &lt;new&gt;/"
         "a&amp;b.txt</resourceUrl></FavoriteInfo>"},
        {2, "/FOLDER/odd]]>name]]>", "", nullptr},
        {1, "/FOLDER/x", "/FILE/x/]]>&<'\".txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        FvrtFileInfo info;
        info.linkType = c.linkType;
        info.linkFullPath = c.link;
        if (!c.uk.empty()) info.uk = c.uk;
        const ns::Data bytes = info.createXMLDataFromSelf2();
        if (c.written) {
            EXPECT_EQ(asText(bytes), c.written);
        }
        // This holds for the two rows without an expected text as well: a shortcut is one line.
        EXPECT_EQ(asText(bytes).find('\n'), std::string::npos);
        const auto read = FvrtFileInfo::createFileInfoFromNSData(&bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->linkType, c.linkType);
        EXPECT_EQ(read->linkFullPath, c.link);
        EXPECT_EQ(read->linkOwner, std::optional<std::string>("demo"));
        // A folder shortcut never carries a target.
        EXPECT_EQ(read->uk, c.uk.empty() ? std::nullopt : std::optional<std::string>(c.uk));
    }
}

TEST_F(ShortcutAndSlideListFilesTest, HostileOrBrokenShortcutsReadAsTheEmptyRecord) {
    // The second text breaks off after a readable path, which must be dropped and not half used.
    // The third would give /FOLDER/evil if its entity were expanded. The fourth refers to an
    // outside DTD, and the last is one byte over the size limit.
    const std::string cases[] = {
        "not xml at all",
        "<FavoriteInfo><linkType>1</linkType><linkFullPath>/FOLDER",
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"/FOLDER/evil\">]><FavoriteInfo><linkFullPath>&e;"
        "</linkFullPath></FavoriteInfo>",
        "<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"http://127.0.0.1:1/x.dtd\"><FavoriteInfo><linkFullPath>&ext;"
        "</linkFullPath></FavoriteInfo>",
        std::string(FvrtFileInfo::kMaxShortcutSize + 1, ' '),
    };
    for (const std::string& bytes : cases) {
        const auto read = FvrtFileInfo::createFileInfoFromNSData(bytes);
        // A refused file still gives a record, not null, so a caller has to look at the path to
        // see that nothing was read.
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->linkFullPath.value_or("").find("evil") != std::string::npos);
        // Only the first 60 characters are printed, because the last case is larger than the size
        // limit.
        EXPECT_TRUE(read->linkFullPath.value_or("").empty()) << bytes.substr(0, 60);
        EXPECT_FALSE(read->uk);
    }
}

// A list of three slides (a PDF's two pages around a picture), written out of order.
const char* kThreeSlides =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SlideListInfo>"
    "<PDF><FullPath><![CDATA[/SHAREFILE/Projects/brochure.pdf]]></FullPath><OwnerName><![CDATA[Alice]]></OwnerName>"
    "<Slide><SlideNum>3</SlideNum><PDFPageNo>5</PDFPageNo><RegistUsr>alice</RegistUsr></Slide>"
    "<Slide><SlideNum>1</SlideNum><PDFPageNo>2</PDFPageNo><RegistUsr>alice</RegistUsr></Slide></PDF>"
    "<Picture><FullPath><![CDATA[/FILE/Photos/a&b.jpg]]></FullPath><OwnerName><![CDATA[Demo User]]></OwnerName>"
    "<SlideNum>2</SlideNum><RegistUsr>demo</RegistUsr></Picture>"
    "</SlideListInfo>";

TEST_F(ShortcutAndSlideListFilesTest, ASlideListReadsIntoRowsInSlideOrderCountedFromZero) {
    // The reader flattens the per-file groups and sorts by slide number: the file holds 3, 1, 2
    // and the rows come out as 0, 1, 2.
    const auto rows = SlideListModel::getSlideDataFromXML(kThreeSlides);
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        bool picture;
        const char* path;
        std::int64_t slide, page;
        const char* user;
    };
    // Both numbers lose one on reading. SlideNum 3 with PDFPageNo 5 becomes slide 2, page 4, and a
    // picture, which has no page element, gets page 0.
    const Expected expected[] = {{false, "/SHAREFILE/Projects/brochure.pdf", 0, 1, "alice"},
                                 {true, "/FILE/Photos/a&b.jpg", 1, 0, "demo"},
                                 {false, "/SHAREFILE/Projects/brochure.pdf", 2, 4, "alice"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->isImagePIC, expected[i].picture);
        EXPECT_EQ(rows[i]->fullPathPDF, std::optional<std::string>(expected[i].path));
        EXPECT_EQ(rows[i]->slideNum, expected[i].slide);
        EXPECT_EQ(rows[i]->indexPageNo, expected[i].page);
        EXPECT_EQ(rows[i]->registerUser, std::optional<std::string>(expected[i].user));
        // Rows read from a list start out selected. Grouping drops unselected rows, so without
        // this a list read and written back would lose its slides.
        EXPECT_TRUE(rows[i]->isSelected);
    }
    EXPECT_EQ(rows[0]->OwnerName, std::optional<std::string>("Alice"));

    // The session's text is what the facade's opening reads; the installed reader answers the
    // first row for the slide list's first page.
    commonAppDelegate::settings()->setInitialContentOfCurrentFile(std::string(kThreeSlides));
    // The form without an argument takes its text from the session setting filled just above.
    EXPECT_EQ(SlideListModel::getSlideDataFromXML().size(), 3u);
    const auto first = SlideListModel::getFirstPageSlideDataFromXML(kThreeSlides);
    ASSERT_TRUE(first);
    // Slide 1 is the second Slide element of the PDF, with PDFPageNo 2, so its page counted from
    // zero is 1. Taking the first element in the file would give 4.
    EXPECT_EQ(first->indexPageNo, 1);
}

TEST_F(ShortcutAndSlideListFilesTest, GroupingNumbersAcrossAllFilesAndWritesTheListBack) {
    auto rows = SlideListModel::getSlideDataFromXML(kThreeSlides);
    // A fourth row with its own path and number 7. If it were not dropped, it would show up as a
    // third group.
    rows.push_back(SlideListModel::pictureRow(std::string("/FILE/x.png"), std::nullopt, 7, std::string("demo")));
    rows.back()->isSelected = false;  // dropped from the list
    const auto groups = SlideListModel::fullPathArrayForXml(rows);
    ASSERT_EQ(groups.size(), 2u);
    // The PDF leads because it holds the first slide, although /FILE would sort before /SHAREFILE.
    EXPECT_EQ(groups[0].first, "/SHAREFILE/Projects/brochure.pdf");
    ASSERT_EQ(groups[0].second.size(), 2u);
    // Numbers run through the whole list and do not restart in each file: the PDF keeps 0 and 2,
    // and the picture between them has 1.
    EXPECT_EQ(groups[0].second[0]->slideNum, 0);
    EXPECT_EQ(groups[0].second[1]->slideNum, 2);
    ASSERT_EQ(groups[1].second.size(), 1u);
    EXPECT_EQ(groups[1].second[0]->slideNum, 1);
    // The rows grouped are copies: the rows read keep their numbers.
    EXPECT_NE(groups[0].second[0], rows[0]);

    const std::string written = SlideListModel::slideListText(groups);
    // Writing adds the one back, so slide 0, page 1 becomes SlideNum 1, PDFPageNo 2. The text
    // differs from the one read only in the PDF's two Slide elements, which now stand in slide
    // order.
    EXPECT_EQ(written,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><SlideListInfo>"
              "<PDF><FullPath><![CDATA[/SHAREFILE/Projects/brochure.pdf]]></FullPath><OwnerName><![CDATA[Alice]]>"
              "</OwnerName><Slide><SlideNum>1</SlideNum><PDFPageNo>2</PDFPageNo><RegistUsr>alice</RegistUsr></Slide>"
              "<Slide><SlideNum>3</SlideNum><PDFPageNo>5</PDFPageNo><RegistUsr>alice</RegistUsr></Slide></PDF>"
              "<Picture><FullPath><![CDATA[/FILE/Photos/a&b.jpg]]></FullPath><OwnerName><![CDATA[Demo User]]>"
              "</OwnerName><SlideNum>2</SlideNum><RegistUsr>demo</RegistUsr></Picture></SlideListInfo>");
    // Read again, the list is the same three slides in the same order.
    const auto again = SlideListModel::getSlideDataFromXML(written);
    ASSERT_EQ(again.size(), 3u);
    // Only the three rows read back are compared; the dropped fourth row of the original vector is
    // never reached.
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_TRUE(PdfInfoModel::isSamePdfInfoModel(again[i], rows[i]));
}

TEST_F(ShortcutAndSlideListFilesTest, OddTextsSurviveAndHostileListsHaveNoRows) {
    // Path and owner are written as CDATA and the user as element text, so the odd characters go
    // through both ways of writing.
    const auto row = SlideListModel::pictureRow(std::string("/FILE/a]]>b&<c.jpg"), std::string("O]]>wner"), 0,
                                                std::string("u&<>"));
    // The group is built by hand, so this checks the writer and the reader without the grouping
    // step.
    const auto rows = SlideListModel::getSlideDataFromXML(SlideListModel::slideListText({{"/FILE/a]]>b&<c.jpg", {row}}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->fullPathPDF, std::optional<std::string>("/FILE/a]]>b&<c.jpg"));
    EXPECT_EQ(rows[0]->OwnerName, std::optional<std::string>("O]]>wner"));
    EXPECT_EQ(rows[0]->registerUser, std::optional<std::string>("u&<>"));

    // The last list is well formed, but its filler alone has the maximum size, so the surrounding
    // tags push it over the limit.
    for (const std::string& hostile :
         {std::string("<SlideListInfo><Picture>"), std::string("plain text"), std::string(),
          std::string("<!DOCTYPE s [<!ENTITY x \"/FILE/evil\">]><SlideListInfo><Picture><FullPath>&x;</FullPath>"
                      "<SlideNum>1</SlideNum></Picture></SlideListInfo>"),
          "<SlideListInfo>" + std::string(SlideListModel::kMaxSlideListSize, ' ') + "</SlideListInfo>"}) {
        EXPECT_TRUE(SlideListModel::getSlideDataFromXML(hostile).empty()) << hostile.substr(0, 40);
        // The first-page reader must agree with the row reader: no rows means a null result.
        EXPECT_FALSE(SlideListModel::getFirstPageSlideDataFromXML(hostile));
    }
}

}  // namespace
