// The chat message file: names and bodies byte for byte, the readers, the attachment-path check,
// and a message written to the emulator and read back through the listing.
#include <gtest/gtest.h>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/memo/ChatMessageFile.h"
#include "Classes/memo/ChatRoomListings.h"
#include "Classes/memo/MemoBinderStore.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "tests/memo/MemoTestSupport.h"

namespace {

// A tag is 36 characters: "chat" and 32 more. The same tag stands before and after the text, which
// is how the reader finds where the text ends.
const std::string kTag = "chat" + std::string(32, 'A');
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Takes the body through the same text-to-bytes step as a stored file, so the tables below can
// compare exact bytes, line ends included.
std::string bodyBytes(std::string_view text, const std::optional<ChatAttachment>& attachment) {
    const ns::Data data = textDataFromString(chatMessageBody(text, attachment));
    return std::string(data.begin(), data.end());
}

// What a reader gets: the bytes decoded as the file opener decodes them.
std::optional<std::vector<std::string>> readBack(const std::string& bytes) {
    // Bytes that cannot be decoded count as an empty string, for which the parser returns no
    // result at all.
    const auto text = stringFromTextData(ns::Data(bytes.begin(), bytes.end()));
    return parseChatTextXMLString(text.value_or(""));
}

TEST(ChatMessageFile, NamesCarryTheCutEncodedTextAndTheAttachmentBetweenTags) {
    const ChatAttachment plan{"plan.txt", "/SHAREFILE/Projects/plan.txt"};
    struct Case {
        std::string text;
        std::optional<ChatAttachment> attachment;
        std::string name;
    };
    // The 256 and 257 cases sit on both sides of the cut: the second loses its last character and
    // gives the same name as the first. An empty text leaves the two tags side by side, and
    // without an attachment nothing follows the second one.
    const Case cases[] = {
        {"a /", std::nullopt, kTag + "a%20%2F" + kTag},
        {std::string(256, 'x'), std::nullopt, kTag + std::string(256, 'x') + kTag},
        {std::string(257, 'x'), std::nullopt, kTag + std::string(256, 'x') + kTag},
        // Non-ASCII as upper-case escapes; hyphen, tilde and line feed unchanged.
        {"あ-~\n", std::nullopt, kTag + "%E3%81%82-~\n" + kTag},
        {"", plan, kTag + kTag + "%2FSHAREFILE%2FProjects%2Fplan.txt"},
        {"see", ChatAttachment{"F", "/SHAREFILE/F"}, kTag + "see" + kTag + "%2FSHAREFILE%2FF"},
    };
    for (const auto& c : cases) {
        const std::string name = chatMessageName(kTag, c.text, c.attachment);
        EXPECT_EQ(name, c.name) << c.text;
        const auto parts = parseChatMessageName(name);
        ASSERT_TRUE(parts) << c.text;
        EXPECT_EQ(parts->tag, kTag);
        // Compared with the cut text and not with the original, since the 257-character case
        // cannot get its last character back from the name.
        EXPECT_EQ(parts->text, nameTextPart(c.text));
        EXPECT_EQ(parts->attachmentPath, c.attachment ? c.attachment->path : "");
    }
}

TEST(ChatMessageFile, BodiesAreTheDocumentWithCdataAndCarriageReturnLineFeeds) {
    struct Case {
        std::string text;
        std::optional<ChatAttachment> attachment;
        std::string bytes;
    };
    // CDATA cannot contain "]]>", so the writer ends the section after "]]" and opens a new one
    // before ">". A reader joins the two sections and gets "x]]>y" back. Line feeds are stored as
    // "\r\n" and come back as "\n".
    const Case cases[] = {
        {"a /", std::nullopt, kDeclaration + "<chatcontent><chatdetail><![CDATA[a /]]></chatdetail></chatcontent>\r\n"},
        {"l1\nl2", std::nullopt,
         kDeclaration + "<chatcontent><chatdetail><![CDATA[l1\r\nl2]]></chatdetail></chatcontent>\r\n"},
        {"x]]>y", std::nullopt,
         kDeclaration + "<chatcontent><chatdetail><![CDATA[x]]]]><![CDATA[>y]]></chatdetail></chatcontent>\r\n"},
        {"", ChatAttachment{"plan.txt", "/SHAREFILE/Projects/plan.txt"},
         kDeclaration +
             "<chatcontent><chatdetail><![CDATA[]]></chatdetail><filename><![CDATA[plan.txt]]></filename>"
             "<attach><![CDATA[/SHAREFILE/Projects/plan.txt]]></attach></chatcontent>\r\n"},
        // An attachment that happens to be named "F" is still written.
        {"議事", ChatAttachment{"F", "/SHAREFILE/F"},
         kDeclaration +
             "<chatcontent><chatdetail><![CDATA[議事]]></chatdetail><filename><![CDATA[F]]></filename>"
             "<attach><![CDATA[/SHAREFILE/F]]></attach></chatcontent>\r\n"},
    };
    for (const auto& c : cases) {
        const std::string bytes = bodyBytes(c.text, c.attachment);
        EXPECT_EQ(bytes, c.bytes) << c.text;
        // A reader returns one part for a message without attachment and three for one with it:
        // text, name and path, in that order. Code that indexes the parts must check the size
        // first.
        std::vector<std::string> expected{c.text};
        if (c.attachment) expected = {c.text, c.attachment->name, c.attachment->path};
        EXPECT_EQ(readBack(bytes), expected) << c.text;
    }
    // The C form: "F" as the name means no attachment, whatever the path.
    EXPECT_EQ(makeChatTextXMLString("t", "F", "/SHAREFILE/x"), chatMessageBody("t", std::nullopt));
}

TEST(ChatMessageFile, BodiesFromOthersReadAsTheRulesSay) {
    using Parts = std::optional<std::vector<std::string>>;
    // An empty body gives no result, but a body that is not XML gives one empty text. The
    // attachment counts only if its name is present and not empty, the last of two details wins,
    // text inside nested elements is joined in, and the name of the root element does not matter.
    const std::pair<std::string, Parts> cases[] = {
        {"", std::nullopt},
        {"not xml at all", Parts{{""}}},
        {"<chatcontent><chatdetail>a</chatdetail><attach>/SHAREFILE/x</attach></chatcontent>", Parts{{"a"}}},
        {"<chatcontent><chatdetail>a</chatdetail><filename></filename><attach>/x</attach></chatcontent>",
         Parts{{"a"}}},
        {"<other><x>skip</x><chatdetail>one</chatdetail><chatdetail>two</chatdetail>"
         "<filename>n</filename><attach>p</attach></other>",
         Parts{{"two", "n", "p"}}},
        {"<c><chatdetail>&amp;&lt;<b>in</b></chatdetail></c>", Parts{{"&<in"}}},
        // Entities of a document's own DTD are not expanded, and nothing is fetched.
        {"<!DOCTYPE c [<!ENTITY e \"boom\"><!ENTITY x SYSTEM \"http://127.0.0.1:1/x\">]>"
         "<c><chatdetail>a&e;&x;b</chatdetail></c>",
         Parts{{"ab"}}},
    };
    for (const auto& [body, parts] : cases) EXPECT_EQ(parseChatTextXMLString(body), parts) << body;
}

TEST(ChatMessageFile, ListingNamesSplitOnlyIntoExactlyThreePieces) {
    // Splitting at the tag must leave three pieces: what is before it (empty), the text, and the
    // attachment path. One tag leaves two pieces and three tags leave four, so both are refused.
    EXPECT_FALSE(parseChatMessageName("chatshort"));
    EXPECT_FALSE(parseChatMessageName(kTag + "no second tag"));
    EXPECT_FALSE(parseChatMessageName(kTag + "a" + kTag + "b" + kTag));
    // The escape is cut off in the middle, so the text cannot be decoded and the whole name is
    // refused instead of showing half a character.
    EXPECT_FALSE(parseChatMessageName(kTag + "%E3%8" + kTag));
    EXPECT_TRUE(isDeletedChatMessageName("DELETEED_RESNAME_CHATPLAIN_Room/.CHAT./2026/01/x"));
    // An empty message consists of two tags and nothing else; it must not be taken for a deleted
    // one.
    EXPECT_FALSE(isDeletedChatMessageName(kTag + kTag));
}

TEST(ChatMessageFile, AttachmentPathsAreTakenOnlyInsideTheSharedTree) {
    // A path needs a shared prefix and something after it, with no empty, "." or ".." step, no
    // query or fragment, no control character and valid UTF-8. The bytes C2 85 are the control
    // character U+0085; that literal is split in two because the "b" would otherwise be read as
    // part of the hex escape.
    const std::pair<std::string, bool> cases[] = {
        {"/SHAREFILE/Projects/plan.txt", true},
        {"/SHAREFOLDER/Projects", true},
        {"/SHAREFILE/Projects/Attachment_Folder/20250312093000_123.jpg", true},
        {"共有フォルダ/Projects/plan.txt", true},
        {"/SHAREFILE/", false},
        {"/SHAREFILE", false},
        {"/FILE/secret.txt", false},
        {"/FOLDER/Private", false},
        {"../SHAREFILE/x", false},
        {"/SHAREFILE/Projects/../../FILE/x", false},
        {"/SHAREFILE/./x", false},
        {"/SHAREFILE//x", false},
        {"/SHAREFILE/x?thumbnail=1x1", false},
        {"/SHAREFILE/x#top", false},
        {"/SHAREFILE/a\nb", false},
        {"/SHAREFILE/a\xC2\x85" "b", false},
        {"/SHAREFILE/\xFF", false},
        {"https://127.0.0.1/x", false},
    };
    for (const auto& [path, accepted] : cases) EXPECT_EQ(isAcceptedChatAttachmentPath(path), accepted) << path;
}

// Adds nothing to the server fixture; it just gives the test below a suite name of its own.
class ChatMessageServerTest : public memotest::MemoServerTest {};

TEST_F(ChatMessageServerTest, AMessageIsWrittenOnceAndReadsBackThroughTheListing) {
    tree().addFolder(ann(), "/SHAREFOLDER/Room");
    // writeChatMessage takes no room, so the current one must be set on the manager before the
    // first write.
    manager_->setCurrentChatRoomFullPath(std::string("/Room"));
    const ChatAttachment attachment{"plan.txt", "/SHAREFILE/Room/plan.txt"};
    // 300 characters are more than a name holds, so this message shows that the listing gives 256
    // of them and the body gives the rest.
    const std::string longText = std::string(300, 'y');
    EXPECT_EQ(writeChatMessage("hi there\nsecond line", attachment), 1);
    EXPECT_EQ(writeChatMessage(longText, std::nullopt), 1);
    const auto posts = requests("POST");
    ASSERT_FALSE(posts.empty());
    for (const auto& post : posts) EXPECT_EQ(post.header("x-qvr-api-version"), "2.1");

    const std::string folder = "/CHATROOM/Room/.CHAT./" + month();
    const auto rows = listChatRoomLogs(folder, false);
    ASSERT_EQ(rows.size(), 2u);
    // Rows are looked up by their text, so the checks do not depend on the order of two messages
    // written almost at the same moment.
    std::map<std::string, std::shared_ptr<CalendarLogMemoInfo>> byText;
    for (const auto& row : rows) byText[row->fileName().value_or("?")] = row;
    ASSERT_TRUE(byText.count("hi there\nsecond line"));
    ASSERT_TRUE(byText.count(std::string(256, 'y')));
    const auto& message = byText["hi there\nsecond line"];
    EXPECT_EQ(message->selectFilePath(), attachment.path);
    EXPECT_EQ(message->logType(), 5);
    const std::string uk = message->resourcename().value_or("");
    // rfind with position 0 tests for a prefix: the rest of the name after "chat" is made at the
    // time of writing and cannot be known here.
    ASSERT_EQ(uk.rfind("/CHATPLAIN/Room/.CHAT./" + month() + "/chat", 0), 0u) << uk;
    EXPECT_EQ(byText[std::string(256, 'y')]->selectFilePath(), "");

    // The bodies hold the whole texts.
    const auto stored = tree().content(ann(), "/SHAREFILE" + uk.substr(std::string("/CHATPLAIN").size()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(readBack(*stored), (std::vector<std::string>{"hi there\nsecond line", "plan.txt", attachment.path}));
    const std::string longUk = byText[std::string(256, 'y')]->resourcename().value_or("");
    const auto longBody = tree().content(ann(), "/SHAREFILE" + longUk.substr(std::string("/CHATPLAIN").size()));
    ASSERT_TRUE(longBody);
    // A single part also shows that a message without attachment was stored without the attachment
    // elements.
    EXPECT_EQ(readBack(*longBody), std::vector<std::string>{longText});
}

}  // namespace
