#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/foundation/Localization.h"
#include "tests/support/SourcePaths.h"
#include "tests/support/TempDir.h"

namespace {

using Table = std::map<std::string, std::string>;

TEST(StringsTable, ParsesCommentsEscapesAndBareWords) {
    const std::string text = R"(/* A header comment
   over two lines */
"alert" = "Alert"; // trailing comment
"quote" = "say \"hi\" \\ back\\slash";
"controls"="a\nb\tc\rd";
"unicode" = "\U65E5\u672C \UD83D\UDE00 \UD83D!";
bare_key.name = "value";
"key only";
"custom_favority" = "Favorite: %@";
"dup" = "first";
"dup" = "second";
"multi
line" = "text with
newline";
)";
    const auto table = ns::parseStringsTable(text);
    ASSERT_TRUE(table.has_value());
    const Table expected = {
        {"alert", "Alert"},
        {"quote", "say \"hi\" \\ back\\slash"},
        {"controls", "a\nb\tc\rd"},
        {"unicode", "日本 😀 �!"},
        {"bare_key.name", "value"},
        {"key only", "key only"},
        {"custom_favority", "Favorite: %@"},
        {"dup", "second"},
        {"multi\nline", "text with\nnewline"},
    };
    EXPECT_EQ(*table, expected);
}

TEST(StringsTable, AcceptsByteOrderMarksAndRejectsBrokenText) {
    EXPECT_EQ(ns::parseStringsTable("\xEF\xBB\xBF\"a\" = \"b\";"), (Table{{"a", "b"}}));
    // "あ" = "x"; in UTF-16, little- and big-endian, with their marks.
    const std::string le("\xFF\xFE\"\0B0\"\0=\0\"\0x\0\"\0;\0", 18);
    const std::string be("\xFE\xFF\0\"0B\0\"\0=\0\"\0x\0\"\0;", 18);
    EXPECT_EQ(ns::parseStringsTable(le), (Table{{"あ", "x"}}));
    EXPECT_EQ(ns::parseStringsTable(be), (Table{{"あ", "x"}}));
    EXPECT_EQ(ns::parseStringsTable(""), Table{});
    EXPECT_EQ(ns::parseStringsTable("// only a comment"), Table{});
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" = ;", "\"a\" \"b\";", "\"a\" = \"b", "/* open",
                            "\"a\" = \"\xFF\";", "= \"b\";", "\"a\" = \"b\\"}) {
        EXPECT_EQ(ns::parseStringsTable(bad), std::nullopt) << bad;
    }
}

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("en", "Localizable",
              "\"alert\" = \"Alert\";\n\"only_en\" = \"English only\";\n\"custom_favority\" = \"Favorite: "
              "%@\";\n");
        write("ja", "Localizable",
              "/* Japanese */\n\"alert\" = \"警告\";\n\"custom_favority\" = \"%@ のお気に\";\n");
        write("zh-Hans", "Localizable", "\"alert\" = \"提示\";\n");
        write("en", "Other", "\"alert\" = \"Other table\";\n");
        ns::setResourcesDirectory(dir.str());
    }
    void TearDown() override {
        ns::setResourcesDirectory("");
        ns::setPreferredLanguage("en");
    }
    void write(const std::string& lang, const std::string& table, const std::string& text) {
        std::filesystem::create_directories(dir / (lang + ".lproj"));
        std::ofstream(dir / (lang + ".lproj") / (table + ".strings"), std::ios::binary) << text;
    }
    testsupport::TempDir dir;
};

TEST_F(LocalizationTest, LooksUpWithLanguageFallback) {
    struct Case {
        std::string language, key, table, text;
    } cases[] = {
        {"en", "alert", "Localizable", "Alert"},
        {"ja", "alert", "Localizable", "警告"},
        {"ja-JP", "alert", "Localizable", "警告"},  // region dropped
        {"zh-Hans", "alert", "Localizable", "提示"},
        {"zh-Hant", "alert", "Localizable", "Alert"},  // not shipped: English
        {"ja", "only_en", "Localizable", "English only"},
        {"ja", "no_such_key", "Localizable", "no_such_key"},
        {"en", "alert", "Other", "Other table"},
        {"ja", "alert", "Other", "Other table"},
        {"en", "alert", "NoSuchTable", "alert"},
    };
    for (const auto& c : cases) {
        ns::setPreferredLanguage(c.language);
        EXPECT_EQ(ns::localizedString(c.key, c.table), c.text)
            << c.language << " " << c.key << " " << c.table;
    }
}

