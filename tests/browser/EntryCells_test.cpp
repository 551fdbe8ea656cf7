// The list and column rows: the row type and height of each kind of entry, the subview frames of
// each type in both name sizes, what a fill shows (owner line, briefcase location, the status of
// an entry being sent, thumbnails and icons by artwork height) and rows reused at a new width.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "Classes/frame/VHFolderListCell.h"
#include "Classes/browser/VHFolderListColumnViewCell.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PictureDecodeProtocol.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/RunLoopTurn.h"

namespace browsertest {
namespace {

using Rect = cg::Rect;
using Entry = std::shared_ptr<fileInformation>;

// The full path is a copy of the uk, so a test that is about a file's location has to call
// setFullPath afterwards. The date and the size of 2048 are fixed, which gives every entry
// something for a time and size line to show.
Entry entry(const std::string& uk, bool folder = false, const std::string& name = "x.txt") {
    auto e = std::make_shared<fileInformation>();
    e->setUk(uk);
    e->setDisplayName(name);
    e->setFullPath(uk);
    e->setFileType(folder ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile);
    e->setLastModifiedTime(std::string("Tue, 03 Feb 2026 10:20:00 GMT"));
    e->setFileSize(2048);
    StorageServiceLogic::setFileType(e);
    return e;
}

// Draws at scale 1, so plain(40, 20) is 40 by 20 both in pixels and in points. Expected frames
// below can be worked out straight from these arguments.
ui::ImagePtr plain(double w, double h) {
    return ui::Image::render({w, h}, 1, true, [&](cg::Context& c) {
        c.setFillColor(ui::Color::red());
        c.fillRect({0, 0, w, h});
    });
}

// Serves rows of entries through the list cell, as the browser's list does.
class Rows : public ui::TableViewDataSource {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(entries.size()); }
    // The row number indexes the entries without a bounds check, so a test that replaces the
    // entries must call reloadData before the table asks for rows again. The directory argument is
    // null here.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        return VHFolderListCell::folderListCellFromTableView(table, entries[static_cast<std::size_t>(path.row)], nullptr);
    }
    std::vector<Entry> entries;
};

// Marks the entry it is given and returns the same pointer; no copy is made, so other holders of
// that entry see it turn into a search hit too.
Entry searched(Entry e) {
    e->setIsSearchResult(true);
    return e;
}

// Rows are mostly made straight through the cell's factory, with no data source on the table; only
// the reuse test drives the table itself. The table's width of 702 is what the expected frames are
// derived from: 702 - 66 = 636 for a full-width line and 702 - 26 = 676 for the access badge.
class EntryCellsTest : public BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        table = std::make_shared<ui::TableView>(Rect{0, 0, 702, 600});
    }
    // The name size is read from the shared config and not passed to a row, so it has to be set
    // before the row or height under test is asked for.
    void compact(bool on) { commonAppDelegate::config()->setIsSmallSizeFolderFileName(on); }
    std::shared_ptr<VHFolderListCell> row(const Entry& e, const Entry& dir = nullptr) {
        return VHFolderListCell::folderListCellFromTableView(*table, e, dir);
    }
    // An absent subview gives nullopt, which keeps "this type has no such label" apart from a
    // label that exists with an empty frame.
    static std::optional<Rect> frameOf(const std::shared_ptr<ui::View>& v) {
        return v ? std::optional<Rect>(v->frame()) : std::nullopt;
    }
    std::shared_ptr<ui::TableView> table;
};

