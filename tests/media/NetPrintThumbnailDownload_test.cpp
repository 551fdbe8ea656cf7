// The download of a net-print page image from a local fixture server: only a 200 answer with a
// picture within the bounds gives an image (another 2xx or 3xx with the picture does not); a redirect away from http, a body over the bound and
// a body that is no picture keep the placeholder, and nothing of the storage protocol is sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/media/NetPrintPhotoModel.h"
#include "platform/graphics/Bitmap.h"
#include "tools/emulator/PdfPages.h"
#include "tools/emulator/Server.h"

namespace {

class ThumbnailDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<emu::Server>(emu::Options{});
        page_ = emu::pdfpages::numberedPageJpeg(4, 120, 160).value_or("");
        ASSERT_FALSE(page_.empty());
        auto answer = [](int status, std::string body, emu::HeaderList headers) {
            return [status, body = std::move(body), headers = std::move(headers)](const emu::Request&) {
                emu::Response response;
                response.status = status;
                response.body = body;
                response.headers = headers;
                return response;
            };
        };
        server_->addRoute("GET", "/page.jpg", answer(200, page_, {{"Content-Type", "image/jpeg"}}));
        server_->addRoute("GET", "/gone.jpg", answer(404, page_, {{"Content-Type", "image/jpeg"}}));
        // Other 2xx and 3xx answers carrying the picture: no page image either.
        server_->addRoute("GET", "/other.jpg", answer(203, page_, {{"Content-Type", "image/jpeg"}}));
        server_->addRoute("GET", "/part.jpg", answer(206, page_, {{"Content-Type", "image/jpeg"}}));
        server_->addRoute("GET", "/choices.jpg", answer(300, page_, {{"Content-Type", "image/jpeg"}}));
        server_->addRoute("GET", "/moved.jpg", answer(302, page_, {{"Content-Type", "image/jpeg"}}));
        server_->addRoute("GET", "/page.html", answer(200, "<html><body>not a page</body></html>", {}));
        server_->addRoute("GET", "/huge.jpg",
                          answer(200, page_ + std::string(17u * 1024 * 1024, '\0'), {{"Content-Type", "image/jpeg"}}));
        server_->addRoute("GET", "/to-file", answer(302, "", {{"Location", "file:///etc/hostname"}}));
        server_->addRoute("GET", "/to-ftp", answer(302, "", {{"Location", "ftp://127.0.0.1/page.jpg"}}));
        server_->addRoute("GET", "/to-page", answer(302, "", {{"Location", "/page.jpg"}}));
        server_->start();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_->port()) + path; }

    std::unique_ptr<emu::Server> server_;
    std::string page_;
};

TEST_F(ThumbnailDownloadTest, OnlyAPictureOfA200AnswerComes) {
    struct Case {
        std::string address;
        bool image;
    };
    const std::vector<Case> cases = {
        {url("/page.jpg"), true},   {url("/to-page"), true},   {url("/gone.jpg"), false},
        {url("/page.html"), false}, {url("/huge.jpg"), false}, {url("/to-file"), false},
        {url("/to-ftp"), false},    {"file:///etc/hostname", false}, {"", false},
        {url("/other.jpg"), false}, {url("/part.jpg"), false}, {url("/choices.jpg"), false},
        {url("/moved.jpg"), false},
    };
    for (const Case& c : cases) {
        auto image = NetPrintPhotoModel::downloadThumbnail(c.address);
        EXPECT_EQ(static_cast<bool>(image), c.image) << c.address;
        if (image) {
            EXPECT_EQ(image->size(), (cg::Size{120, 160})) << c.address;
        }
    }
    // Plain requests: nothing of the storage protocol, no credentials, no cookies.
    const auto requests = server_->requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        for (const auto& [name, value] : request.headers) {
            std::string lower;
            for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(lower.rfind("x-qvr", 0) != 0 && lower != "authorization" && lower != "cookie" &&
                        lower != "x-device-id")
                << request.path << " sent " << name;
        }
    }
}

// The grid keeps a page at its cell's size, whatever the page's: a large JPEG is decoded at its
// DCT scale, a large PNG whole and scaled at once; the whole page stays the viewer's.
TEST_F(ThumbnailDownloadTest, TheGridsPictureOfALargePageIsAtTheCellsSize) {
    cg::Bitmap page(4000, 3000, cg::PixelFormat::RGB24);
    page.fill({40, 90, 200, 255});
    const auto jpeg = page.jpegData(0.8);
    const auto png = page.pngData();
    ASSERT_TRUE(jpeg && png);
    struct Case {
        const char* name;
        ns::Data bytes;
    };
    for (const Case& c : {Case{"jpeg", *jpeg}, Case{"png", *png}}) {
        SCOPED_TRACE(c.name);
        const auto grid = NetPrintPhotoModel::gridImage(200, c.bytes);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->pixelWidth(), static_cast<int>(NetPrintPhotoModel::kGridSide));
        EXPECT_EQ(grid->pixelHeight(), static_cast<int>(NetPrintPhotoModel::kGridSide) * 3 / 4);
        EXPECT_TRUE(grid->pixelAt(100, 90).near({40, 90, 200, 255}, 24)) << "the page's own colour";
        EXPECT_FALSE(NetPrintPhotoModel::gridImage(404, c.bytes)) << "only a 200 answer";
        const auto whole = NetPrintPhotoModel::thumbnailImage(200, c.bytes);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->pixelWidth(), 4000) << "the viewer's page is whole";
    }
    // A small page is kept as it is.
    const auto small = NetPrintPhotoModel::gridImage(200, ns::Data(page_.begin(), page_.end()));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), (cg::Size{120, 160}));
}

}  // namespace
