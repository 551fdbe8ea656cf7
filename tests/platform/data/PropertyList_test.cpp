/*
 * Checks the XML form that PropertyList gives a Value, in both directions: values are written,
 * read back and compared with identical instead of ==. Input that has to fail runs through tables
 * of named cases, which expect an empty result together with an error code, one for writing and
 * another for reading. The helpers at the top build values and documents for these tables. No test
 * depends on another, and those that touch the disk work in a TempDir of their own.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/foundation/FileManager.h"
#include "tests/platform/data/StrictValue.h"
#include "tests/support/TempDir.h"

namespace {

using datatest::identical;
using ns::PropertyList;
using ns::Value;

// The exact opening the writer has to produce. It also stands before hand-made bodies, so that
// their refusal comes from the body and not from a missing declaration or DOCTYPE.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

std::optional<Value> parse(const std::string& xml) {
    return PropertyList::valueFromXml(xml);
}

// The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
ns::Data allBytes() {
    ns::Data d;
    for (int i = 0; i < 256; ++i) d.push_back(static_cast<std::uint8_t>(i));
    return d;
}

// Opens depth arrays and then closes them all, so the innermost one is empty.
std::string deepArrays(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s;
}

// Wraps the text from the inside out, in a dictionary for even i and an array for odd i. A depth
// of 2 gives an array holding a dictionary holding "bottom".
Value nested(int depth) {
    Value v = "bottom";
    for (int i = 0; i < depth; ++i) v = (i % 2) ? Value(Value::Array{v}) : Value::dictionary({{"k", v}});
    return v;
}

TEST(PropertyList, EveryKindRoundTrips) {
    // Several cases aim at rules of XML itself. A parser turns a raw carriage return into a line
    // feed, so that text survives only if the writer emits a character reference. Negative zero
    // and NaN are beyond a plain == on doubles: -0.0 equals 0.0, and NaN doesn't equal itself. The
    // 200 levels keep kMaxDepth from being set lower, since one level above the limit has to be
    // refused further down.
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"int64 max", Value(std::numeric_limits<long long>::max())},
        {"int64 min", Value(std::numeric_limits<long long>::min())},
        {"real", Value(0.1)},
        {"negative zero", Value(-0.0)},
        {"huge real", Value(1e300)},
        {"tiny real", Value(4.9e-324)},
        {"infinity", Value(std::numeric_limits<double>::infinity())},
        {"minus infinity", Value(-std::numeric_limits<double>::infinity())},
        {"nan", Value(std::numeric_limits<double>::quiet_NaN())},
        {"empty string", Value("")},
        {"markup", Value("<a href=\"x\">&amp; ]]> 'q'</a>")},
        {"line ends and tabs", Value("a\r\nb\rc\n\td")},
        {"edge blanks", Value("  padded  \n")},
        {"unicode", Value("日本語 ünïcödé 😀 \xEF\xBF\xBD")},
        {"entity lookalike", Value("&lt;not decoded twice&gt;")},
        {"date", Value(ns::Date(1704164645))},  // 2024-01-02T03:04:05Z
        {"date with fraction", Value(ns::Date(1704164645.123456))},
        {"date before 1970", Value(ns::Date(-1234567890.5))},
        {"empty data", Value(ns::Data{})},
        {"binary data", Value(allBytes())},
        {"one byte", Value(ns::Data{0xff})},
        {"two bytes", Value(ns::Data{0x00, 0x10})},
        {"empty array", Value(Value::Array{})},
        {"empty dict", Value(Value::Dictionary{})},
        {"nested", Value::dictionary(
                       {{"list", Value::array({1, "two", 3.5, Value::array({}), Value::dictionary({})})},
                        {"", "empty key"},
                        {"key <&>\r", Value::dictionary({{"deeper", Value::array({true, ns::Data{1, 2}})}})},
                        {"日付", ns::Date(0)}})},
        {"deep nesting", nested(200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto xml = PropertyList::xmlFromValue(c.value);
        // Guards the dereference below. A failing ASSERT leaves the whole test, so the remaining
        // cases are not run.
        ASSERT_TRUE(xml);
        auto back = PropertyList::valueFromXml(*xml);
        ASSERT_TRUE(back) << *xml;
        EXPECT_TRUE(identical(c.value, *back)) << *xml;
    }
}

// The writer takes the years the reader takes, 0000 to 9999: a document holding a date of year
// 0000 is written back (a settings file holding one once could not be saved), and a date the
// reader could not take back is refused.
TEST(PropertyList, DatesOfEveryYearTheReaderTakesAreWrittenBack) {
    const std::string p = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (const char* text :
         {"0000-01-01T00:00:00Z", "0000-02-29T12:30:00.5Z", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
        SCOPED_TRACE(text);
        const auto value = PropertyList::valueFromXml(p + "<date>" + text + "</date></plist>");
        ASSERT_TRUE(value);
        ns::Error error;
        const auto xml = PropertyList::xmlFromValue(*value, &error);
        ASSERT_TRUE(xml) << error.localizedDescription();
        // An equal value is not enough: the same characters must come out, so the year keeps four
        // digits and the fraction stays .5 with no zeros added.
        EXPECT_NE(xml->find(std::string("<date>") + text + "</date>"), std::string::npos) << *xml;
        const auto back = PropertyList::valueFromXml(*xml);
        ASSERT_TRUE(back);
        EXPECT_TRUE(identical(*value, *back));
    }
    // The reader supplies the start of year 0, which is -62167219200 seconds from 1970. The
    // calendar repeats every 400 years of 146097 days, so 10000 years are 25 cycles or 3652425
    // days, and year10000 is 253402300800, one second after the last date above.
    const double year0 = PropertyList::valueFromXml(p + "<date>0000-01-01T00:00:00Z</date></plist>")
                             ->asDate()
                             ->secondsSince1970;
    const double year10000 = year0 + 10000 * 365.2425 * 86400;
    // One value lies just outside each end. Cutting -62167219200.5 towards zero would give the
    // first second of year 0, so a check that dropped the fraction that way would let it pass.
    for (const double seconds : {year0 - 0.5, year10000}) {
        SCOPED_TRACE(seconds);
        std::string why;
        EXPECT_FALSE(PropertyList::isRepresentable(Value(ns::Date(seconds)), &why));
        EXPECT_FALSE(PropertyList::xmlFromValue(Value(ns::Date(seconds))));
    }
}

TEST(PropertyList, WritesTheStandardDocumentForm) {
    // The keys are given as a, d, b, s and expected as a, b, d, s: the order of the output doesn't
    // follow the order of building.
    auto xml = PropertyList::xmlFromValue(Value::dictionary({{"a", Value::array({1, true})},
                                                             {"d", ns::Date(1704164645)},
                                                             {"b", ns::Data{'h', 'i'}},
                                                             {"s", "x<y"}}));
    ASSERT_TRUE(xml);
    // Compared as a whole, so each tab and line end counts. The outermost dict is not indented
    // below plist, and a date of whole seconds carries no fraction.
    EXPECT_EQ(*xml, kHead +
                        "<plist version=\"1.0\">\n"
                        "<dict>\n"
                        "\t<key>a</key>\n"
                        "\t<array>\n"
                        "\t\t<integer>1</integer>\n"
                        "\t\t<true/>\n"
                        "\t</array>\n"
                        "\t<key>b</key>\n"
                        "\t<data>aGk=</data>\n"
                        "\t<key>d</key>\n"
                        "\t<date>2024-01-02T03:04:05Z</date>\n"
                        "\t<key>s</key>\n"
                        "\t<string>x&lt;y</string>\n"
                        "</dict>\n"
                        "</plist>\n");
}

TEST(PropertyList, ReadsDocumentsWrittenByOtherTools) {
    // Comments, CDATA, character references, wrapped base64, blanks around numbers and dates,
    // integer in hex, a key given twice (the last wins), another declared encoding.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<!-- written by hand -->\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>cdata</key><string><![CDATA[<raw & text>]]></string>\n"
        "  <key>refs</key><string>&#x41;&#66;&amp;&quot;\xE9</string>\n"
        "  <key>data</key><data>\n\t\tSGVs\n\t\tbG8=\n\t</data>\n"
        "  <!-- between entries -->\n"
        "  <key>int</key><integer> -42 </integer>\n"
        "  <key>hex</key><integer>0x1F</integer>\n"
        "  <key>real</key><real>1e3</real>\n"
        "  <key>realint</key><real>7</real>\n"
        "  <key>date</key><date> 2024-01-02T03:04:05Z </date>\n"
        "  <key>dup</key><string>first</string>\n"
        "  <key>dup</key><string>second</string>\n"
        "  <key>empty</key><string/>\n"
        "</dict></plist>\n";
    auto v = parse(xml);
    ASSERT_TRUE(v);
    // The byte 0xE9 is é in ISO-8859-1 and has to arrive as the UTF-8 bytes 0xC3 0xA9, so the
    // declared encoding must be honoured. The base64 pieces SGVs and bG8= join to Hello across the
    // blanks between them. A real element holding 7 stays a real, 7.0.
    EXPECT_TRUE(identical(*v, Value::dictionary({{"cdata", "<raw & text>"},
                                                 {"refs", "AB&\"\xC3\xA9"},
                                                 {"data", ns::Data{'H', 'e', 'l', 'l', 'o'}},
                                                 {"int", -42},
                                                 {"hex", 31},
                                                 {"real", 1000.0},
                                                 {"realint", 7.0},
                                                 {"date", ns::Date(1704164645)},
                                                 {"dup", "second"},
                                                 {"empty", ""}})));
}

TEST(PropertyList, NullsAreLeftOutAndCannotBeTheTop) {
    // The list closes up over its nulls, so "a" moves from index 1 to 0. The inner array that held
    // just a null stays, as an empty array.
    Value v = Value::dictionary({{"gone", nullptr},
                                 {"kept", 1},
                                 {"list", Value::array({nullptr, "a", nullptr, Value::array({nullptr})})}});
    auto back = PropertyList::valueFromData(*PropertyList::dataFromValue(v));
    ASSERT_TRUE(back);
    EXPECT_TRUE(
        identical(*back, Value::dictionary({{"kept", 1}, {"list", Value::array({"a", Value::array({})})}})));

    ns::Error error;
    EXPECT_FALSE(PropertyList::xmlFromValue(Value(), &error));
    EXPECT_EQ(error.code, PropertyList::kWriteInvalidError);
}

TEST(PropertyList, RefusesTextThatXmlCannotCarry) {
    // The NUL case passes a length of 3, since a plain literal would end at the zero byte and
    // leave a harmless "a". 0xED 0xA0 0x80 would decode to the surrogate U+D800, and 0xC0 0xAF is
    // a two-byte spelling of "/"; UTF-8 bars both. In the array case the refusal is due to 0x0b
    // and not to 0x7f, which the last check of this test allows.
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"control character", Value("a\x01z")},
        {"NUL inside", Value(std::string("a\0z", 3))},
        {"escape", Value("\x1b[0m")},
        {"U+FFFE", Value("\xEF\xBF\xBE")},
        {"invalid UTF-8", Value("\xC3\x28")},
        {"truncated UTF-8", Value("ok\xE6\x97")},
        {"surrogate", Value("\xED\xA0\x80")},
        {"overlong", Value("\xC0\xAF")},
        {"in a key", Value::dictionary({{"bad\x02key", 1}})},
        {"deep in an array",
         Value::array({Value::dictionary({{"k", Value::array({"fine", "bad\x7f\x0b"})}})})},
        {"too deep", nested(PropertyList::kMaxDepth + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(PropertyList::isRepresentable(c.value, &why));
        EXPECT_FALSE(why.empty());
        ns::Error error;
        EXPECT_FALSE(PropertyList::xmlFromValue(c.value, &error));
        EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
        EXPECT_EQ(error.code, PropertyList::kWriteInvalidError);
    }
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows.
    EXPECT_TRUE(PropertyList::isRepresentable(Value("tab\tnewline\ncr\r del\x7f ok")));
}

TEST(PropertyList, EveryTruncationOfADocumentFails) {
    auto xml = *PropertyList::xmlFromValue(Value::dictionary(
        {{"name", "value"}, {"n", 12}, {"list", Value::array({1.5, true, ns::Data{1, 2, 3}, ns::Date(0)})}}));
    // Without this check the loop would also pass if the complete document were unreadable.
    ASSERT_TRUE(parse(xml));
    // The last bytes are the closing "</plist>\n"; without the final newline it is still whole.
    for (std::size_t n = 0; n + 1 < xml.size(); ++n) {
        // The longest prefix tried is two bytes short: for a document of 400 bytes n ends at 398,
        // which drops the newline and the closing angle bracket before it.
        EXPECT_FALSE(parse(xml.substr(0, n))) << "prefix of " << n << " bytes";
    }
}

TEST(PropertyList, DamagedAndForeignDocumentsFail) {
    const std::string p = kHead + "<plist version=\"1.0\">";
    // Where a case starts from p, only its body is at fault. 9223372036854775808 is one more than
    // the largest long long. In 2023-02-31 month and day are each within their usual range, so the
    // day has to be checked against its month.
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"empty", ""},
        {"not XML", "hello world"},
        {"binary plist", std::string("bplist00\xd1\x01\x02", 11)},
        {"HTML", "<html><body><p>hi</p></body></html>"},
        {"foreign root", "<?xml version=\"1.0\"?><dict><key>a</key><string>b</string></dict>"},
        {"empty plist", p + "</plist>"},
        {"two values", p + "<true/><false/></plist>"},
        {"unknown element", p + "<dict><key>a</key><object/></dict></plist>"},
        {"key without value", p + "<dict><key>a</key></dict></plist>"},
        {"value without key", p + "<dict><string>a</string></dict></plist>"},
        {"text between entries", p + "<array>stray<true/></array></plist>"},
        {"element in string", p + "<string>a<b/>c</string></plist>"},
        {"element in key", p + "<dict><key>a<i/></key><true/></dict></plist>"},
        {"content in bool", p + "<true>yes</true></plist>"},
        {"namespaced", "<plist xmlns=\"urn:x\"><true/></plist>"},
        {"integer overflow", p + "<integer>9223372036854775808</integer></plist>"},
        {"integer text", p + "<integer>12abc</integer></plist>"},
        {"empty integer", p + "<integer></integer></plist>"},
        {"real text", p + "<real>1.5.5</real></plist>"},
        {"bad date", p + "<date>2024-13-01T00:00:00Z</date></plist>"},
        {"date without zone", p + "<date>2024-01-02T03:04:05</date></plist>"},
        {"31st of February", p + "<date>2023-02-31T00:00:00Z</date></plist>"},
        {"bad base64", p + "<data>AB$=</data></plist>"},
        {"base64 after padding", p + "<data>AA==AA</data></plist>"},
        {"mismatched tags", p + "<dict></array></plist>"},
        {"invalid UTF-8", p + "<string>\xC3\x28</string></plist>"},
        {"control character", p + "<string>a\x01z</string></plist>"},
        {"too deep", p + deepArrays(PropertyList::kMaxDepth + 1) + "</plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        EXPECT_FALSE(PropertyList::valueFromXml(c.xml, &error));
        EXPECT_EQ(error.code, PropertyList::kReadCorruptError);
    }
}

TEST(PropertyList, HostileDocumentsFailWithoutReadingOrExpanding) {
    testsupport::TempDir dir;
    const std::string secretPath = (dir / "secret.txt").string();
    // The file has to exist, or a parser that follows the entities would fail for another reason
    // and the cases would prove nothing.
    ASSERT_TRUE(ns::FileManager::writeFile(secretPath, std::string_view("TOP-SECRET"), false));

    // Each entity names the one before it ten times: a1 is ten times "lol", a2 a hundred times.
    // Expanding a12 would take 3 * 10^12 bytes, from a document of about 800.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a0 \"lol\">\n";
    for (int i = 1; i <= 12; ++i) {
        bomb += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&a" + std::to_string(i - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<plist version=\"1.0\"><string>&a12;</string></plist>\n";

    // The short internal entity has to fail like the bomb, so a limit on the expanded size would
    // not be enough. The parameter entity case has plain text in its string, which leaves the
    // DOCTYPE as the only cause of failure.
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"entity expansion bomb", bomb},
        {"external entity to a local file",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" + secretPath +
             "\">]>\n<plist version=\"1.0\"><string>&x;</string></plist>"},
        {"external entity by relative path",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"" + secretPath +
             "\">]>\n<plist version=\"1.0\"><dict><key>k</key><string>&x;</string></dict></plist>"},
        {"external parameter entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY % p SYSTEM \"file://" + secretPath +
             "\"> %p;]>\n<plist version=\"1.0\"><string>x</string></plist>"},
        {"internal entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x \"harmless\">]>\n"
         "<plist version=\"1.0\"><string>&x;</string></plist>"},
        {"undeclared entity", kHead + "<plist version=\"1.0\"><string>&undeclared;</string></plist>"},
        {"external DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"file://" + secretPath +
                             "\">\n<plist version=\"1.0\"><string>&x;</string></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        auto v = PropertyList::valueFromXml(c.xml, &error);
        EXPECT_FALSE(v) << (v ? v->description() : "");
        EXPECT_EQ(error.code, PropertyList::kReadCorruptError);
        // A parser's message may quote the text it stopped at, so the file's content could get out
        // that way without any value being returned.
        EXPECT_EQ(error.localizedDescription().find("TOP-SECRET"), std::string::npos);
    }
}

TEST(PropertyList, FilesAreWrittenAtomicallyWithTheirMode) {
    testsupport::TempDir dir;
    const std::string path = (dir / "settings.plist").string();
    Value v = Value::dictionary({{"k", "v"}});
    ASSERT_TRUE(PropertyList::writeFile(v, path, 0600));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(identical(v, *back));

    // A value that cannot be written leaves the file as it was.
    EXPECT_FALSE(PropertyList::writeFile(Value::dictionary({{"k", "bad\x01"}}), path));
    EXPECT_TRUE(identical(v, *PropertyList::readFile(path)));
    // A single entry means that neither the successful write nor the refused one left a temporary
    // file behind.
    EXPECT_EQ(ns::FileManager::contentsOfDirectory(dir.str())->size(), 1u);

    ns::Error error;
    EXPECT_FALSE(PropertyList::readFile((dir / "missing.plist").string(), &error));
    // The domain lets a caller tell a file that can't be opened from a damaged document.
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
}

}  // namespace