TEST_F(EntryCellsTest, TypeHeightAndFramesOfEveryKindOfEntry) {
    auto briefcase = entry("/FILE/b.txt");
    // The uk alone would make this one of the user's own files, like /FILE/a.txt below. The
    // briefcase flag takes precedence over it and gives the type with a location line.
    briefcase->setIsBriefCaseFile(true);
    auto favourite = entry(fileInformation::kOffLineFvrtFileUk);
    auto sending = entry("UPLOAD/queued.jpg");
    sending->setFileExt(16);
    // A search hit whose uk lies under none of the known roots gets the null type. Its row must
    // still be built, 60 high and without subviews, just like the row for a null entry.
    auto outside = searched(entry("/OTHER/x.txt"));
    const std::optional<Rect> none;
    // An empty optional in the frame columns is an expectation of its own: the row must not have
    // that subview at all.
    struct Case {
        const char* what;
        Entry e;
        std::string type;
        double height;
        double heightLarge;  // without the compact names
        std::optional<Rect> name, time, owner, search, access;
    };
    // Must equal the table width given in SetUp. Lines start at x = 60: one of W - 66 = 636 ends
    // at 696, 6 points from the right edge, while one of W - 92 = 610 ends at 670, 6 points before
    // the badge at 676.
    const double W = 702;
    const Case cases[] = {
        {"folder", entry("/FOLDER/a", true), VHFolderListCell::kTypeFolder, 60, 60, Rect{60, 0, W - 66, 60}, none, none, none, none},
        {"my file", entry("/FILE/a.txt"), VHFolderListCell::kTypeMyFile, 80, 80, Rect{60, 8, W - 66, 40}, Rect{60, 48, W - 92, 20},
         none, none, none},
        {"sending", sending, VHFolderListCell::kTypeSendFile, 60, 60, Rect{60, 30, W - 66, 20}, Rect{60, 10, W - 92, 20}, none,
         none, none},
        {"shared file", entry("/SHAREFILE/a.txt"), VHFolderListCell::kTypeShareFile, 80, 80, Rect{60, 2, W - 66, 36},
         Rect{60, 36, W - 92, 18}, Rect{60, 54, W - 92, 18}, none, Rect{W - 26, 44, 20, 20}},
        {"offline favourite", favourite, VHFolderListCell::kTypeShareFile, 80, 80, Rect{60, 2, W - 66, 36},
         Rect{60, 36, W - 92, 18}, Rect{60, 54, W - 92, 18}, none, Rect{W - 26, 44, 20, 20}},
        {"briefcase", briefcase, VHFolderListCell::kTypeBriefCaseFile, 80, 80, Rect{60, 2, W - 66, 36}, Rect{60, 36, W - 66, 18},
         Rect{60, 54, W - 66, 18}, none, none},
        {"folder hit", searched(entry("/FOLDER/a", true)), VHFolderListCell::kTypeFolderSearched, 80, 80,
         Rect{60, 10, W - 66, 30}, none, none, Rect{60, 40, W - 92, 30}, none},
        {"my file hit", searched(entry("/FILE/a.txt")), VHFolderListCell::kTypeMyFileSearched, 80, 80,
         Rect{60, 10, W - 66, 20}, Rect{60, 30, W - 92, 20}, none, Rect{60, 50, W - 92, 20}, none},
        {"shared file hit", searched(entry("/SHAREFILE/a.txt")), VHFolderListCell::kTypeShareFileSearched, 80, 100,
         Rect{60, 2, W - 66, 20}, Rect{60, 21, W - 92, 18}, Rect{60, 40, W - 92, 18}, Rect{60, 59, W - 92, 18},
         Rect{W - 26, 40, 20, 20}},
        {"hit outside both trees", outside, VHFolderListCell::kTypeNull, 60, 60, none, none, none, none, none},
        {"nothing", nullptr, VHFolderListCell::kTypeNull, 60, 60, none, none, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again on each pass because the previous pass ended with the large names. The frames
        // in the table hold for the compact layout only; for the large one this loop checks just
        // the height.
        compact(true);
        EXPECT_EQ(VHFolderListCell::cellType(c.e), c.type);
        EXPECT_EQ(VHFolderListCell::folderListCellHeight(c.e), c.height);
        auto cell = row(c.e);
        // The reuse identifier is the type itself. As the set of subviews depends on the type, a
        // recycled row already has the labels its new entry needs.
        EXPECT_EQ(cell->reuseIdentifier(), c.type);
        EXPECT_EQ(frameOf(cell->labName()), c.name);
        EXPECT_EQ(frameOf(cell->labTimeSize()), c.time);
        EXPECT_EQ(frameOf(cell->labAuthor()), c.owner);
        EXPECT_EQ(frameOf(cell->searchPathLabel()), c.search);
        EXPECT_EQ(frameOf(cell->accessImageView()), c.access);
        EXPECT_EQ(static_cast<bool>(cell->iconImageView()), c.type != VHFolderListCell::kTypeNull);
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        compact(false);
        EXPECT_EQ(VHFolderListCell::folderListCellHeight(c.e), c.heightLarge);
    }
}

TEST_F(EntryCellsTest, LargeNamesMoveTheSearchHitLines) {
    compact(false);
    // New rows are built with the large layout (a fresh table: no row to reuse).
    auto mine = row(searched(entry("/FILE/a.txt")));
    // Against the compact layout the name box grows from 20 to 40 points and starts at 0 instead
    // of 10, and the two lines below move down by 5. The last one ends at 55 + 20 = 75, so the row
    // can stay 80 high.
    EXPECT_EQ(mine->labName()->frame(), (Rect{60, 0, 636, 40}));
    EXPECT_EQ(mine->labTimeSize()->frame(), (Rect{60, 35, 610, 20}));
    EXPECT_EQ(mine->searchPathLabel()->frame(), (Rect{60, 55, 610, 20}));
    EXPECT_EQ(mine->labName()->font(), ui::Font::boldSystemFont(20));
    auto shared = row(searched(entry("/SHAREFILE/a.txt")));
    // Four lines no longer fit in 80 points here: the path line ends at 76 + 18 = 94. That is why
    // this type alone has a large height of 100 in the table above.
    EXPECT_EQ(shared->labName()->frame(), (Rect{60, 2, 636, 36}));
    EXPECT_EQ(shared->labTimeSize()->frame(), (Rect{60, 36, 610, 18}));
    EXPECT_EQ(shared->labAuthor()->frame(), (Rect{60, 56, 610, 18}));
    EXPECT_EQ(shared->searchPathLabel()->frame(), (Rect{60, 76, 610, 18}));
    EXPECT_EQ(shared->accessImageView()->frame(), (Rect{676, 60, 20, 20}));
}

TEST_F(EntryCellsTest, FillShowsOwnerLocationStatusAndAccess) {
    auto shared = entry("/SHAREFILE/plan.txt", false, "plan.txt");
    shared->setOwnername(std::string("Alice Example"));
    shared->setEditpermission(1);
    auto cell = row(shared);
    EXPECT_EQ(cell->labName()->text(), "plan.txt");
    // The prefix is looked up through the same localization call and not spelled out, so the check
    // holds in whichever language the test runs.
    EXPECT_EQ(cell->labAuthor()->text(), ns::localizedString("word_file_owner2") + "Alice Example");
    EXPECT_FALSE(cell->labTimeSize()->text().empty());
    EXPECT_EQ(cell->labName()->lineBreakMode(), ui::LineBreakMode::TruncatingMiddle);
    ASSERT_TRUE(cell->accessImageView()->image()) << "the access badge is drawn";

    // Without an owner name there is no owner line (no bare "Owner:").
    auto ownerless = entry("/SHAREFILE/b.txt", false, "b.txt");
    EXPECT_EQ(row(ownerless)->labAuthor()->text(), "");

    struct Place {
        std::string fullPath, shown;
    };
    // A leading FOLDER or SHAREFOLDER is replaced by the localized name of that tree and the rest
    // of the path is kept. A path that starts with neither is shown unchanged.
    const Place places[] = {
        {"FOLDER/docs/a.txt", ns::localizedString("folder_name_myfolder2") + "/docs/a.txt"},
        {"SHAREFOLDER/Sales/a.txt", ns::localizedString("folder_name_sharefolder2") + "/Sales/a.txt"},
        {"elsewhere/a.txt", "elsewhere/a.txt"},
    };
    for (const auto& p : places) {
        // The full path is overwritten after entry() has copied the uk into it. The uk stays the
        // same for all three places, so the shown text can only come from the full path. It
        // appears in the label that holds the owner on shared files.
        auto held = entry("/FILE/a.txt");
        held->setIsBriefCaseFile(true);
        held->setFullPath(p.fullPath);
        EXPECT_EQ(row(held)->labAuthor()->text(), p.shown) << p.fullPath;
    }

    auto sending = entry("UPLOAD/queued.jpg", false, "queued.jpg");
    sending->setFileExt(16);
    // For an entry being sent, this text takes the place of the date and size in the time label.
    sending->setAccessiBility(std::string("Waiting"));
    auto status = row(sending);
    EXPECT_EQ(status->labTimeSize()->text(), "Waiting");
    EXPECT_EQ(status->labTimeSize()->textColor(), ui::Color::black());
    // Sending rows turn the usual order round: the status line sits at y = 10 and the name at y =
    // 30.
    EXPECT_LT(status->labTimeSize()->frame().origin.y, status->labName()->frame().origin.y) << "status above the name";
}

TEST_F(EntryCellsTest, IconsByArtworkHeightAndThumbnails) {
    // Folder artwork is 60 high: the flat box; file artwork 48: the square box.
    auto folder = row(entry("/FOLDER/a", true));
    // Both boxes are centred at x = 6 + 24 = 30. The flat one has its middle at y = 14 + 17 = 31
    // in a 60-point row, the square one at 16 + 24 = 40, the middle of an 80-point row.
    EXPECT_EQ(folder->iconImageView()->frame(), (Rect{6, 14, 48, 34}));
    auto file = row(entry("/FILE/a.txt"));
    EXPECT_EQ(file->iconImageView()->frame(), (Rect{6, 16, 48, 48}));

    const auto thumbnail = home_.path() / "thumb.png";
    ASSERT_TRUE(ns::FileManager::writeFile(thumbnail.string(), *plain(40, 20)->pngData(), true));
    auto picture = entry("/FILE/p.jpg", false, "p.jpg");
    // A thumbnail is shown only if this flag is set and something is attached under the key "50".
    // What is attached may be a file path, as here, or a finished image, as further down.
    picture->setIsStartDownloadThumbnail(true);
    (*picture->imgThumnails())["50"] = thumbnail.string();
    auto shown = row(picture);
    EXPECT_EQ(shown->iconImageView()->frame(), (Rect{6, 16, 48, 48})) << "the icon while the thumbnail is decoded";
    // The decoded picture reaches the row through the main run loop, so the loop has to be served
    // while waiting. The frame follows from the centre: 30 - 40 / 2 = 10 and 40 - 20 / 2 = 30.
    EXPECT_TRUE(ns::RunLoop::main().runUntil(
        [&] { return shown->iconImageView()->frame() == Rect{10, 30, 40, 20}; }, ns::now() + 30))
        << "its own size, centred at (30, 40)";
    // No run loop turn happens between making this row and reading its frame, so the thumbnail
    // must come from the cache during the fill itself.
    EXPECT_EQ(row(picture)->iconImageView()->frame(), (Rect{10, 30, 40, 20})) << "decoded once, kept";
    // A thumbnail file that is gone: the icon.
    std::filesystem::remove(thumbnail);
    // The decoded picture was kept a moment ago, yet the icon comes back. A fill therefore depends
    // on the file still being there and not on the cache alone.
    EXPECT_EQ(row(picture)->iconImageView()->frame(), (Rect{6, 16, 48, 48}));
    // Not yet requested for this entry: the icon, whatever is attached.
    auto unrequested = entry("/FILE/q.jpg", false, "q.jpg");
    (*unrequested->imgThumnails())["50"] = plain(40, 20);
    EXPECT_EQ(row(unrequested)->iconImageView()->frame(), (Rect{6, 16, 48, 48}));
    unrequested->setIsStartDownloadThumbnail(true);
    // An attached image needs no decoding, so it shows in the same fill, without a wait.
    EXPECT_EQ(row(unrequested)->iconImageView()->frame(), (Rect{10, 30, 40, 20}));
}

// Thumbnails a server made far larger than the 50 points a row draws: each is kept at the size
// the row draws it (at the screen's scale), the cache within its byte budget; past a smaller
// budget the least recently used go, and one asked for again is decoded again.
TEST_F(EntryCellsTest, LargeThumbnailsAreKeptAtTheRowsSizeWithinTheByteBudget) {
    // Writes a picture of the given pixel size with scattered coloured dots and returns its path.
    // The check inside is an EXPECT because the ASSERT macros return without a value, which a
    // lambda returning a string does not allow. Testing bytes first keeps a failed encoding from
    // being dereferenced.
    auto crafted = [&](const std::string& name, int w, int h, bool png) {
        auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::ARGB32);
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 5) bitmap->setPixel(x, y, cg::Pixel{200, 30, 90, 255});
        auto image = ui::Image::withBitmap(bitmap);
        const auto bytes = png ? image->pngData() : image->jpegData(0.8);
        const auto path = home_.path() / name;
        EXPECT_TRUE(bytes && ns::FileManager::writeFile(path.string(), *bytes, true));
        return path.string();
    };
    auto picture = [](const std::string& uk, const std::string& thumbnail) {
        auto e = entry(uk, false, "p.jpg");
        e->setIsStartDownloadThumbnail(true);
        (*e->imgThumnails())["50"] = thumbnail;
        return e;
    };
    struct Case {
        const char* name;
        int width, height;
        bool png;
        double scale;
        Rect shown;  // the icon's frame in an 80-point row
    };
    // The longer side is brought down to 50 points and the other follows, rounded to whole points.
    // For 2048 x 64 that is 64 * 50 / 2048 = 1.56, so 2 points high at y = 40 - 1 = 39; for 300 x
    // 2000 it is 7.5, so 8 wide at x = 30 - 4 = 26. A picture that already fits is not enlarged.
    const Case cases[] = {
        {"2048² JPEG", 2048, 2048, false, 1, {5, 15, 50, 50}},
        {"2048² PNG", 2048, 2048, true, 1, {5, 15, 50, 50}},
        {"2048 x 64 PNG", 2048, 64, true, 1, {5, 39, 50, 2}},
        {"300 x 2000 JPEG", 300, 2000, false, 1, {26, 15, 8, 50}},
        {"2048² PNG on a screen of scale 2", 2048, 2048, true, 2, {5, 15, 50, 50}},
        {"a 40 x 20 PNG, as it came", 40, 20, true, 1, {10, 30, 40, 20}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scale must be set before the row is made, since it decides how many pixels the
        // decode keeps: up to 50 on a side at scale 1 and up to 100 at scale 2, while the frame in
        // points stays the same.
        ui::Screen::main().setScale(c.scale);
        // A new file name and uk for each case, so that none can be answered with a picture kept
        // for an earlier one.
        const std::string stem = "large" + std::to_string(n++);
        const auto e = picture("/FILE/" + stem + ".jpg", crafted(stem + (c.png ? ".png" : ".jpg"), c.width, c.height, c.png));
        auto shown = row(e);
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return shown->iconImageView()->frame() == c.shown; }, ns::now() + 60))
            << shown->iconImageView()->frame().width() << " x " << shown->iconImageView()->frame().height();
        const auto kept = VHFolderListCell::thumbnailOf(e, std::string("icon_picture.png"));
        ASSERT_TRUE(kept);
        EXPECT_LE(kept->pixelWidth(), 50 * c.scale);
        EXPECT_LE(kept->pixelHeight(), 50 * c.scale);
        const auto use = VHFolderListCell::thumbnailCacheUse();
        EXPECT_LE(use.bytes, use.budget);
        // The largest picture expected is 100 x 100 pixels of 4 bytes, 40000, plus an allowance of
        // 1024. Multiplying by the number kept makes the bound hold whatever else is in the cache.
        EXPECT_LE(use.bytes, use.kept * (100 * 100 * 4 + 1024)) << "no thumbnail beyond the row's size";
    }
    ui::Screen::main().setScale(1);

    // Room for three of them: the least recently used go.
    const std::size_t each = 50 * 50 * 4 + 1024;
    VHFolderListCell::setThumbnailCacheBudget(3 * each);
    std::vector<Entry> many;
    for (int i = 0; i < 6; ++i) {
        many.push_back(picture("/FILE/budget" + std::to_string(i) + ".jpg", crafted("budget" + std::to_string(i) + ".png", 600, 600, true)));
        // Asking for a thumbnail that is not kept returns null at once and gets it decoded in the
        // background; no row is needed for that. Waiting for each before asking for the next makes
        // the order of use the order of the index, so the first entries are the ones dropped.
        EXPECT_FALSE(VHFolderListCell::thumbnailOf(many.back(), std::string("icon_picture.png"))) << "decoded off the main thread";
        EXPECT_TRUE(ns::RunLoop::main().runUntil(
            [&] { return VHFolderListCell::thumbnailOf(many.back(), std::string("icon_picture.png")) != nullptr; }, ns::now() + 60));
        const auto use = VHFolderListCell::thumbnailCacheUse();
        EXPECT_LE(use.bytes, 3 * each) << i;
        EXPECT_LE(use.kept, 3u) << i;
    }
    EXPECT_TRUE(VHFolderListCell::thumbnailOf(many[5], std::string("icon_picture.png"))) << "the newest stay";
    EXPECT_FALSE(VHFolderListCell::thumbnailOf(many[0], std::string("icon_picture.png"))) << "the oldest went: decoded again";
    EXPECT_TRUE(ns::RunLoop::main().runUntil(
        [&] { return VHFolderListCell::thumbnailOf(many[0], std::string("icon_picture.png")) != nullptr; }, ns::now() + 60));
    // A budget of 0 does not mean an empty cache: it brings back the default of 16 MiB, so later
    // tests are not held to the small one.
    VHFolderListCell::setThumbnailCacheBudget(0);
    EXPECT_EQ(VHFolderListCell::thumbnailCacheUse().budget, 16u << 20);
}

