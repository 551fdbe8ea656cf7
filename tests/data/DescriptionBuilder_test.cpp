/*
 * Checks how records are described as text. A field is made by the factory for its kind, which
 * already turns the value into text and masks it if the name is secret; reflectDescription then
 * joins the finished fields in the layout the style number selects. The last test reaches the
 * builder through the hook in NeighbourServices, which is shared state and has to be reset
 * afterwards.
 */
#include "Classes/data/DescriptionBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"

namespace {

using Builder = DescriptionBuilder;

// Formats the pointer at run time, since the address of a local object differs from run to run and
// cannot be written into the expected texts.
std::string addressOf(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

TEST(DescriptionBuilderTest, StylesOpenSeparateAndClose) {
    int object = 0;
    const std::string a = addressOf(&object);
    const std::vector<Builder::Field> fields = {Builder::string("name", std::string("abc")),
                                                Builder::integer("count", -3)};
    struct Case {
        int style;
        std::string expected;
    };
    // Style 1 breaks the line after each semicolon, 2 leaves out the field names, 3 the address,
    // and 4 both the names and the record's opening. Style 7 gives the same text as 0.
    const std::vector<Case> cases = {
        {1, "<Rec: " + a + ";\nname = \"abc\";\ncount = -3>"},
        {0, "<Rec: " + a + "; name = \"abc\"; count = -3>"},
        {2, "<Rec: " + a + "; \"abc\"; -3>"},
        {3, "<Rec; name = \"abc\"; count = -3>"},
        {4, "<\"abc\"; -3>"},
        {7, "<Rec: " + a + "; name = \"abc\"; count = -3>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Builder::reflectDescription("Rec", &object, fields, c.style), c.expected) << c.style;
    }
    // No fields: only the opening and ">".
    EXPECT_EQ(Builder::reflectDescription("Rec", &object, {}, 1), "<Rec: " + a + ";\n>");
}

TEST(DescriptionBuilderTest, ValuesAreWrittenByTheirKind) {
    int object = 0;
    struct Case {
        Builder::Field field;
        std::string expected;
    };
    // The integers need 64 bits: 18446744073709551615 is 2^64 - 1 and would print as -1 if it were
    // treated as signed. An absent structure gives an empty text where the other kinds give
    // "<null>". The options come out in key order, a before b, although b is listed first.
    const std::vector<Case> cases = {
        {Builder::string("s", std::string("abc")), "\"abc\""},
        {Builder::string("s", std::nullopt), "<null>"},
        {Builder::object("o", std::string("12")), "12"},
        {Builder::object("o", std::nullopt), "<null>"},
        {Builder::objectAddress("o", "Thing", &object), "<Thing: " + addressOf(&object) + ">"},
        {Builder::boolean("b", true), "true"},
        {Builder::flag("c", false), "NO"},
        {Builder::integer("i", -9000000000LL), "-9000000000"},
        {Builder::unsignedInteger("u", 18446744073709551615ULL), "18446744073709551615"},
        {Builder::real("d", 1.5), "1.500000"},
        {Builder::structure("r", std::string("{{0, 0}, {1, 2}}")), "{{0, 0}, {1, 2}}"},
        {Builder::structure("r", std::nullopt), ""},
        {Builder::dictionary("opt", std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}}),
         "{a = 1; b = 2}"},
        {Builder::dictionary("opt", std::nullopt), "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.field.value, c.expected) << c.field.name;
}

TEST(DescriptionBuilderTest, SecretsAreMasked) {
    // Names such as "theNewPass" and "ProxyPass_key" show that the secret word may stand anywhere
    // in the name.
    for (const char* name :
         {"userPass", "oldPass", "theNewPass", "password", "authorization", "ProxyPass_key"}) {
        EXPECT_TRUE(Builder::isSecretName(name)) << name;
        EXPECT_EQ(Builder::string(name, std::string("x")).value, "***") << name;
        EXPECT_EQ(Builder::object(name, std::string("x")).value, "***") << name;
    }
    EXPECT_FALSE(Builder::isSecretName("userName"));
    EXPECT_EQ(Builder::string("userPass", std::nullopt).value, "<null>");   // absence may show
    EXPECT_EQ(Builder::boolean("savePasswordClient", true).value, "true");  // a flag is no secret

    const std::map<std::string, std::string> options = {
        {"userPass", "1"}, {"oldPass", "2"}, {"theNewPass", "3"}, {"password", "4"}, {"userName", "u"}};
    const auto masked = Builder::maskedOptions(options);
    EXPECT_EQ(masked.at("userPass"), "***");
    EXPECT_EQ(masked.at("oldPass"), "***");
    EXPECT_EQ(masked.at("theNewPass"), "***");
    EXPECT_EQ(masked.at("password"), "***");
    EXPECT_EQ(masked.at("userName"), "u");
    // The unmasked options go in here, so dictionary() has to mask them itself.
    EXPECT_EQ(Builder::dictionary("cmdOption", options).value,
              "{oldPass = ***; password = ***; theNewPass = ***; userName = u; userPass = ***}");
}

TEST(DescriptionBuilderTest, StorageClientRecordsUseTheBuilderWithSecretsMasked) {
    Builder::installForStorageClient();
    int object = 0;
    // These values arrive as finished texts, so they get no quotes, and "(null)" under a secret
    // name stays readable because it marks an absent value.
    const std::string text = NeighbourServices::reflectDescription(
        "AccountInformation", &object, {{"UserName", "u"}, {"password", "p"}, {"authorization", "(null)"}},
        1);
    // Reset before the check, once the text is taken, so that later tests do not find the builder
    // still installed.
    NeighbourServices::reset();
    EXPECT_EQ(text, "<AccountInformation: " + addressOf(&object) +
                        ";\nUserName = u;\npassword = ***;\nauthorization = (null)>");
}

}  // namespace
