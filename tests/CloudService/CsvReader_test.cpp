// The CSV reader: quoting, embedded separators and line breaks, line endings, empty fields, and
// the malformed texts that must end in an error rather than a guess.
#include "CloudServiceSDK/CloudService/CsvReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<CsvReader::Row>;

struct GoodCase {
    const char* name;
    std::string text;
    Rows rows;
};

TEST(CsvReader, ReadsWellFormedText) {
    const GoodCase cases[] = {
        {"empty text", "", {}},
        {"one field", "a", {{"a"}}},
        {"plain fields", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"no final line break", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"CRLF endings", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"lone CR endings", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"empty fields", ",a,,\n", {{"", "a", "", ""}}},
        {"trailing comma at the end of the text", "a,", {{"a", ""}}},
        {"empty line is one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"quoted line breaks kept as written",
         "\"l1\nl2\r\nl3\",z\r\nnext\r\n",
         {{"l1\nl2\r\nl3", "z"}, {"next"}}},
        {"empty quoted field", "\"\",\"\"\n", {{"", ""}}},
        {"only a quote pair", "\"\"\"\"", {{"\""}}},
        {"byte order mark skipped",
         "\xEF\xBB\xBF"
         "a,b\n",
         {{"a", "b"}}},
        {"spaces kept", " a , b \n", {{" a ", " b "}}},
        {"UTF-8 text", "資料,\"東京, 大阪\"\n", {{"資料", "東京, 大阪"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        const auto rows = CsvReader::readAll(c.text, &error);
        ASSERT_TRUE(rows) << error.localizedDescription();
        EXPECT_EQ(*rows, c.rows);
    }
}

struct BadCase {
    const char* name;
    std::string text;
    std::int64_t code;
    std::size_t rowsBefore;  // rows read one by one before the error
    const char* line;        // the line the description names
};

TEST(CsvReader, RefusesMalformedTextWithTheLine) {
    const BadCase cases[] = {
        {"unterminated quote", "a,b\n\"open,c\nd\n", CsvReader::kErrorUnterminatedQuote, 1, "line 2"},
        {"quote inside a plain field", "ok\nab\"c,d\n", CsvReader::kErrorQuoteInUnquotedField, 1, "line 2"},
        {"text after a closing quote", "\"a\"b,c\n", CsvReader::kErrorTextAfterQuote, 0, "line 1"},
        {"text after a quoted line break", "x\n\"a\nb\"c\n", CsvReader::kErrorTextAfterQuote, 1, "line 3"},
        {"lone quote", "\"", CsvReader::kErrorUnterminatedQuote, 0, "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        EXPECT_FALSE(CsvReader::readAll(c.text, &error));
        EXPECT_EQ(error.domain, CsvReader::kErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.localizedDescription().find(c.line), std::string::npos)
            << error.localizedDescription();

        // Read row by row: the good rows come first, then the reader stops for good.
        CsvReader reader(c.text);
        CsvReader::Row row;
        std::size_t good = 0;
        while (reader.readRow(row)) ++good;
        EXPECT_EQ(good, c.rowsBefore);
        EXPECT_TRUE(row.empty());
        ASSERT_TRUE(reader.error());
        EXPECT_EQ(reader.error()->code, c.code);
        EXPECT_FALSE(reader.readRow(row));
    }
}

TEST(CsvReader, CountsLinesAcrossQuotedBreaks) {
    CsvReader reader("\"a\r\nb\nc\rd\",x\ny\n");
    CsvReader::Row row;
    ASSERT_TRUE(reader.readRow(row));
    EXPECT_EQ(row, (CsvReader::Row{"a\r\nb\nc\rd", "x"}));
    EXPECT_EQ(reader.line(), 5u);
    ASSERT_TRUE(reader.readRow(row));
    EXPECT_EQ(row, CsvReader::Row{"y"});
    EXPECT_FALSE(reader.readRow(row));
    EXPECT_FALSE(reader.error());
}

}  // namespace