// A JPEG thumbnail on a screen of scale 2 is decoded at the row's pixels, not at its points and
// drawn up: the kept picture is like the whole one brought down to the row's size. Its 4-pixel
// stripes become 1-pixel ones at 100 pixels; decoded at 50 and drawn up they would be grey.
TEST_F(EntryCellsTest, AJpegThumbnailOnAScreenOfScaleTwoKeepsTheDetailOfItsPixels) {
    auto bitmap = std::make_shared<cg::Bitmap>(400, 400, cg::PixelFormat::ARGB32);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            // Columns 0 to 3 are black, 4 to 7 white, 8 to 11 black again. Red, green and blue are
            // equal, which is why comparing green alone is enough below.
            const std::uint8_t v = (x / 4) % 2 == 0 ? 0 : 255;
            bitmap->setPixel(x, y, cg::Pixel{v, v, v, 255});
        }
    const auto bytes = ui::Image::withBitmap(bitmap)->jpegData(0.95);
    ASSERT_TRUE(bytes);
    const auto path = home_.path() / "stripes.jpg";
    ASSERT_TRUE(ns::FileManager::writeFile(path.string(), *bytes, true));
    // The reference is decoded from the same JPEG bytes and not taken from the bitmap, so the
    // losses of the encoding are in both pictures and do not count as a difference.
    const auto whole = ui::imageFromData(*bytes, ui::kPictureDecodeLimits);
    ASSERT_TRUE(whole);
    // 100 pixels is the row's 50 points at the scale of 2 set below. From 400 pixels that is a
    // factor of 4, exactly one stripe to a pixel.
    const auto reference = whole->scaledToFit(100);
    ASSERT_TRUE(reference);

    ui::Screen::main().setScale(2);
    auto e = entry("/FILE/stripes.jpg", false, "stripes.jpg");
    e->setIsStartDownloadThumbnail(true);
    (*e->imgThumnails())["50"] = path.string();
    auto shown = row(e);
    ui::ImagePtr kept;
    EXPECT_TRUE(ns::RunLoop::main().runUntil(
        [&] { return (kept = VHFolderListCell::thumbnailOf(e, std::string("icon_picture.png"))) != nullptr; }, ns::now() + 60));
    // Put back before the assertions, because a failing ASSERT leaves the test at once and the
    // screen, which is shared, would keep the scale of 2.
    ui::Screen::main().setScale(1);
    ASSERT_TRUE(kept);
    // Both sizes must match before the pixels are compared, as the loop reads the two pictures at
    // the same coordinates.
    ASSERT_EQ(kept->pixelWidth(), reference->pixelWidth());
    ASSERT_EQ(kept->pixelHeight(), reference->pixelHeight());
    // Two sums along the middle row: how far the kept picture is from the reference, and how much
    // neighbouring pixels differ within it. Clean stripes change by nearly 255 at each step, a
    // grey blur by almost nothing, so the limit of 100 on the average separates them.
    long difference = 0, contrast = 0;
    const int y = kept->pixelHeight() / 2;
    for (int x = 0; x + 1 < kept->pixelWidth(); ++x) {
        difference += std::abs(int(kept->pixelAt(x, y).g) - int(reference->pixelAt(x, y).g));
        contrast += std::abs(int(kept->pixelAt(x + 1, y).g) - int(kept->pixelAt(x, y).g));
    }
    // The loop stops one short of the width because the last pixel has no right neighbour, so a
    // width of 100 gives 99 steps to average over.
    const int columns = kept->pixelWidth() - 1;
    EXPECT_LT(difference / columns, 40) << "the kept thumbnail is unlike the whole picture at its size";
    EXPECT_GT(contrast / columns, 100) << "the stripes were blurred away";
}

