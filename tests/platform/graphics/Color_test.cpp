#include "platform/graphics/Color.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/graphics/Appearance.h"

namespace {

using ui::Color;
using ui::RGBA;
using ui::UserInterfaceStyle;

// Puts the system appearance back after each test.
class ColorTest : public ::testing::Test {
protected:
    void TearDown() override { ui::setSystemUserInterfaceStyle(UserInterfaceStyle::Light); }
};

void expectRGBA(const RGBA& c, double r, double g, double b, double a) {
    EXPECT_NEAR(c.r, r, 1e-9);
    EXPECT_NEAR(c.g, g, 1e-9);
    EXPECT_NEAR(c.b, b, 1e-9);
    EXPECT_NEAR(c.a, a, 1e-9);
}

TEST_F(ColorTest, ComponentsFromEveryConstructor) {
    struct Case {
        const char* name;
        Color color;
        RGBA expected;
    } cases[] = {
        {"rgba", Color::rgba(0.1, 0.2, 0.3, 0.4), {0.1, 0.2, 0.3, 0.4}},
        {"0-255", Color::rgb255(255, 51, 0), {1.0, 0.2, 0.0, 1.0}},
        {"white", Color::white(0.25, 0.5), {0.25, 0.25, 0.25, 0.5}},
        {"hex", Color::hex(0x336699), {0.2, 0.4, 0.6, 1.0}},
        {"hsb red", Color::hsb(0, 1, 1), {1, 0, 0, 1}},
        {"hsb green", Color::hsb(1.0 / 3.0, 1, 1), {0, 1, 0, 1}},
        {"hsb grey", Color::hsb(0.7, 0, 0.5), {0.5, 0.5, 0.5, 1}},
        {"clamped", Color::rgba(-1, 2, 0.5, 7), {0, 1, 0.5, 1}},
        {"alpha replaced", Color::red().withAlphaComponent(0.3), {1, 0, 0, 0.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRGBA(c.color.components(), c.expected.r, c.expected.g, c.expected.b, c.expected.a);
    }
}

TEST_F(ColorTest, HexTextParsesAndPrints) {
    EXPECT_EQ(Color::fromHex("#ff8000"), Color::rgb255(255, 128, 0));
    EXPECT_EQ(Color::fromHex("0F0"), Color::rgb255(0, 255, 0));
    EXPECT_EQ(Color::fromHex("#00000080"), Color::rgb255(0, 0, 0, 128.0 / 255.0));
    for (const char* bad : {"", "#12", "#12345", "zzzzzz", "#1234567"})
        EXPECT_FALSE(Color::fromHex(bad)) << bad;
    EXPECT_EQ(Color::rgb255(18, 52, 86).hexString(), "#123456");
    EXPECT_EQ(Color::rgb255(18, 52, 86, 0.5).hexString(), "#12345680");
    EXPECT_EQ(Color::fromHex(Color::rgb255(200, 100, 7).hexString()), Color::rgb255(200, 100, 7));
}

TEST_F(ColorTest, DynamicColourFollowsTheAppearanceInEffect) {
    const Color c = Color::dynamic(Color::white(), Color::black());
    ASSERT_TRUE(c.isDynamic());
    EXPECT_EQ(c.resolved(UserInterfaceStyle::Light), Color::white());
    EXPECT_EQ(c.resolved(UserInterfaceStyle::Dark), Color::black());
    EXPECT_EQ(c.resolved(UserInterfaceStyle::Unspecified), Color::white());

    EXPECT_EQ(c.components().r, 1.0);  // light by default
    ui::setSystemUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(c.components().r, 0.0);
    {
        // A scoped override (a view with its own style) wins on this thread only.
        ui::ScopedUserInterfaceStyle light(UserInterfaceStyle::Light);
        EXPECT_EQ(c.components().r, 1.0);
        {
            ui::ScopedUserInterfaceStyle unspecified(UserInterfaceStyle::Unspecified);
            EXPECT_EQ(c.components().r, 1.0);  // keeps the style in effect
        }
        double other = -1;
        std::thread([&] { other = c.components().r; }).join();
        EXPECT_EQ(other, 0.0);
    }
    EXPECT_EQ(c.components().r, 0.0);

    // withAlphaComponent keeps both variants.
    const Color faded = c.withAlphaComponent(0.5);
    EXPECT_EQ(faded.components(UserInterfaceStyle::Light).r, 1.0);
    EXPECT_EQ(faded.components(UserInterfaceStyle::Dark).r, 0.0);
    EXPECT_EQ(faded.components(UserInterfaceStyle::Dark).a, 0.5);
    // A "dynamic" colour with equal variants is plain.
    EXPECT_FALSE(Color::dynamic(Color::red(), Color::red()).isDynamic());
    EXPECT_EQ(Color::dynamic(Color::red(), Color::red()), Color::red());
}

TEST_F(ColorTest, SystemColoursThatDependOnTheAppearance) {
    struct Case {
        const char* name;
        Color color;
        bool dynamic;
    } cases[] = {
        {"label", Color::label(), true},
        {"secondaryLabel", Color::secondaryLabel(), true},
        {"systemBackground", Color::systemBackground(), true},
        {"systemGroupedBackground", Color::systemGroupedBackground(), true},
        {"separator", Color::separator(), true},
        {"link", Color::link(), true},
        {"placeholderText", Color::placeholderText(), true},
        {"systemBlue", Color::systemBlue(), true},
        {"black", Color::black(), false},
        {"lightGray", Color::lightGray(), false},
        {"clear", Color::clear(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.color.isDynamic(), c.dynamic) << c.name;

    expectRGBA(Color::label().components(UserInterfaceStyle::Light), 0, 0, 0, 1);
    expectRGBA(Color::label().components(UserInterfaceStyle::Dark), 1, 1, 1, 1);
    expectRGBA(Color::systemBackground().components(UserInterfaceStyle::Dark), 0, 0, 0, 1);
    expectRGBA(Color::systemBlue().components(UserInterfaceStyle::Light), 0, 122 / 255.0, 1, 1);
    EXPECT_TRUE(Color::clear().isClear());
    EXPECT_FALSE(Color::black().isClear());
    EXPECT_DOUBLE_EQ(Color::darkGray().whiteComponent(), 1.0 / 3.0);
}

TEST_F(ColorTest, ObserversHearRealChangesOfTheSystemSetting) {
    std::vector<UserInterfaceStyle> heard;
    const int token = ui::addUserInterfaceStyleObserver([&](UserInterfaceStyle s) { heard.push_back(s); });
    ui::setSystemUserInterfaceStyle(UserInterfaceStyle::Dark);
    ui::setSystemUserInterfaceStyle(UserInterfaceStyle::Dark);         // no change
    ui::setSystemUserInterfaceStyle(UserInterfaceStyle::Unspecified);  // means light
    ui::removeUserInterfaceStyleObserver(token);
    ui::setSystemUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(heard, (std::vector<UserInterfaceStyle>{UserInterfaceStyle::Dark, UserInterfaceStyle::Light}));
    EXPECT_EQ(ui::systemUserInterfaceStyle(), UserInterfaceStyle::Dark);
}

}  // namespace
