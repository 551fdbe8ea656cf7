/*
 * Makes a folder tree of sample media for a demo camera and photo library: drawn pictures as JPEG,
 * PNG and, where an encoder exists, HEIC, plus short movies. Scenes and cards are drawn with Cairo
 * into bitmaps, encoded in memory and, for some, given an EXIF date. The movies are QuickTime
 * files assembled by hand, each box a byte string that its parent wraps, so inner boxes must be
 * complete before outer ones. writeDemoDevice drives the rest: folders first, then pictures, then
 * movies, stopping with a message at the first failure.
 */
#include "tools/demodevice/DemoDevice.h"

#include <cairo.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/graphics/Bitmap.h"

namespace demodevice {

namespace {

// ---------------------------------------------------------------- bytes

void put16(std::string& out, unsigned v) {
    // High byte first, as QuickTime boxes and JPEG segment lengths need: 0x0100 goes out as 01 00.
    // Bits above the low 16 are dropped.
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}
// The size field counts its own four bytes and the four of the type, so a 12-byte payload gives a
// size of 20. `type` must have at least four characters, and the whole box must fit a 32-bit size.
std::string box(const char* type, const std::string& payload) {
    std::string out;
    put32(out, static_cast<std::uint32_t>(8 + payload.size()));
    out.append(type, 4);
    return out + payload;
}
// Version 0 and the flags of a full box.
std::string fullHeader(std::uint32_t flags = 0) {
    std::string out;
    // The mask keeps the flags out of the top byte, which is the version: flags 0x0f give 00 00 00
    // 0f.
    put32(out, flags & 0xffffff);
    return out;
}
std::string unityMatrix() {
    std::string out;
    // The 1.0 entries differ because the last column is 2.30 fixed point while the others are
    // 16.16: 0x40000000 there equals 0x00010000 elsewhere.
    const std::uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (auto v : m) put32(out, v);
    return out;
}
// A Pascal string of `width` bytes (0: just as long as it is).
std::string pascal(const std::string& text, std::size_t width = 0) {
    // The length is a single byte, so the text may have at most 255 characters. A text longer than
    // the field is not cut; for a fixed field the caller must pass one of at most `width` - 1
    // characters.
    std::string out(1, static_cast<char>(text.size()));
    out += text;
    if (width > out.size()) out.append(width - out.size(), '\0');
    return out;
}

bool writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Replaces a file already there. Empty bytes still create the file, which the cloud-only
    // placeholder relies on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
bool writeBytes(const std::filesystem::path& path, const ns::Data& bytes) {
    return writeBytes(path, std::string(bytes.begin(), bytes.end()));
}

// ---------------------------------------------------------------- pictures

struct Scene {
    // Colours are red, green and blue from 0 to 1. This one is the top of the sky, which fades to
    // white at the bottom edge.
    double sky[3];
    double ground[3];
    double sun;  // 0...1 across the picture
    const char* caption;
};

// A landscape: sky, sun, hills and a caption, `frame` moving the sun a little for movies.
std::shared_ptr<cg::Bitmap> drawScene(int width, int height, const Scene& scene, double frame = 0) {
    auto bitmap = std::make_shared<cg::Bitmap>(width, height, cg::PixelFormat::RGB24);
    cairo_t* cr = cairo_create(bitmap->cairoSurface());
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, scene.sky[0], scene.sky[1], scene.sky[2]);
    cairo_pattern_add_color_stop_rgb(sky, 1, 1, 1, 1);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    cairo_set_source_rgb(cr, 1.0, 0.85, 0.2);
    // Each frame moves the sun right by 1% of the width and up by 0.4% of the height. Starting at
    // 0.5 and 0.3, frame 29 has it at 0.79 and 0.184.
    cairo_arc(cr, width * (scene.sun + frame * 0.01), height * (0.3 - frame * 0.004), height * 0.1, 0, 2 * M_PI);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, scene.ground[0], scene.ground[1], scene.ground[2]);
    cairo_move_to(cr, 0, height * 0.7);
    // The ridge runs between 0.62 and 0.74 of the height. Its phase comes from the sun's place, so
    // scenes get different hills, but not from `frame`, so the hills stand still in a movie. A
    // width that is a multiple of 8 brings the last point exactly to the right edge.
    for (int x = 0; x <= width; x += 8)
        cairo_line_to(cr, x, height * (0.68 + 0.06 * std::sin(x * 0.02 + scene.sun * 6)));
    cairo_line_to(cr, width, height);
    cairo_line_to(cr, 0, height);
    cairo_close_path(cr);
    cairo_fill(cr);

    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height * 0.08);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, width * 0.05, height * 0.92);
    cairo_show_text(cr, scene.caption);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bitmap->cairoSurface());
    return bitmap;
}