// A row refilled with another entry while its first entry's thumbnail decodes waits for the new
// one's only: one callback a row, whichever entries it showed.
TEST_F(EntryCellsTest, ARowRefilledWithAnotherEntryWaitsForTheNewEntrysThumbnailOnly) {
    auto picture = [&](const std::string& stem) {
        const auto path = home_.path() / (stem + ".png");
        EXPECT_TRUE(ns::FileManager::writeFile(path.string(), *plain(40, 20)->pngData(), true));
        auto e = entry("/FILE/" + stem + ".jpg", false, stem + ".jpg");
        e->setIsStartDownloadThumbnail(true);
        (*e->imgThumnails())["50"] = path.string();
        return e;
    };
    const auto first = picture("refill-a"), second = picture("refill-b"), third = picture("refill-c");
    // The count covers the waiting callbacks of all rows, so the test compares against this
    // starting value and not against zero.
    const auto before = VHFolderListCell::thumbnailCacheUse().callbacks;
    // Filled three times on the main thread: no decode can have come back in between.
    auto shown = row(first);
    // Each refill has to withdraw the callback of the entry before it and register its own. Three
    // fills therefore leave one waiting callback and not three, and once that is answered the
    // count returns to its starting value.
    shown->setIconImage(second);
    shown->setIconImage(third);
    EXPECT_EQ(VHFolderListCell::thumbnailCacheUse().callbacks, before + 1) << "a callback kept for an entry the row left";
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return shown->iconImageView()->frame() == Rect{10, 30, 40, 20}; }, ns::now() + 60));
    EXPECT_TRUE(ns::RunLoop::main().runUntil(
        [&] { return VHFolderListCell::thumbnailCacheUse().callbacks == before; }, ns::now() + 60));
}

