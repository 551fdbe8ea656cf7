// The small result records: a companion's XML element and emptiness, the lock error's start
// value, a download response's copy, and the descriptions of all three.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "Classes/data/CloudResponse.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/FileLockError.h"
#include "platform/graphics/Image.h"
#include "platform/xml/XmlDocument.h"

namespace {

using std::nullopt;
using std::optional;
using std::string;

// The companion read from the root element of the text.
std::shared_ptr<CompanionInfo> companionFrom(const string& xml) {
    // A text that does not parse is reported as a failure without ending the test, and the caller
    // gets a companion that was never read instead of a null pointer, so the checks that follow
    // can still dereference it.
    auto document = ns::XmlDocument::parse(xml);
    EXPECT_TRUE(document) << xml;
    auto companion = std::make_shared<CompanionInfo>();
    if (document) companion->xmlElement2Entity(document->root());
    return companion;
}

TEST(CompanionInfoTest, ElementFormRoundTripsUnderAnyName) {
    CompanionInfo companion;
    EXPECT_EQ(companion.entityName(), "CompanionInfo");
    companion.setUser_id("u-001");
    companion.setUser_nm("山田 <太郎> & Co");
    companion.setUser_key(nullopt);

    auto document = companion.entity2XmlElement();
    ASSERT_TRUE(document);
    // The three children come in a fixed order and each carries its type. A field without a value
    // still gets an empty element, so the missing value cannot be told from empty text once it has
    // been written. Markup characters in the name are escaped.
    EXPECT_EQ(document.root().toString(),
              "<CompanionInfo><user_id type=\"string\">u-001</user_id>"
              "<user_nm type=\"string\">山田 &lt;太郎&gt; &amp; Co</user_nm>"
              "<user_key type=\"string\"/></CompanionInfo>");

    // The event code renames the element; the reader takes any name and namespace.
    companion.setEntityName("UserInfo");
    auto renamed = companion.entity2XmlElement();
    EXPECT_EQ(renamed.root().name(), "UserInfo");
    auto copy = companionFrom(renamed.serialize());
    EXPECT_EQ(copy->user_id(), "u-001");
    EXPECT_EQ(copy->user_nm(), "山田 <太郎> & Co");
    EXPECT_EQ(copy->user_key(), "");  // no value becomes the empty text
    EXPECT_EQ(copy->entityName(), "CompanionInfo");

    // Children are found by their local name, whatever the prefix and the order, and the first of
    // two equal ones counts: user_id is u2, not the later text. The copy above also showed that
    // the element's name is not taken over into the record.
    auto namespaced = companionFrom(
        "<s:SubstitutionInfo xmlns:s=\"urn:x\"><s:user_key>k9</s:user_key><s:user_id>u2</s:user_id>"
        "<s:user_id>ignored</s:user_id></s:SubstitutionInfo>");
    EXPECT_EQ(namespaced->user_id(), "u2");
    EXPECT_EQ(namespaced->user_key(), "k9");
}

TEST(CompanionInfoTest, MissingChildrenKeepValuesAndDecideEmptiness) {
    struct Case {
        const char* xml;
        optional<string> id;
        optional<string> name;
        optional<string> key;
        bool empty;
    };
    // A missing child turns a field without a value into empty text, so the rows expect "" and not
    // a missing value. A record is empty when all three fields are empty text; the name alone
    // makes the first row not empty.
    const Case cases[] = {
        {"<UserInfo><user_nm>Sato</user_nm></UserInfo>", "", "Sato", "", false},
        {"<UserInfo/>", "", "", "", true},
        {"<UserInfo><other>x</other></UserInfo>", "", "", "", true},
        {"<UserInfo><user_id></user_id><user_nm/><user_key/></UserInfo>", "", "", "", true},
        {"<UserInfo><user_id>a</user_id><user_nm>b</user_nm><user_key>c</user_key></UserInfo>", "a", "b", "c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto companion = companionFrom(c.xml);
        EXPECT_EQ(companion->user_id(), c.id);
        EXPECT_EQ(companion->user_nm(), c.name);
        EXPECT_EQ(companion->user_key(), c.key);
        EXPECT_EQ(companion->isEmpty(), c.empty);
    }

    // A record never read holds no values, which is not empty text.
    CompanionInfo fresh;
    EXPECT_FALSE(fresh.isEmpty());
    // A child that is missing keeps the current value.
    auto companion = companionFrom("<UserInfo><user_id>a</user_id><user_nm>b</user_nm></UserInfo>");
    auto document = ns::XmlDocument::parse("<UserInfo><user_nm>c</user_nm></UserInfo>");
    // The second reading goes into a companion that already has values. The name changes from b to
    // c, and the id, which the new element lacks, stays a.
    companion->xmlElement2Entity(document->root());
    EXPECT_EQ(companion->user_id(), "a");
    EXPECT_EQ(companion->user_nm(), "c");
}

TEST(SmallResultRecordsTest, StartValuesAndResponseCopy) {
    FileLockError lockError;
    EXPECT_EQ(lockError.type(), FileLockError::kTypeNone);
    // The number itself is checked because 0 already means locked, as the description test below
    // shows. A type that merely started at zero would report a lock that nobody holds.
    EXPECT_EQ(lockError.type(), -1);
    EXPECT_FALSE(lockError.lockingUserName());
    EXPECT_FALSE(lockError.lockingUserID());

    CloudResponse empty;
    EXPECT_EQ(empty.res(), 0);
    EXPECT_FALSE(empty.localFileMoved() || empty.imageData() || empty.thumbnailImage() ||
                 empty.thumbnailImagePath());

    CloudResponse response;
    response.setRes(1);
    auto bytes = std::make_shared<const ns::Data>(ns::Data{1, 2, 3});
    response.setImageData(bytes);
    auto image = ui::Image::render(cg::Size{4, 3}, 1, true, [](cg::Context&) {});
    response.setThumbnailImage(image);
    response.setThumbnailImagePath("/tmp/thumb.png");
    response.setLocalFileMoved("/tmp/moved.pdf");

    CloudResponse copy;
    // The target starts with a value of its own, so the check shows that copying overwrites fields
    // and does not just fill vacant ones.
    copy.setLocalFileMoved("/tmp/stale");
    copy.copyself(response);
    EXPECT_EQ(copy.res(), 1);
    EXPECT_EQ(copy.imageData().get(), bytes.get());  // the same bytes, shared
    EXPECT_EQ(copy.thumbnailImage().get(), image.get());
    EXPECT_EQ(copy.thumbnailImagePath(), "/tmp/thumb.png");
    EXPECT_EQ(copy.localFileMoved(), "/tmp/moved.pdf");

    // Copying an empty response clears every field.
    copy.copyself(empty);
    EXPECT_EQ(copy.res(), 0);
    EXPECT_FALSE(copy.localFileMoved() || copy.imageData() || copy.thumbnailImage() || copy.thumbnailImagePath());
    copy.copyself(copy);
    EXPECT_EQ(copy.res(), 0);
}

TEST(SmallResultRecordsTest, DescriptionsListEachField) {
    // The object's address differs from run to run, so it is replaced by fixed text before the
    // descriptions are compared.
    const std::regex address("0x[0-9a-f]+");
    auto withoutAddress = [&](const string& text) { return std::regex_replace(text, address, "0x@"); };

    CompanionInfo companion;
    companion.setUser_id("u1");
    companion.setUser_nm("Ito");
    // Texts stand in quotes and a missing value is written as <null> without them, so a missing
    // key cannot be mistaken for a text.
    EXPECT_EQ(withoutAddress(companion.description()),
              "<CompanionInfo: 0x@;\nuser_id = \"u1\";\nuser_nm = \"Ito\";\nuser_key = <null>>");

    FileLockError lockError;
    lockError.setType(FileLockError::kTypeLocked);
    lockError.setLockingUserName("Kato");
    EXPECT_EQ(withoutAddress(lockError.description()),
              "<FileLockError: 0x@;\ntype = 0;\nlockingUserName = \"Kato\";\nlockingUserID = <null>>");

    CloudResponse response;
    response.setRes(9);
    // The parentheses make twelve zero bytes, where braces would list the bytes themselves as in
    // the copy test. The description gives the length and not the content.
    response.setImageData(std::make_shared<const ns::Data>(ns::Data(12, 0)));
    EXPECT_EQ(withoutAddress(response.description()),
              "<CloudResponse: 0x@;\nres = 9;\nlocalFileMoved = <null>;\nimageData = {length = 12};\n"
              "thumbnailImage = <null>;\nthumbnailImagePath = <null>>");
    response.setThumbnailImage(ui::Image::render(cg::Size{4, 3}, 1, true, [](cg::Context&) {}));
    EXPECT_NE(response.description().find("thumbnailImage = <Image: 4x3>"), string::npos);
}

}  // namespace
