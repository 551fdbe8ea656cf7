// The form-data layer of the document viewer: the data file written from the page's JSON, the
// photo element, the alert dispatch of the form's web view, and the operations of the viewer on
// an unpacked form (data file, photos, re-packing) without a web engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <minizip/unzip.h>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/EHTMLFormData.h"
#include "Classes/viewers/EHTMLWebView.h"
#include "Classes/viewers/Kolbrand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Checks the path of form data at three levels. Plain strings go through the EHTMLFormData
// functions first, then alert texts go through EHTMLWebView to a recording delegate. Last, a
// fixture packs a small form in a temporary home, lets DocViewController unpack it, and compares
// both the unpacked folder and the re-packed archive after each write. The fixture sets the home
// directory and the app delegate before it creates a package or a viewer, because the store's
// paths and the settings come from them.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>";

// Strings and objects give an element content, while numbers, booleans, null and arrays leave it
// empty, so "d":5 ends as an empty d element. Input that does not parse to an object still gives a
// complete file with an empty root.
TEST(EHTMLFormDataTest, TheDataFileFollowsTheObjectInItsKeyOrder) {
    struct Case {
        const char* what;
        std::string json;
        std::string body;  // between <root> and </root>
    };
    const std::vector<Case> cases = {
        {"string, object, number", R"({"a":"text","b":{"c":"inner"},"d":5})", "<a>text</a><b><c>inner</c></b><d></d>"},
        {"key order kept", R"({"z":"1","a":"2","m":"3"})", "<z>1</z><a>2</a><m>3</m>"},
        {"other values leave the element empty", R"({"n":null,"t":true,"f":false,"arr":["x"],"num":1.5})",
         "<n></n><t></t><f></f><arr></arr><num></num>"},
        {"text is escaped", R"({"v":"<b>&amp;</b> \"q\" 'a'"})", "<v>&lt;b&gt;&amp;amp;&lt;/b&gt; \"q\" 'a'</v>"},
        {"keys that are not XML names are skipped", R"({"bad key":"1","1x":"2","a:b":"3","<x>":"4","ok-key.2":"5","_u":"6"})",
         "<ok-key.2>5</ok-key.2><_u>6</_u>"},
        {"Japanese keys and text", R"({"氏名":"山田"})", "<氏名>山田</氏名>"},
        // Line breaks and tabs as references: the file stays one line and a CR reads back as a CR.
        {"line breaks and tabs", R"({"m":"a\r\nb\tc\rd"})", "<m>a&#13;&#10;b&#9;c&#13;d</m>"},
        {"control characters become U+FFFD", "{\"c\":\"a\\u0001b\"}", "<c>a\xEF\xBF\xBD" "b</c>"},
        {"lone surrogates become U+FFFD", R"({"s":"\ud800x","t":"\udc00","u":"\ud83d\ude00"})",
         "<s>\xEF\xBF\xBDx</s><t>\xEF\xBF\xBD</t><u>\xF0\x9F\x98\x80</u>"},
        {"malformed UTF-8 becomes U+FFFD", "{\"k\":\"a\xff" "b\"}", "<k>a\xEF\xBF\xBD" "b</k>"},
        {"not JSON", "not json", ""},
        {"an array", "[1,2]", ""},
        {"a string", "\"text\"", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the whole file text, so added whitespace or a changed header fails every row.
        EXPECT_EQ(EHTMLFormData::xmlFromJSONText(c.json), kHead + c.body + "</root>");
    }
}