// A thumbnail the picture decoder refused (here: no helper was free within its wait bound, the one
// helper allowed held by a stalled picture) is not kept: the row keeps its icon, and the row shown
// again asks again and gets the thumbnail.
TEST_F(EntryCellsTest, ARefusedThumbnailIsAskedAgainWhenItsRowIsShownAgain) {
    const auto thumbnail = home_.path() / "refused-once.png";
    ASSERT_TRUE(ns::FileManager::writeFile(thumbnail.string(), *plain(40, 20)->pngData(), true));
    auto picture = entry("/FILE/refused-once.jpg", false, "refused-once.jpg");
    picture->setIsStartDownloadThumbnail(true);
    (*picture->imgThumnails())["50"] = thumbnail.string();
    const Rect icon{6, 16, 48, 48}, drawn{10, 30, 40, 20};

    cg::PictureDecoder::Limits limits;
    // The memory for all helpers is set to what one thumbnail helper takes, so a second cannot
    // start beside the stalled one. The long wall time keeps the stalled helper from being ended
    // too early, and the wait of one second makes the row's request give up soon.
    limits.helpersMemoryBytes = limits.thumbnailMemoryBytes;  // one helper at a time
    limits.thumbnailWallSeconds = 600;
    limits.thumbnailWaitSeconds = 1;
    cg::PictureDecoder::setForTesting(limits, true);
    const auto blockerBytes = *plain(16, 16)->pngData();
    std::atomic<bool> blockerDone{false};
    // The stall is planted before the decode that is to meet it. The call then holds this thread
    // until its helper is killed, and so the flag is set only after the release.
    std::thread blocker([&] {
        cg::PictureDecoder::plantFaultForTesting(cg::picdecode::PlantedFault::Stall);
        ui::thumbnailFromData(blockerBytes);
        blockerDone = true;
    });
    // The order matters: killing the helper lets the decode return, and only then can the join
    // finish; joined first, it would wait on the stall. Every way out of the test must come
    // through here after the thread starts, because destroying a std::thread that was not joined
    // ends the process.
    const auto releaseBlocker = [&] {
        for (const int pid : cg::PictureDecoder::helperProcessIds()) ::kill(pid, SIGKILL);
        blocker.join();
        cg::PictureDecoder::setForTesting(std::nullopt, false);
    };
    // The helpers' state posts nothing to the main thread: it is looked at every millisecond
    // (testsupport::serveUntil), the main run loop served meanwhile.
    if (!testsupport::serveUntil([] { return cg::PictureDecoder::helperProcessIds().size() == 1; })) {
        releaseBlocker();
        FAIL() << "the stalled helper did not start";
    }
    // Taken once the blocker has its helper and before the row asks, so a rise in the busy count
    // comes from the row's request.
    const auto before = cg::PictureDecoder::endsForTesting();
    auto shown = row(picture);
    EXPECT_EQ(shown->iconImageView()->frame(), icon) << "the icon while the thumbnail waits";
    // Both conditions are needed: the busy count shows that the decoder turned the request down,
    // and zero waiting callbacks that the refusal has reached the row. Only then does the icon
    // check below say anything.
    const bool refused = testsupport::serveUntil([&] {
        return cg::PictureDecoder::endsForTesting().busy > before.busy && VHFolderListCell::thumbnailCacheUse().callbacks == 0;
    });
    // Released before the ASSERT, which would otherwise leave the test with the thread still
    // running.
    releaseBlocker();
    ASSERT_TRUE(refused) << "the row's thumbnail was refused as busy";
    EXPECT_TRUE(blockerDone.load());
    EXPECT_EQ(shown->iconImageView()->frame(), icon) << "a refused thumbnail leaves the icon";

    // The row shown again (filled as the table fills it): asked again, decoded, shown, and kept.
    auto again = row(picture);
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return again->iconImageView()->frame() == drawn; }, ns::now() + 60))
        << "asked again when shown again";
    EXPECT_EQ(row(picture)->iconImageView()->frame(), drawn) << "kept once decoded";
}

