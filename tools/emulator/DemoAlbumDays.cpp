#include "tools/emulator/DemoAlbumDays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/emulator/DemoPhotos.h"
#include "tools/emulator/PictureFiles.h"
#include "tools/emulator/PictureThumbnails.h"

namespace emu {

namespace {

std::uint32_t albumDayRgb(double r, double g, double b) {
    const auto c = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// A camera shot of a site: sky, a crane's mast and arm, a row of containers on the ground;
// `shade` moves the light from morning (0) to evening (1).
picturefiles::PixelAt siteShot(int width, int height, double shade) {
    return [=](int x, int y, int) {
        const double u = static_cast<double>(x) / width;
        const double v = static_cast<double>(y) / height;
        if (v > 0.72) {
            const int box = static_cast<int>(u * 6);
            if (v < 0.86 && (u * 6 - box) > 0.08) {
                const double tones[][3] = {{200, 80, 60}, {60, 120, 190}, {220, 170, 50}};
                const auto& t = tones[box % 3];
                return albumDayRgb(t[0] * (1 - 0.3 * shade), t[1] * (1 - 0.3 * shade), t[2] * (1 - 0.3 * shade));
            }
            return albumDayRgb(120 - 30 * shade, 115 - 30 * shade, 105 - 30 * shade);
        }
        const bool mast = std::abs(u - 0.3) < 0.015 && v > 0.15;
        const bool arm = v > 0.15 && v < 0.18 && u > 0.2 && u < 0.8;
        if (mast || arm) return albumDayRgb(230, 190, 40);
        return albumDayRgb(120 + 120 * shade - 40 * v, 170 + 20 * v - 60 * shade, 240 - 80 * shade);
    };
}

std::string codesOf(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        if (!out.empty()) out += ' ';
        out += std::to_string(static_cast<unsigned>(unit));
    }
    return out;
}

struct DayPicture {
    const char* time;  // "HHmmss_mmm"
    const char16_t* title;
    const char16_t* comment;
    double shade;
};

}  // namespace

std::string demoPhotoCommentDocument(const std::u16string& title, const std::u16string& comment) {
    const auto element = [](const char* name, const std::string& codes) {
        return codes.empty() ? "<" + std::string(name) + "/>"
                             : "<" + std::string(name) + ">" + codes + "</" + name + ">";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ImageDescription>" + element("name", codesOf(title)) +
           element("description", codesOf(comment)) + "</ImageDescription>\n";
}

int seedDemoAlbumDays(FolderTree& tree, const UserRef& user, const std::vector<std::string>& days) {
    static const DayPicture kPictures[][2] = {
        {{"091512_204", u"Foundation work", u"Concrete poured for the east footing.", 0.1},
         {"153040_880", u"Delivery", u"Steel beams arrived, stored by gate 2.", 0.6}},
        {{"083005_015", u"Morning check", u"Scaffolding inspected, no findings.", 0.0},
         {"170212_431", u"現場の夕方", u"クレーンの作業は完了。", 0.9}},
        {{"101500_500", u"Crane arm", u"Arm extended for tomorrow's lift.", 0.3},
         {"142000_090", u"Containers", u"Tool containers moved to the north side.", 0.5}},
    };
    int made = 0;
    for (std::size_t d = 0; d < days.size(); ++d) {
        const std::string folder = "/FOLDER/Photos/" + days[d];
        if (tree.find(user, folder)) continue;
        std::string stamp = days[d];
        stamp.erase(std::remove(stamp.begin(), stamp.end(), '/'), stamp.end());
        for (const auto& picture : kPictures[d % 3]) {
            const int width = 1600, height = 1200;
            auto jpeg = thumbnails::encodedPicture(width, height, siteShot(width, height, picture.shade), "jpeg");
            if (!jpeg) continue;
            const std::string name = stamp + picture.time + ".jpg";
            tree.addFile(user, folder + "/" + name,
                         jpegWithComments(*jpeg, demoPhotoCommentDocument(picture.title, picture.comment), u""));
            ++made;
        }
    }
    return made;
}

}  // namespace emu