// A business card photographed on a desk: the desk's colour around a white card with a coloured
// band, the holder's name and company, and lines of address, the card upright in the picture.
std::shared_ptr<cg::Bitmap> drawBusinessCard(int width, int height, const char* name, const char* company,
                                             const double band[3]) {
    auto bitmap = std::make_shared<cg::Bitmap>(width, height, cg::PixelFormat::RGB24);
    cairo_t* cr = cairo_create(bitmap->cairoSurface());
    cairo_set_source_rgb(cr, 0.45, 0.35, 0.28);
    cairo_paint(cr);
    // Taken from the shorter side so the desk shows equally wide all round: 600x1000 gives 36,
    // leaving a card of 528x928.
    const double margin = std::min(width, height) * 0.06;
    const double cw = width - 2 * margin, ch = height - 2 * margin;
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.96);
    cairo_rectangle(cr, margin, margin, cw, ch);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, band[0], band[1], band[2]);
    cairo_rectangle(cr, margin, margin, cw, ch * 0.12);
    cairo_fill(cr);
    // Text and line widths scale with the card's shorter side, so an upright card and one lying
    // across get lettering in proportion: a 528x928 card sets the name at about 58 pixels.
    const double unit = std::min(cw, ch);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    cairo_set_font_size(cr, unit * 0.11);
    cairo_move_to(cr, margin + cw * 0.08, margin + ch * 0.4);
    cairo_show_text(cr, name);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, unit * 0.06);
    cairo_move_to(cr, margin + cw * 0.08, margin + ch * 0.52);
    cairo_show_text(cr, company);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.62);
    cairo_set_line_width(cr, unit * 0.012);
    // Lines at 0.68, 0.77 and 0.86 of the card's height, ending at 0.85, 0.70 and 0.55 of its
    // width. Each move starts a new subpath, so the one stroke after the loop draws them together.
    for (int line = 0; line < 3; ++line) {
        const double y = margin + ch * (0.68 + 0.09 * line);
        cairo_move_to(cr, margin + cw * 0.08, y);
        cairo_line_to(cr, margin + cw * (0.85 - 0.15 * line), y);
    }
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bitmap->cairoSurface());
    return bitmap;
}

}  // namespace

// Gives nothing when libheif has no HEVC encoder or when getting the encoder, encoding or writing
// fails; the caller then has to do without the picture. `out` is filled at the last step, so a
// partly written result is not returned.
std::optional<ns::Data> heicData(const cg::Bitmap& bitmap) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) return std::nullopt;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    std::optional<ns::Data> out;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 80);
        heif_image* image = nullptr;
        const int w = bitmap.width(), h = bitmap.height();
        heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const cg::Pixel p = bitmap.pixelAt(x, y);
                // Rows are found by libheif's stride, not by `w` * 3, because the plane may pad
                // its rows: 480 pixels take 1440 bytes, but the next row can start later.
                std::uint8_t* q = plane + static_cast<std::size_t>(y) * stride + x * 3;
                q[0] = p.r;
                q[1] = p.g;
                q[2] = p.b;
            }
        if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
            // libheif hands the encoded file to a callback, with `userdata` being the pointer
            // given to heif_context_write. Appending keeps the result right even if the data comes
            // in several pieces.
            struct Sink {
                static heif_error write(heif_context*, const void* data, size_t size, void* userdata) {
                    auto* bytes = static_cast<ns::Data*>(userdata);
                    const auto* begin = static_cast<const std::uint8_t*>(data);
                    bytes->insert(bytes->end(), begin, begin + size);
                    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                }
            };
            ns::Data bytes;
            heif_writer writer{};
            writer.writer_api_version = 1;
            writer.write = &Sink::write;
            if (heif_context_write(context, &writer, &bytes).code == heif_error_Ok) out = std::move(bytes);
        }
        // Released whether or not the encoding worked; the context is freed further down on the
        // paths without an encoder too.
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
}