TEST_F(EntryCellsTest, ReusedRowShowsTheNewEntryAtTheNewWidth) {
    Rows rows;
    auto owned = entry("/SHAREFILE/a.txt", false, "a.txt");
    owned->setOwnername(std::string("Alice Example"));
    rows.entries = {owned};
    table->setDataSource(&rows);
    // reloadData followed by layoutIfNeeded makes the table build its rows now, so that the row
    // can be fetched from it on the next line.
    table->reloadData();
    table->layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<VHFolderListCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessImageView()->frame().origin.x, 676);
    // The table grows and the row is filled again with another entry: the same row object shows
    // the new entry, at the new width, with nothing of the old one.
    rows.entries = {entry("/SHAREFILE/b.txt", false, "b.txt")};
    table->setFrame({0, 0, 1024, 600});
    table->reloadData();
    table->layoutIfNeeded();
    auto again = std::dynamic_pointer_cast<VHFolderListCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(again);
    // Shows that the row really was recycled; otherwise the checks below would only examine a new
    // one. Holding on to first keeps the old object alive, so an equal address cannot be a new row
    // in the same memory.
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(again->labName()->text(), "b.txt");
    EXPECT_EQ(again->labAuthor()->text(), "");
    // The frames follow the new width: 1024 - 66 = 958, 1024 - 92 = 932 and 1024 - 26 = 998.
    EXPECT_EQ(again->labName()->frame().width(), 958);
    EXPECT_EQ(again->labTimeSize()->frame().width(), 932);
    EXPECT_EQ(again->accessImageView()->frame().origin.x, 998);
    // The table belongs to the fixture and outlives the local rows, so it must let go of them
    // before they are destroyed.
    table->setDataSource(nullptr);
}