TEST(EHTMLFormDataTest, ThePhotoElementIsFilledOrAdded) {
    struct Case {
        const char* what;
        std::string xml;
        // None when there is nowhere to put the name, in which case the caller has no text to
        // write.
        std::optional<std::string> text;
        // An empty string means the element was there but held nothing; none means no filled or
        // empty element was found, so there is no old photo to delete.
        std::optional<std::string> oldName;
    };
    // An opening tag counts only with a closing tag after it. In the row with the tags reversed no
    // pair exists, so a new element goes in just before the closing root tag and the stray tags
    // stay.
    const std::vector<Case> cases = {
        {"empty element", kHead + "<pagephotosrc></pagephotosrc></root>", kHead + "<pagephotosrc>new.jpg</pagephotosrc></root>", ""},
        {"old photo", kHead + "<a>1</a><pagephotosrc>old.jpg</pagephotosrc></root>",
         kHead + "<a>1</a><pagephotosrc>new.jpg</pagephotosrc></root>", "old.jpg"},
        {"no element", kHead + "<a>1</a></root>", kHead + "<a>1</a><pagephotosrc>new.jpg</pagephotosrc></root>", std::nullopt},
        {"only the closing tag before the opening one", kHead + "</pagephotosrc><pagephotosrc></root>",
         kHead + "</pagephotosrc><pagephotosrc><pagephotosrc>new.jpg</pagephotosrc></root>", std::nullopt},
        {"neither element nor root", "<other/>", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto change = EHTMLFormData::withPhotoName(c.xml, "new.jpg");
        EXPECT_EQ(change.text, c.text);
        EXPECT_EQ(change.oldName, c.oldName);
    }
    EXPECT_EQ(EHTMLFormData::changeImageScript("img1.5.jpg"), "changeImageValue('img1.5.jpg');");
    // Each character that could end the quoted argument is escaped: the quote and the backslash
    // get a backslash, the line break becomes \n, and the less-than sign becomes \x3C so that no
    // closing script tag appears in the text.
    EXPECT_EQ(EHTMLFormData::changeImageScript("a'); alert('x\\\n</script>"),
              "changeImageValue('a\\'); alert(\\'x\\\\\\n\\x3C/script>');");
    // A plain name stays inside the folder it is joined to, so empty names, the two dot names and
    // names with either kind of slash are refused.
    for (const std::string name : {"", ".", "..", "a/b", "../x", "a\\b"}) EXPECT_FALSE(EHTMLFormData::isPlainFileName(name)) << name;
    EXPECT_TRUE(EHTMLFormData::isPlainFileName("img1.jpg"));
}

// Keeps the calls of all four kinds in one list, so a test checks their order and count together
// as well as their arguments.
class RecordingFormDelegate : public EHTMLWebViewDelegate {
public:
    // The prefix makes a call with empty text visible, as "xml:".
    void writeToLocalXML(const std::string& text) override { calls.push_back("xml:" + text); }
    void writeToLocalImages(const ui::ImagePtr&) override { calls.push_back("images"); }
    void openLocalImagesLoad() override { calls.push_back("load"); }
    void openLocalCamera() override { calls.push_back("camera"); }
    std::vector<std::string> calls;
};

// Four alerts give three calls. The two command words together produce a single "load", and the
// other texts, the JSON and even the empty one, are passed on unchanged as form data.
TEST(EHTMLWebViewTest, AlertTextsAreDispatched) {
    ns::RunLoop::setMainThread();
    auto web = std::make_shared<EHTMLWebView>();
    auto delegate = std::make_shared<RecordingFormDelegate>();
    web->setEhtmlDelegate(delegate);
    for (const std::string text : {"takeaPhoto", "setImages", R"({"a":"1"})", ""})
        web->runJavaScriptAlertPanelWithMessage(*web, text, "");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"load", R"(xml:{"a":"1"})", "xml:"}));
}