// Returns a copy of `jpeg` with an EXIF segment inserted, 74 bytes in all. The input must start
// with the SOI marker, which is not checked; one shorter than two bytes comes back unchanged. The
// date is expected as "YYYY:MM:DD HH:MM:SS", 19 characters.
ns::Data withDateTaken(const ns::Data& jpeg, const std::string& exifDate) {
    // A little-endian TIFF block: IFD0 with the pointer to the EXIF IFD, which holds
    // DateTimeOriginal (ASCII, 20 bytes with its NUL).
    auto le16 = [](std::string& out, unsigned v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    };
    auto le32 = [&](std::string& out, std::uint32_t v) {
        le16(out, v & 0xffff);
        le16(out, v >> 16);
    };
    std::string date = exifDate.substr(0, 19);
    // Exactly 20 bytes whatever came in, since the tag's count below says 20: a shorter date is
    // filled up with NULs, a longer one was cut to 19.
    date.resize(20, '\0');
    std::string tiff = "II";
    le16(tiff, 42);
    le32(tiff, 8);
    // Header 8, entry count 2, one entry 12, next-IFD offset 4: the EXIF IFD starts at 26. Offsets
    // count from the "II", not from the "Exif" prefix, so adding an entry to IFD0 means changing
    // this sum.
    const std::uint32_t exifIfd = 8 + 2 + 12 + 4;
    le16(tiff, 1);
    le16(tiff, 0x8769);
    le16(tiff, 4);
    le32(tiff, 1);
    le32(tiff, exifIfd);
    le32(tiff, 0);
    // 26 + 18 = 44. The date is longer than the four bytes an entry can hold, so the entry carries
    // this offset and the text follows the IFD.
    const std::uint32_t dateAt = exifIfd + 2 + 12 + 4;
    le16(tiff, 1);
    le16(tiff, 0x9003);
    le16(tiff, 2);
    le32(tiff, 20);
    le32(tiff, dateAt);
    le32(tiff, 0);
    tiff += date;
    // The explicit length of 6 keeps the two NULs; without it the string would end after "Exif".
    const std::string app1 = std::string("Exif\0\0", 6) + tiff;
    std::string segment = "\xff\xe1";
    // The length counts its own two bytes but not the marker: 6 + 64 + 2 = 72. It is big-endian,
    // as JPEG wants, though the TIFF block inside is little-endian.
    put16(segment, static_cast<unsigned>(app1.size() + 2));
    segment += app1;
    // The APP1 segment goes right after the SOI marker. Built in one buffer of its final size: g++ 12
    // at -O2 took the range inserts into a growing vector for out-of-bounds writes.
    if (jpeg.size() < 2) return jpeg;
    ns::Data out(jpeg.size() + segment.size());
    std::copy(jpeg.begin(), jpeg.begin() + 2, out.begin());
    std::copy(segment.begin(), segment.end(), out.begin() + 2);
    std::copy(jpeg.begin() + 2, jpeg.end(), out.begin() + 2 + static_cast<std::ptrdiff_t>(segment.size()));
    return out;
}

