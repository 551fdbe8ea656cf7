// The Japanese and Chinese texts of the string tables can be drawn: every character has an
// installed font (no missing-glyph boxes), and texts of the sign-in form, the tab bar and the
// dialog buttons fit the widths those controls give them.
//
// UI_SNAPSHOT_DIR=<folder> keeps the rendered screens as texts-<language>.png for a look.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Localization.h"
#include "tests/support/SourcePaths.h"
#include "platform/foundation/Utf8.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives empty bytes, and a table that does not parse gives an empty
// map. No failure is raised here, so the caller has to check for an empty result.
std::map<std::string, std::string> tableOf(const std::string& language) {
    const fs::path path = fs::path(CC_RESOURCES_DIR) / (language + ".lproj") / "Localizable.strings";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ns::parseStringsTable(bytes).value_or(std::map<std::string, std::string>{});
}

// The characters no installed font has.
std::string charactersWithoutFont(const std::string& text, FcCharSet* covered) {
    std::string missing;
    // The loop has no step of its own: decode moves i past the character it read. Invalid bytes
    // end the scan at once, with a text that can never equal the expected empty string.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = ns::utf8::decode(text, i);
        if (c == ns::utf8::kInvalid) return "(invalid UTF-8)";
        // Control characters such as a line break (0x0A) draw no glyph, so no font is asked for
        // them.
        if (c < 0x20 || FcCharSetHasChar(covered, c)) continue;
        ns::utf8::append(missing, c);
    }
    return missing;
}

TEST(TableTexts, EveryCharacterHasAnInstalledFont) {
    ASSERT_TRUE(FcInit());
    // An empty pattern matches every installed font, and the object set asks for nothing but each
    // font's character set.
    FcPattern* any = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, any, objects);
    ASSERT_NE(fonts, nullptr);
    // The union of all fonts' characters: a text passes when each of its characters is in some
    // font, even if no single font has them all.
    FcCharSet* covered = FcCharSetCreate();
    for (int i = 0; i < fonts->nfont; ++i) {
        FcCharSet* set = nullptr;
        // The set handed out still belongs to the font's pattern, so it is merged into covered and
        // not destroyed here.
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &set) == FcResultMatch)
            FcCharSetMerge(covered, set, nullptr);
    }
    for (const std::string& language : ns::supportedLanguages()) {
        const auto table = tableOf(language);
        // Without this check a missing or unreadable table would pass, as the loop below would
        // have nothing to look at.
        ASSERT_FALSE(table.empty()) << language;
        for (const auto& [key, text] : table)
            EXPECT_EQ(charactersWithoutFont(text, covered), "")
                << language << " \"" << key << "\" = \"" << text << "\"";
    }
    FcCharSetDestroy(covered);
    FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(any);
}

// A few controls of the sign-in form, the tab bar and the dialogs, with the widths these screens
// give them; each text must fit its control on one line.
struct Sample {
    const char* key;
    // Chooses the control that is built and measured: true a Button, false a Label.
    bool button;
    // Both the width of the control's frame and the most its text may need, in points.
    double width;
    double fontSize;
};
constexpr Sample kSamples[] = {
    {"about_login_info", false, 500, 14},
    {"label_corporate_code", false, 150, 17},
    {"label_userid", false, 150, 17},
    {"label_password", false, 150, 17},
    {"button_login_info_save", false, 300, 17},
    {"passwordreset_button", true, 300, 17},
    {"button_user_login", true, 200, 17},
    {"folder_name_myfolder2", false, 150, 17},
    {"folder_name_sharefolder2", false, 150, 17},
    {"word_calendar", false, 76, 10},
    {"word_phone_book", false, 76, 10},
    {"button_setting", false, 76, 10},
    {"alert_ok", true, 135, 17},
    {"alert_cancel", true, 135, 17},
    {"word_sign_out", true, 135, 17},
    {"title_password_change_Error", false, 270, 17},
};

class TableTextsRendering : public ::testing::TestWithParam<const char*> {
protected:
    // The preferred language outlives the case, so it is set back for cases that run later in the
    // same process. TearDown also runs after a failed ASSERT.
    void TearDown() override { ns::setPreferredLanguage("en"); }
};

TEST_P(TableTextsRendering, SignInAndTabTextsFitTheirControls) {
    const std::string language = GetParam();
    // Has to come before the first localizedString call, which looks the text up in this language.
    ns::setPreferredLanguage(language);
    // One row of 40 per sample and a margin of 10 above and below: 16 samples give 660. A new row
    // in kSamples makes the view taller by itself.
    auto root = std::make_shared<ui::View>(cg::Rect{0, 0, 540, 40.0 * std::size(kSamples) + 20});
    root->setBackgroundColor(ui::Color::white());
    double y = 10;
    for (const Sample& s : kSamples) {
        const std::string text = ns::localizedString(s.key);
        // A text equal to its key counts as missing. Its width would say nothing about the
        // translation, so the case stops here.
        ASSERT_NE(text, s.key) << language << " has no text for " << s.key;
        const ui::Font font = ui::Font::systemFont(s.fontSize);
        cg::Size needed;
        if (s.button) {
            auto button = std::make_shared<ui::Button>(cg::Rect{10, y, s.width, 32});
            button->setTitle(text, ui::ControlStates::Normal);
            button->setTitleColor(ui::Color::blue(), ui::ControlStates::Normal);
            button->setBackgroundColor(ui::Color::lightGray());
            // The size the title asks for, not the frame's, so a title that is too long shows up
            // as a needed width above s.width.
            needed = button->sizeThatFits({0, 0});
            root->addSubview(button);
        } else {
            auto label = std::make_shared<ui::Label>(cg::Rect{10, y, s.width, 32});
            label->setFont(font);
            label->setText(text);
            label->setTextColor(ui::Color::black());
            label->setBackgroundColor(ui::Color::yellow().withAlphaComponent(0.2));
            needed = label->sizeThatFits({0, 0});
            root->addSubview(label);
        }
        // EXPECT, not ASSERT, so that one run names every text that is too wide for this language.
        EXPECT_LE(needed.width, s.width) << language << " " << s.key << " \"" << text << "\"";
        // 32 is the height of the frames above. At 17 points a second line would bring the text to
        // about 34 or more, so wrapping fails here.
        EXPECT_LE(needed.height, 32) << language << " " << s.key;
        // The frame's 32 and a gap of 8; the last of 16 rows starts at 610 and ends at 642, inside
        // the root's 660.
        y += 40;
    }
    // Drawn on every run, with or without the variable, so a failure to render is caught too.
    auto shot = root->snapshotImage(1);
    ASSERT_TRUE(shot);
    if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
        auto png = shot->pngData();
        ASSERT_TRUE(png);
        // The stream creates the file but not its folder, which must already exist. Being a
        // temporary, it is flushed and closed at the end of this statement.
        std::ofstream(fs::path(dir) / ("texts-" + language + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TableTextsRendering, ::testing::Values("en", "ja", "zh-Hans"),
                         [](const auto& info) {
                             // GoogleTest takes no hyphen in a parameter's name, so "zh-Hans"
                             // becomes "zh" in the case's name; the picture's file name keeps the
                             // full code.
                             return std::string(info.param == std::string("zh-Hans") ? "zh" : info.param);
                         });

}  // namespace