// Reads in binary so that the comparison is byte for byte. A missing file reads as an empty
// string, which fails against the non-empty texts expected here.
std::string ehtmlFormDataReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a later step packs or reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Lists the entries of an archive in sorted order. An archive that cannot be opened gives an empty
// list, so a missing package fails the checks on names or count.
std::vector<std::string> namesIn(const fs::path& archive) {
    std::vector<std::string> names;
    unzFile unz = unzOpen64(archive.c_str());
    if (!unz) return names;
    for (int status = unzGoToFirstFile(unz); status == UNZ_OK; status = unzGoToNextFile(unz)) {
        // minizip ends the name with a zero only when it is shorter than the buffer, so entry
        // names must stay below 512 bytes.
        char name[512] = {};
        unzGetCurrentFileInfo64(unz, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        names.emplace_back(name);
    }
    unzClose(unz);
    // Sorting frees the expected lists from the order in which the folder was walked while
    // packing.
    std::sort(names.begin(), names.end());
    return names;
}

// A form package "survey.ehtml" in the temporary store, unpacked by the viewer (no web view).
class FormDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        // Comes before any path is asked for, so that the temporary store lies in this test's own
        // directory.
        ns::FileManager::setHomeDirectory(home.str());
        delegate = std::make_shared<AppDelegateShared>();
        delegate->setConfig(std::make_shared<OemConfig>());
        delegate->setSettings(std::make_shared<Settings>());
        commonAppDelegate::setObject(delegate);
    }
    void makePackage() {
        const fs::path source = scratch.path() / "survey";
        writeText(source / "survey.html", "<html></html>");
        // The data file's text is taken at this moment; a test that wants another one sets
        // dataFile before openForm.
        writeText(source / "data" / "ehtml.xml", dataFile);
        package = Path::fullPathOfTempFile("survey.ehtml", std::nullopt);
        fs::create_directories(fs::path(package).parent_path());
        Kolbrand::encodezipFromPath(source.string(), package, true);
        // Stored before the viewer is made, whose arguments give just a display name and a path
        // that is not the package's local one.
        commonAppDelegate::settings()->setLocalPathOfCurrentFile(package);
    }
    // Drops the viewer while the delegate and the home directory are still set, then clears both
    // globals so that the next test starts without them.
    void TearDown() override {
        viewer.reset();
        commonAppDelegate::setObject(nullptr);
        ns::FileManager::setHomeDirectory("");
    }
    // Unpacking is finished when initWithDisplayName returns: folder and result are checked
    // without running the run loop.
    void openForm() {
        makePackage();
        viewer = DocViewController::initWithDisplayName("survey.ehtml", "/FILE/t/survey.ehtml", "1", true, false, false);
        ASSERT_TRUE(viewer->formFolder());
        ASSERT_TRUE(viewer->zipResult());
    }
    static ui::ImagePtr redPicture() {
        auto bitmap = std::make_shared<cg::Bitmap>(8, 8, cg::PixelFormat::ARGB32);
        bitmap->fill({255, 0, 0, 255});
        return ui::Image::withBitmap(bitmap);
    }

    // Both directories are declared before the delegate and the viewer, and members are destroyed
    // in reverse order, so the directories outlive them.
    testsupport::TempDir home;
    testsupport::TempDir scratch;
    std::string dataFile = kHead + "<pagephotosrc></pagephotosrc></root>";
    std::string package;
    std::shared_ptr<AppDelegateShared> delegate;
    std::shared_ptr<DocViewController> viewer;
};

TEST_F(FormDataTest, WritingTheFormDataRewritesTheFileAndRepacksThePackage) {
    openForm();
    const fs::path folder = *viewer->formFolder();
    EXPECT_EQ(viewer->ehtmlUrlPath(), (folder / "survey.html").string());
    // The JSON replaces the whole data file; the photo element from the package is not carried
    // over.
    viewer->writeToLocalXML(R"({"a":"x","b":{"c":"y"},"d":1})");
    EXPECT_EQ(ehtmlFormDataReadText(folder / "data" / "ehtml.xml"),
              kHead + "<a>x</a><b><c>y</c></b><d></d></root>");
    EXPECT_EQ(namesIn(package), (std::vector<std::string>{"survey/data/ehtml.xml", "survey/survey.html"}));
    // The package unpacks to the new data.
    testsupport::TempDir out;
    ASSERT_TRUE(Kolbrand::decodezipFromPath(package, out.str()));
    EXPECT_EQ(ehtmlFormDataReadText(out.path() / "survey" / "data" / "ehtml.xml"),
              kHead + "<a>x</a><b><c>y</c></b><d></d></root>");
}