// Writes a single-track movie whose samples are the JPEG files as they are. It refuses an empty
// list and a rate that does not divide 600, because a frame's length must be a whole number of
// time units: 10 a second gives 60 units, 7 would not come out even. `width` and `height` are only
// declared in the headers, so they must match the frames.
bool writePhotoJpegMovie(const std::string& path, const std::vector<ns::Data>& jpegFrames, int width, int height,
                         int framesPerSecond) {
    if (jpegFrames.empty() || framesPerSecond <= 0 || 600 % framesPerSecond != 0) return false;
    constexpr std::uint32_t kTimeScale = 600;
    const std::uint32_t delta = kTimeScale / static_cast<std::uint32_t>(framesPerSecond);
    const auto count = static_cast<std::uint32_t>(jpegFrames.size());
    const std::uint32_t duration = delta * count;

    std::string ftypPayload = "qt  ";
    put32(ftypPayload, 0x200);
    ftypPayload += "qt  ";
    const std::string ftyp = box("ftyp", ftypPayload);
    std::string frames;
    std::vector<std::uint32_t> offsets, sizes;
    // The media data comes before the movie header so that its place is known before the offset
    // table is built: ftyp takes 20 bytes and mdat's own header 8, so the first frame lies at 28.
    // Anything put ahead of mdat has to be added here. Offsets and sizes are 32-bit, so the file
    // must stay under 4 GiB.
    const std::uint32_t mdatStart = static_cast<std::uint32_t>(ftyp.size()) + 8;
    for (const auto& frame : jpegFrames) {
        offsets.push_back(mdatStart + static_cast<std::uint32_t>(frames.size()));
        sizes.push_back(static_cast<std::uint32_t>(frame.size()));
        frames.append(frame.begin(), frame.end());
    }
    const std::string mdat = box("mdat", frames);

    std::string mvhd = fullHeader();
    put32(mvhd, 0);  // creation
    put32(mvhd, 0);  // modification
    put32(mvhd, kTimeScale);
    put32(mvhd, duration);
    put32(mvhd, 0x00010000);  // rate 1.0
    put16(mvhd, 0x0100);      // volume 1.0
    mvhd.append(10, '\0');
    mvhd += unityMatrix();
    mvhd.append(24, '\0');  // preview, poster, selection, current time
    put32(mvhd, 2);         // next track id

    // The four flag bits mark the track as enabled and used in the movie, its preview and its
    // poster.
    std::string tkhd = fullHeader(0x0f);
    put32(tkhd, 0);
    put32(tkhd, 0);
    put32(tkhd, 1);  // track id
    put32(tkhd, 0);
    put32(tkhd, duration);
    tkhd.append(8, '\0');
    put16(tkhd, 0);  // layer
    put16(tkhd, 0);  // alternate group
    put16(tkhd, 0);  // volume
    put16(tkhd, 0);
    tkhd += unityMatrix();
    // Sizes here are 16.16 fixed point: 320 becomes 0x01400000. The sample entry further down
    // takes them as plain 16-bit numbers.
    put32(tkhd, static_cast<std::uint32_t>(width) << 16);
    put32(tkhd, static_cast<std::uint32_t>(height) << 16);

    std::string mdhd = fullHeader();
    put32(mdhd, 0);
    put32(mdhd, 0);
    put32(mdhd, kTimeScale);
    put32(mdhd, duration);
    put16(mdhd, 0);  // language
    put16(mdhd, 0);  // quality

    // Called twice with different roles: once for the media's type (video), once for how its data
    // is reached. Both codes must have four characters.
    auto handler = [](const char* componentType, const char* subtype, const std::string& name) {
        std::string h = fullHeader();
        h.append(componentType, 4);
        h.append(subtype, 4);
        h.append(12, '\0');
        h += pascal(name);
        return box("hdlr", h);
    };

    std::string vmhd = fullHeader(1);
    put16(vmhd, 0x40);  // copy
    vmhd.append(6, '\0');
    std::string dref = fullHeader();
    put32(dref, 1);
    // The self-reference flag takes the place of an alias record, so this box is just a header and
    // flags, 12 bytes.
    dref += box("alis", fullHeader(1));  // the data is in this file

    std::string entry(6, '\0');
    put16(entry, 1);  // data reference index
    put16(entry, 0);  // version
    put16(entry, 0);  // revision
    put32(entry, 0);  // vendor
    put32(entry, 0);  // temporal quality
    put32(entry, 512);
    put16(entry, static_cast<unsigned>(width));
    put16(entry, static_cast<unsigned>(height));
    put32(entry, 0x00480000);  // 72 dpi
    put32(entry, 0x00480000);
    put32(entry, 0);
    put16(entry, 1);  // frames per sample
    // A fixed 32-byte field: one length byte, 12 characters and 19 NULs. A different width would
    // shift the depth and colour table fields after it.
    entry += pascal("Photo - JPEG", 32);
    put16(entry, 24);
    put16(entry, 0xffff);  // no colour table
    std::string stsd = fullHeader();
    put32(stsd, 1);
    stsd += box("jpeg", entry);

    // One run covers the movie, since the frames are equally long: 30 frames of 60 units make
    // 1800, or three seconds.
    std::string stts = fullHeader();
    put32(stts, 1);
    put32(stts, count);
    put32(stts, delta);
    // A single entry: from chunk 1 on, one sample a chunk, using description 1. This is why the
    // chunk offset table below has one offset for each frame; grouping frames into chunks would
    // mean changing both.
    std::string stsc = fullHeader();
    put32(stsc, 1);
    put32(stsc, 1);
    put32(stsc, 1);
    put32(stsc, 1);
    std::string stsz = fullHeader();
    // Zero means the samples have no common size, so a size for each frame follows.
    put32(stsz, 0);
    put32(stsz, count);
    for (auto size : sizes) put32(stsz, size);
    std::string stco = fullHeader();
    put32(stco, count);
    for (auto offset : offsets) put32(stco, offset);
    // Every picture is a key frame: no sync-sample table.

    const std::string stbl =
        box("stbl", box("stsd", stsd) + box("stts", stts) + box("stsc", stsc) + box("stsz", stsz) + box("stco", stco));
    const std::string minf =
        box("minf", box("vmhd", vmhd) + handler("dhlr", "alis", "DataHandler") + box("dinf", box("dref", dref)) + stbl);
    const std::string mdia = box("mdia", box("mdhd", mdhd) + handler("mhlr", "vide", "VideoHandler") + minf);
    const std::string moov = box("moov", box("mvhd", mvhd) + box("trak", box("tkhd", tkhd) + mdia));
    return writeBytes(path, ftyp + mdat + moov);
}