TEST_F(LocalizationTest, FormatsLocalizedTexts) {
    EXPECT_EQ(ns::localizedFormat("custom_favority", "Docs"), "Favorite: Docs");
    ns::setPreferredLanguage("ja");
    EXPECT_EQ(ns::localizedFormat("custom_favority", "Docs"), "Docs のお気に");
    EXPECT_EQ(ns::localizedFormat("custom_favority"), " のお気に");
    EXPECT_EQ(ns::localizedFormat("missing %@ key", 5), "missing 5 key");
}

TEST_F(LocalizationTest, TablesAreCachedUntilTheFolderChanges) {
    EXPECT_EQ(ns::localizedString("alert"), "Alert");
    write("en", "Localizable", "\"alert\" = \"Changed\";\n");
    EXPECT_EQ(ns::localizedString("alert"), "Alert");
    ns::clearLocalizationCache();
    EXPECT_EQ(ns::localizedString("alert"), "Changed");

    testsupport::TempDir other;
    ns::setResourcesDirectory(other.str());
    EXPECT_EQ(ns::resourcesDirectory(), other.str());
    EXPECT_EQ(ns::localizedString("alert"), "alert");
    // Back to the first folder, whose tables are read again; a look-up in another table between
    // two of the same table answers each from its own.
    ns::setResourcesDirectory(dir.str());
    EXPECT_EQ(ns::localizedString("alert"), "Changed");
    EXPECT_EQ(ns::localizedString("alert", "Other"), "Other table");
    ns::setPreferredLanguage("ja");
    EXPECT_EQ(ns::localizedString("alert"), "警告");
}

TEST_F(LocalizationTest, BrokenTableEchoesKeys) {
    write("en", "Broken", "\"alert\" = \"no semicolon\"\n");
    EXPECT_EQ(ns::localizedString("alert", "Broken"), "alert");
}

TEST_F(LocalizationTest, ConcurrentLookUps) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                if (k % 50 == 0) ns::clearLocalizationCache();
                if (ns::localizedString("alert") != "Alert") ++wrong;
                if (ns::localizedString("only_en", "Other") != "only_en") ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ShippedTables, EveryLanguageParsesAndHasTheBasics) {
    ns::setResourcesDirectory("");
    for (const std::string& lang : ns::supportedLanguages()) {
        const std::string path = ns::resourcesDirectory() + "/" + lang + ".lproj/Localizable.strings";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto table = ns::parseStringsTable(bytes);
        ASSERT_TRUE(table.has_value()) << path;
        EXPECT_TRUE(table->count("alert_ok")) << path;
    }
}

}  // namespace

namespace {

// The string tables shipped in Resources/ parse, and English, the fallback of every other
// language, has every key the others have.
TEST(ShippedStringTables, ParseAndEnglishCoversEveryKey) {
    auto load = [](const std::string& lang) {
        std::ifstream in(std::string(CC_RESOURCES_DIR) + "/" + lang + ".lproj/Localizable.strings",
                         std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << lang;
        auto table = ns::parseStringsTable(bytes);
        EXPECT_TRUE(table.has_value()) << lang;
        return table.value_or(Table{});
    };
    const Table en = load("en");
    EXPECT_EQ(en.at("message_word_can_not_use_for_file_folder_name"),
              "A name cannot contain any of these characters: \\ / : | * ? < > \"");
    for (const std::string lang : {"ja", "zh-Hans"}) {
        for (const auto& [key, text] : load(lang)) EXPECT_TRUE(en.count(key)) << lang << ": " << key;
    }
}

}  // namespace