TEST_F(EntryCellsTest, ColumnRowsBySizeAndKind) {
    const FinderViewStyle beside(FinderViewStyle::kBesideLeftColumn);
    const FinderViewStyle full(FinderViewStyle::kFullWidth);
    struct Case {
        Entry e;
        const FinderViewStyle* style;
        std::string type;
        Rect icon;
        ui::TableViewCellAccessoryType accessory;
    };
    // The style alone picks the small or big type, for files as well as folders; the kind of entry
    // decides the icon box and the arrow. Folder and file icons share a centre: 6 + 21 = 12 + 15 =
    // 27 in small rows and 2 + 35 = 12 + 25 = 37 in big ones.
    const Case cases[] = {
        {entry("/FOLDER/a", true), &beside, VHFolderListColumnViewCell::kTypeFolderSmall, {6, 0, 42, 30},
         ui::TableViewCellAccessoryType::DisclosureIndicator},
        {entry("/FOLDER/a", true), &full, VHFolderListColumnViewCell::kTypeFolderBig, {2, 0, 70, 50},
         ui::TableViewCellAccessoryType::DisclosureIndicator},
        {entry("/FILE/a.txt"), &beside, VHFolderListColumnViewCell::kTypeFolderSmall, {12, 0, 30, 30},
         ui::TableViewCellAccessoryType::None},
        {entry("/FILE/a.txt"), &full, VHFolderListColumnViewCell::kTypeFolderBig, {12, 0, 50, 50},
         ui::TableViewCellAccessoryType::None},
    };
    for (const auto& c : cases) {
        // The uk is part of the trace because a folder and a file in the same style have the same
        // type.
        SCOPED_TRACE(c.type + " " + c.e->uk().value_or(""));
        auto cell = VHFolderListColumnViewCell::folderListCellFromTableView(table.get(), c.e, nullptr, *c.style);
        EXPECT_EQ(cell->reuseIdentifier(), c.type);
        EXPECT_EQ(cell->iconImageView()->frame(), c.icon);
        EXPECT_EQ(cell->accessoryType(), c.accessory);
        EXPECT_EQ(cell->labName()->text(), c.e->displayName().value_or(""));
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::Blue);
    }
    auto empty = VHFolderListColumnViewCell::folderListCellFromTableView(table.get(), nullptr, nullptr, beside);
    EXPECT_EQ(empty->reuseIdentifier(), VHFolderListColumnViewCell::kTypeNull);
    EXPECT_FALSE(empty->iconImageView());
    // A null first argument settles the type, even though an entry is passed as the second.
    EXPECT_EQ(VHFolderListColumnViewCell::cellType(nullptr, entry("/FILE/a"), beside), VHFolderListColumnViewCell::kTypeNull);
}

}  // namespace
}  // namespace browsertest