// Gives nothing on success and a message on the first failure. What was written before a failure
// stays in the folder, and a further run overwrites files of the same names.
std::optional<std::string> writeDemoDevice(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    const fs::path camera = root / "camera", library = root / "photos";
    std::error_code error;
    // Only the innermost folders are named; create_directories makes the parents, `folder`
    // included, and takes a folder already there as no error.
    for (const auto& dir : {camera, library / "Trip", library / "Site"}) {
        fs::create_directories(dir, error);
        if (error) return "cannot make " + dir.string() + ": " + error.message();
    }
    const Scene morning{{0.35, 0.6, 0.95}, {0.2, 0.55, 0.25}, 0.25, "Morning"};
    const Scene harbour{{0.2, 0.45, 0.8}, {0.1, 0.3, 0.55}, 0.7, "Harbour"};
    const Scene dusk{{0.55, 0.3, 0.6}, {0.3, 0.25, 0.2}, 0.5, "Dusk"};
    const Scene site{{0.6, 0.7, 0.8}, {0.55, 0.45, 0.3}, 0.15, "Site A"};
    const Scene plan{{0.9, 0.9, 0.85}, {0.4, 0.4, 0.45}, 0.85, "Plan"};
    static constexpr double kBandBlue[3] = {0.15, 0.35, 0.7};
    static constexpr double kBandGreen[3] = {0.2, 0.55, 0.3};
    static constexpr double kBandRed[3] = {0.7, 0.2, 0.2};
    auto jpeg = [](const Scene& scene, int w = 640, int h = 480) { return *drawScene(w, h, scene)->jpegData(0.85); };
    auto png = [](const Scene& scene) { return *drawScene(480, 360, scene)->pngData(); };

    std::vector<ns::Data> frames;
    // Encoded once and used for both movies. The 320x240 here must agree with the size passed to
    // writePhotoJpegMovie below.
    for (int i = 0; i < 30; ++i) frames.push_back(*drawScene(320, 240, dusk, i)->jpegData(0.8));

    struct File {
        fs::path path;
        ns::Data bytes;
    };
    // The pictures are drawn and encoded in memory before the first of them is written.
    std::vector<File> files = {
        // The camera: three business cards (held upright, lying across, and filling the card's
        // proportions), three shots in name order and the movie a recording gives.
        {camera / "CARD_0001.jpg", *drawBusinessCard(600, 1000, "Aiko Tanaka", "Tokyo Trading", kBandBlue)->jpegData(0.9)},
        {camera / "CARD_0002.jpg", *drawBusinessCard(1200, 900, "Ken Sato", "Sato Works", kBandGreen)->jpegData(0.9)},
        {camera / "CARD_0003.png", *drawBusinessCard(1080, 600, "Mei Suzuki", "Harbour Design", kBandRed)->pngData()},
        {camera / "IMG_0001.jpg", jpeg(morning, 1024, 768)},
        {camera / "IMG_0002.jpg", jpeg(harbour, 1024, 768)},
        {camera / "IMG_0003.png", *drawScene(1024, 768, site)->pngData()},
        // The library: one item outside the albums, two albums.
        {library / "welcome.png", png(morning)},
        {library / "Trip" / "beach.jpg", withDateTaken(jpeg(morning), "2024:08:12 10:15:00")},
        {library / "Trip" / "harbour.jpg", withDateTaken(jpeg(harbour), "2024:08:13 17:40:00")},
        {library / "Site" / "crane.jpg", withDateTaken(jpeg(site), "2025:03:03 08:40:00")},
        {library / "Site" / "plan.png", png(plan)},
        // Kept only in the cloud: no data on the device.
        {library / "Site" / "foundation.jpg.cloud", {}},
    };
    // Left out without an error when no HEIC could be made, so the Trip album has one picture
    // fewer on such a machine.
    if (auto heic = heicData(*drawScene(480, 360, dusk))) files.push_back({library / "Trip" / "dusk.heic", *heic});
    for (const auto& file : files)
        if (!writeBytes(file.path, file.bytes)) return "cannot write " + file.path.string();
    // Thirty frames at 10 a second: three seconds each. The message also covers arguments the
    // movie writer refuses, not just a failed write.
    for (const auto& movie : {camera / "VID_0001.mov", library / "Trip" / "walk.mov"})
        if (!writePhotoJpegMovie(movie.string(), frames, 320, 240, 10)) return "cannot write " + movie.string();
    return std::nullopt;
}

}  // namespace demodevice