TEST_F(FormDataTest, APhotoFillsTheElementAndReplacesOnlyAPlainOldPhoto) {
    openForm();
    const fs::path folder = *viewer->formFolder();
    viewer->writeToLocalImages(redPicture());
    const std::string first = ehtmlFormDataReadText(folder / "data" / "ehtml.xml");
    // 14 is the length of the opening tag: 12 letters and two brackets. The name runs from there
    // to the closing tag.
    const auto start = first.find("<pagephotosrc>") + 14;
    const std::string name = first.substr(start, first.find("</pagephotosrc>") - start);
    EXPECT_EQ(name.rfind("img", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    EXPECT_TRUE(fs::exists(folder / name));
    // The page, the data file and the new photo.
    EXPECT_EQ(namesIn(package).size(), 3u);

    // An old name that is not a plain name deletes nothing.
    writeText(scratch.path() / "outside.jpg", "keep");
    // Joined to the form folder, this relative path leads to the real file outside, so the file's
    // survival shows that the name was refused.
    const std::string climbing = fs::relative(scratch.path() / "outside.jpg", folder).string();
    writeText(folder / "data" / "ehtml.xml", kHead + "<pagephotosrc>" + climbing + "</pagephotosrc></root>");
    viewer->writeToLocalImages(redPicture());
    EXPECT_EQ(ehtmlFormDataReadText(scratch.path() / "outside.jpg"), "keep");
    // A plain old name is deleted when a new photo replaces it.
    writeText(folder / "old.jpg", "old");
    writeText(folder / "data" / "ehtml.xml", kHead + "<pagephotosrc>old.jpg</pagephotosrc></root>");
    viewer->writeToLocalImages(redPicture());
    EXPECT_FALSE(fs::exists(folder / "old.jpg"));
    // Nothing without a picture.
    const std::string before = ehtmlFormDataReadText(folder / "data" / "ehtml.xml");
    // A null picture must leave the data file byte for byte as it was.
    viewer->writeToLocalImages(nullptr);
    EXPECT_EQ(ehtmlFormDataReadText(folder / "data" / "ehtml.xml"), before);
}

TEST_F(FormDataTest, ADataFileWithoutThePhotoPlaceIsLeftAsItIs) {
    // Set before openForm, which packs the text.
    dataFile = "<other/>";
    openForm();
    const fs::path folder = *viewer->formFolder();
    viewer->writeToLocalImages(redPicture());
    EXPECT_EQ(ehtmlFormDataReadText(folder / "data" / "ehtml.xml"), "<other/>");
    // The photo is still written and packed.
    int photos = 0;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().extension() == ".jpg") ++photos;
    EXPECT_EQ(photos, 1);
    EXPECT_EQ(namesIn(package).size(), 3u);
}

TEST_F(FormDataTest, FormFoldersLieInsideTheTemporaryStore) {
    const std::string store = Path::temporaryDirectory();
    struct Case {
        std::string package;
        std::string displayName;
        std::optional<std::string> folder;
    };
    // The folder is the package's directory plus the display name without its extension; the
    // package's own name does not matter. "...ehtml" would leave ".." and "..ehtml" would leave
    // ".", so both give none. The last row shares the store's leading characters but is a sibling
    // directory, so comparing text prefixes alone would not do.
    const std::vector<Case> cases = {
        {store + "/other/x.ehtml", "request.ehtml", store + "/other/request"},
        {store + "/x.ehtml", "request.ehtml", store + "/request"},
        {store + "/other/x.ehtml", "...ehtml", std::nullopt},
        {store + "/other/x.ehtml", "..ehtml", std::nullopt},
        {store + "/other/x.ehtml", "a/b.ehtml", std::nullopt},
        {store + "/../x.ehtml", "request.ehtml", std::nullopt},
        {"/tmp/x.ehtml", "request.ehtml", std::nullopt},
        {"relative/x.ehtml", "request.ehtml", std::nullopt},
        {store + "-other/x.ehtml", "request.ehtml", std::nullopt},
    };
    for (const auto& c : cases) {
        // The packages in the table do not exist; the answer comes from the path text.
        EXPECT_EQ(DocViewController::formFolderFor(c.package, c.displayName), c.folder) << c.package << " " << c.displayName;
    }
}

}  // namespace
