// Which local files a web page may read: URL parsing and the folder and file rules.
#include <gtest/gtest.h>

#include "platform/uikit/web/WebReadAccess.h"

namespace ui {
namespace {

// Each row pairs an address with the path expected from it, or nullopt where there must be none.
// Dot segments are resolved in the result: /a/sub/../../etc/passwd climbs from sub to a, then to
// the root, and ends as /etc/passwd.
TEST(WebReadAccessTest, FileURLsGiveStandardizedPathsAndOthersGiveNone) {
    struct Case {
        const char* url;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///a/b.html", "/a/b.html"},
        {"FILE://localhost/a/b.html?x=1#top", "/a/b.html"},
        {"file:///a/my%20file.html", "/a/my file.html"},
        {"file:///a/sub/../../etc/passwd", "/etc/passwd"},
        {"file:///a/./b/", "/a/b"},
        {"file:///a/..%2Fsecret", std::nullopt},  // an escaped separator
        {"file:///a/x%00.html", std::nullopt},
        {"file:///a/%zz", std::nullopt},
        {"file://otherhost/a/b.html", std::nullopt},
        {"file:relative.html", std::nullopt},
        {"http://host/a/b.html", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebReadAccess::pathFromFileURL(c.url), c.path) << c.url;
    }
    // The way back escapes what an address would read as syntax: a bare # or ? would end the path,
    // and a bare % would start an escape. Slashes stay, and 日 becomes its three UTF-8 bytes.
    EXPECT_EQ(WebReadAccess::fileURLFromPath("/a b/#x?y%/日"), "file:///a%20b/%23x%3Fy%25/%E6%97%A5");
}

TEST(WebReadAccessTest, FolderAllowsItsTreeAndFileAllowsItselfOnly) {
    auto folder = WebReadAccess::forURL("file:///data/site/");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isFolder());
    EXPECT_TRUE(folder->allowsURL("file:///data/site/index.html"));
    EXPECT_TRUE(folder->allowsURL("file:///data/site/img/a.png?v=2"));
    // The folder's own address counts as inside, even without the closing slash.
    EXPECT_TRUE(folder->allowsURL("file:///data/site"));
    // The text begins with the folder's address, but the resolved path is /data/secret.txt, so a
    // comparison of the raw text would wrongly allow it.
    EXPECT_FALSE(folder->allowsURL("file:///data/site/../secret.txt"));
    EXPECT_FALSE(folder->allowsURL("file:///data/sitemap.txt"));  // a sibling with the same prefix
    EXPECT_FALSE(folder->allowsURL("file:///data/secret.txt"));
    EXPECT_FALSE(folder->allowsURL("http://data/site/index.html"));

    auto file = WebReadAccess::forURL("file:///data/site/index.html");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isFolder());
    EXPECT_TRUE(file->allowsURL("file:///data/site/index.html#part"));
    EXPECT_FALSE(file->allowsURL("file:///data/site/other.html"));
    // A file is matched by its whole path. A prefix match would let this longer name through.
    EXPECT_FALSE(file->allowsURL("file:///data/site/index.html.bak"));

    auto around = WebReadAccess::forFolderOf("file:///data/site/index.html");
    ASSERT_TRUE(around);
    EXPECT_EQ(around->path(), "/data/site");
    EXPECT_TRUE(around->isFolder());

    EXPECT_FALSE(WebReadAccess::none().allowsURL("file:///data/site/index.html"));
    EXPECT_FALSE(WebReadAccess::forURL("http://example.invalid/"));
}

TEST(WebReadAccessTest, ContentRulesBlockFilesAndLetTheAllowedOnesThrough) {
    EXPECT_EQ(WebReadAccess::none().contentRuleListJSON(),
              R"([{"trigger":{"url-filter":"^file:","url-filter-is-case-sensitive":true},"action":{"type":"block"}}])");
    // Names with characters that mean something in a rule are escaped.
    std::string rules = WebReadAccess::forURL("file:///data/a+b (1)/")->contentRuleListJSON();
    // The backslashes are doubled because the pattern sits in a JSON string: the rule engine reads
    // \+ and \(. The space appears as %20, the form it has in an address.
    EXPECT_NE(rules.find(R"("url-filter":"^file:///data/a\\+b%20\\(1\\)/")"), std::string::npos) << rules;
    EXPECT_NE(rules.find("ignore-previous-rules"), std::string::npos);
    std::string fileRules = WebReadAccess::forURL("file:///data/page.html")->contentRuleListJSON();
    // The class after the name matches addresses that go on with something other than a query or a
    // fragment, such as page.html.bak, and so tells them from page.html?x=1.
    EXPECT_NE(fileRules.find(R"("url-filter":"^file:///data/page\\.html[^?#]")"), std::string::npos) << fileRules;
}

}  // namespace
}  // namespace ui
