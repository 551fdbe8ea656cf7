#include "platform/graphics/ImageCodec.h"

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

static_assert(std::endian::native == std::endian::little, "pixel layout assumes a little-endian machine");

namespace cg::codec {

bool decodableSize(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxDecodedPixels;
}

bool DecodeLimits::allows(std::uint64_t width, std::uint64_t height) const {
    return decodableSize(width, height) && width <= maxSide && height <= maxSide && width * height <= maxPixels;
}

bool looksLikePNG(const ns::Data& b) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool looksLikeJPEG(const ns::Data& b) {
    return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

// ---------------------------------------------------------------- PNG

namespace {

// libpng sizes the buffer of some chunks (eXIf) from the chunk's own length before it reads it, so
// a few bytes claiming a 1 GB chunk took 1 GB. Every chunk before the image data must lie within
// the file; a picture where one does not could never decode, its image data is not all there.
bool pngChunksBeforeTheImageDataFit(const ns::Data& b) {
    std::size_t at = 8;  // past the signature
    while (b.size() - std::min(at, b.size()) >= 8) {
        const std::uint64_t length = std::uint64_t{b[at]} << 24 | std::uint64_t{b[at + 1]} << 16 |
                                     std::uint64_t{b[at + 2]} << 8 | std::uint64_t{b[at + 3]};
        if (std::memcmp(&b[at + 4], "IDAT", 4) == 0) return true;
        if (length + 12 > b.size() - at) return false;
        at += static_cast<std::size_t>(length) + 12;
    }
    return false;
}

}  // namespace

std::shared_ptr<Bitmap> decodePNG(const ns::Data& bytes, const DecodeLimits& limits) {
    if (!pngChunksBeforeTheImageDataFit(bytes)) return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
    if (!limits.allows(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);

    if (grey && !hasAlpha) {
        image.format = PNG_FORMAT_GRAY;
        auto bmp = std::make_shared<Bitmap>(w, h, PixelFormat::Gray8);
        // A bitmap that could not be made at that size (out of memory) holds one pixel.
        if (bmp->width() != w || bmp->height() != h ||
            !png_image_finish_read(&image, nullptr, bmp->data(), bmp->stride(), nullptr)) {
            png_image_free(&image);
            return nullptr;
        }
        cairo_surface_mark_dirty(bmp->cairoSurface());
        return bmp;
    }

    // Memory order B, G, R, A is the native 32-bit ARGB of a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    auto bmp = std::make_shared<Bitmap>(w, h, hasAlpha ? PixelFormat::ARGB32 : PixelFormat::RGB24);
    if (bmp->width() != w || bmp->height() != h ||
        !png_image_finish_read(&image, nullptr, bmp->data(), bmp->stride(), nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    std::uint8_t* data = bmp->data();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = data + static_cast<std::size_t>(y) * bmp->stride();
        for (int x = 0; x < w; ++x, p += 4) {
            if (!hasAlpha) {
                p[3] = 0xff;
                continue;
            }
            unsigned a = p[3];
            if (a == 255) continue;
            p[0] = static_cast<std::uint8_t>((p[0] * a + 127) / 255);
            p[1] = static_cast<std::uint8_t>((p[1] * a + 127) / 255);
            p[2] = static_cast<std::uint8_t>((p[2] * a + 127) / 255);
        }
    }
    cairo_surface_mark_dirty(bmp->cairoSurface());
    return bmp;
}

std::optional<ns::Data> encodePNG(const Bitmap& bitmap) {
    const int w = bitmap.width(), h = bitmap.height();
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);

    std::vector<std::uint8_t> buf;
    int rowBytes = 0;
    switch (bitmap.format()) {
        case PixelFormat::Gray8: {
            image.format = PNG_FORMAT_GRAY;
            rowBytes = w;
            buf.resize(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                std::memcpy(&buf[static_cast<std::size_t>(y) * w],
                            bitmap.data() + static_cast<std::size_t>(y) * bitmap.stride(), w);
            break;
        }
        case PixelFormat::RGB24:
        case PixelFormat::ARGB32:
        case PixelFormat::Alpha8: {
            const bool alpha = bitmap.format() != PixelFormat::RGB24;
            image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
            const int channels = alpha ? 4 : 3;
            rowBytes = w * channels;
            buf.resize(static_cast<std::size_t>(rowBytes) * h);
            const std::uint8_t* data = bitmap.data();
            for (int y = 0; y < h; ++y) {
                std::uint8_t* out = &buf[static_cast<std::size_t>(y) * rowBytes];
                const std::uint8_t* row = data + static_cast<std::size_t>(y) * bitmap.stride();
                for (int x = 0; x < w; ++x) {
                    Pixel p = Bitmap::readPixel(row, x, bitmap.format());
                    *out++ = p.r;
                    *out++ = p.g;
                    *out++ = p.b;
                    if (alpha) *out++ = p.a;
                }
            }
            break;
        }
    }

    // One pass into a buffer of the largest size the stream can have (asking libpng for the
    // size first would compress the picture twice).
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[size]);
    if (!png_image_write_to_memory(&image, stream.get(), &size, 0, buf.data(), rowBytes, nullptr))
        return std::nullopt;
    return ns::Data(stream.get(), stream.get() + size);
}

// ---------------------------------------------------------------- EXIF

int exifOrientationFromApp1(const std::uint8_t* d, std::size_t n) {
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;
    const std::uint8_t* t = d + 6;
    const std::size_t len = n - 6;
    bool le;
    if (t[0] == 'I' && t[1] == 'I')
        le = true;
    else if (t[0] == 'M' && t[1] == 'M')
        le = false;
    else
        return 1;
    auto u16 = [&](std::size_t off) -> unsigned {
        if (off + 2 > len) return 0;
        return le ? (t[off] | (t[off + 1] << 8)) : ((t[off] << 8) | t[off + 1]);
    };
    auto u32 = [&](std::size_t off) -> std::uint32_t {
        if (off + 4 > len) return 0;
        return le ? (t[off] | (t[off + 1] << 8) | (t[off + 2] << 16) | (std::uint32_t(t[off + 3]) << 24))
                  : ((std::uint32_t(t[off]) << 24) | (t[off + 1] << 16) | (t[off + 2] << 8) | t[off + 3]);
    };
    std::size_t ifd = u32(4);
    if (ifd == 0 || ifd + 2 > len) return 1;
    unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        std::size_t e = ifd + 2 + i * 12;
        if (e + 12 > len) break;
        if (u16(e) == 0x0112) {
            // The entry's first value: inside the entry when its values fit in four bytes, else
            // where the entry points. An entry of no values, of a type that holds no number, or
            // whose values run past the block has no orientation.
            const unsigned type = u16(e + 2);
            const std::size_t width = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : 0;
            const std::uint32_t values = u32(e + 4);
            if (width == 0 || values == 0 || values > len / width) return 1;
            const std::size_t at = values * width <= 4 ? e + 8 : u32(e + 8);
            if (at > len || len - at < values * width) return 1;
            const std::uint32_t v = width == 1 ? t[at] : width == 2 ? u16(at) : u32(at);
            return (v >= 1 && v <= 8) ? static_cast<int>(v) : 1;
        }
    }
    return 1;
}

namespace {

std::vector<std::uint8_t> exifBlock(int orientation) {
    // "Exif\0\0", a little-endian TIFF header, one IFD with the orientation entry.
    std::vector<std::uint8_t> b = {'E',
                                   'x',
                                   'i',
                                   'f',
                                   0,
                                   0,
                                   'I',
                                   'I',
                                   0x2a,
                                   0,
                                   8,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0,  // one entry
                                   0x12,
                                   0x01,
                                   3,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,  // tag 0x0112, SHORT, count 1
                                   static_cast<std::uint8_t>(orientation),
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};  // no next IFD
    return b;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// libjpeg's error manager of one reading or writing: errors end it through `err.jump`, warnings
// and messages are dropped.
jpeg_error_mgr* quietJpegErrors(JpegError& err) {
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    err.mgr.output_message = jpegNoOutput;
    return &err.mgr;
}

// libjpeg walks the whole picture again for each scan of a progressive (or multi-scan) file, and
// a scan's header takes 10 bytes: 5,000 empty scans over a large picture took 50 s. A real file
// has about ten; the decode stops past kMaxJpegScans, as libjpeg's own tools and fuzzers do. The
// progress monitor is called between the steps of every scan.
constexpr int kMaxJpegScans = 500;
void jpegStopPastTheScanBound(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        jpegErrorExit(cinfo);
}

// Reads the whole picture into `out` (RGB24); false on any error. `limits` bound the picture's
// own size and the size decoded, `outputLimits` the size decoded (after the DCT scale) once more.
// Kept free of objects with destructors between setjmp and the reads, since an error unwinds with
// longjmp.
bool readJpeg(const ns::Data& bytes, Bitmap** out, int* orientation, const DecodeLimits& limits,
              const DecodeLimits& outputLimits, std::uint32_t minWidth, std::uint32_t minHeight) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = quietJpegErrors(err);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegStopPastTheScanBound;
    Bitmap* volatile bmp = nullptr;
    std::uint8_t* volatile cmykRow = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete bmp;
        delete[] cmykRow;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&cinfo, TRUE);
    // The size the header claims, before the decoder takes any buffer for it.
    if (!limits.allows(cinfo.image_width, cinfo.image_height)) {
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    int exif = 1;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            int o = exifOrientationFromApp1(m->data, m->data_length);
            if (o != 1) exif = o;
        }
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    if (minWidth > 0 || minHeight > 0) {
        // The smallest of the DCT scales n/8 that still gives the size asked for.
        cinfo.scale_denom = 8;
        for (unsigned n = 1; n <= 8; ++n) {
            cinfo.scale_num = n;
            jpeg_calc_output_dimensions(&cinfo);
            if (cinfo.output_width >= minWidth && cinfo.output_height >= minHeight) break;
        }
    }
    jpeg_start_decompress(&cinfo);
    if (!limits.allows(cinfo.output_width, cinfo.output_height) ||
        !outputLimits.allows(cinfo.output_width, cinfo.output_height)) {
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    bmp = new Bitmap(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                     PixelFormat::RGB24);
    // A bitmap that could not be made at that size (out of memory) holds one pixel.
    if (bmp->width() != static_cast<int>(cinfo.output_width) ||
        bmp->height() != static_cast<int>(cinfo.output_height)) {
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    if (cmyk) cmykRow = new std::uint8_t[cinfo.output_width * 4];
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* row = bmp->data() + static_cast<std::size_t>(cinfo.output_scanline) * bmp->stride();
        JSAMPROW rows[1] = {cmyk ? cmykRow : row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        if (cmyk) {
            // Adobe writes inverted CMYK; the inks multiply.
            for (unsigned x = 0; x < cinfo.output_width; ++x) {
                const std::uint8_t* s = cmykRow + x * 4;
                unsigned k = s[3];
                row[x * 4 + 0] = static_cast<std::uint8_t>(s[2] * k / 255);
                row[x * 4 + 1] = static_cast<std::uint8_t>(s[1] * k / 255);
                row[x * 4 + 2] = static_cast<std::uint8_t>(s[0] * k / 255);
                row[x * 4 + 3] = 0xff;
            }
        } else {
            for (unsigned x = 0; x < cinfo.output_width; ++x) row[x * 4 + 3] = 0xff;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    delete[] cmykRow;
    cairo_surface_mark_dirty(bmp->cairoSurface());
    *out = bmp;
    *orientation = exif;
    return true;
}

bool writeJpeg(const std::uint8_t* pixels, int stride, int w, int h, bool grey, int quality,
               const std::uint8_t* exif, std::size_t exifSize, unsigned char** outBuf,
               unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = quietJpegErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, outBuf, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = grey ? 1 : 4;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (exif) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, static_cast<unsigned>(exifSize));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row[1] = {
            const_cast<std::uint8_t*>(pixels + static_cast<std::size_t>(cinfo.next_scanline) * stride)};
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

namespace {

// libjpeg's reading of the header up to the frame's size; false on any error. Free of objects with
// destructors between setjmp and the read.
bool readJpegHeaderSize(const ns::Data& bytes, std::uint32_t* width, std::uint32_t* height) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = quietJpegErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    const int read = jpeg_read_header(&cinfo, TRUE);
    *width = cinfo.image_width;
    *height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return read == JPEG_HEADER_OK;
}

}  // namespace

std::optional<HeaderSize> pictureHeaderSize(const ns::Data& bytes) {
    HeaderSize size;
    if (looksLikeJPEG(bytes)) {
        if (!readJpegHeaderSize(bytes, &size.width, &size.height)) return std::nullopt;
    } else if (looksLikePNG(bytes)) {
        if (bytes.size() < 24 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return std::nullopt;
        const auto be32 = [&](std::size_t at) {
            return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                   (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        };
        size.width = be32(16);
        size.height = be32(20);
    } else {
        return std::nullopt;
    }
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

std::shared_ptr<Bitmap> decodeJPEG(const ns::Data& bytes, int* exifOrientation, const DecodeLimits& limits) {
    return decodeJPEGScaled(bytes, exifOrientation, 0, 0, limits);
}

std::shared_ptr<Bitmap> decodeJPEGScaled(const ns::Data& bytes, int* exifOrientation, std::uint32_t minWidth,
                                         std::uint32_t minHeight, const DecodeLimits& limits) {
    return decodeJPEGScaled(bytes, exifOrientation, minWidth, minHeight, limits, limits);
}

std::shared_ptr<Bitmap> decodeJPEGScaled(const ns::Data& bytes, int* exifOrientation, std::uint32_t minWidth,
                                         std::uint32_t minHeight, const DecodeLimits& limits,
                                         const DecodeLimits& outputLimits) {
    Bitmap* raw = nullptr;
    int orientation = 1;
    if (!readJpeg(bytes, &raw, &orientation, limits, outputLimits, minWidth, minHeight)) return nullptr;
    if (exifOrientation) *exifOrientation = orientation;
    return std::shared_ptr<Bitmap>(raw);
}

int libjpegQualityOf(double quality) {
    if (std::isnan(quality)) quality = 0;
    const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0));
    return std::clamp(q, kLowestLibjpegQuality, 100);
}

std::optional<ns::Data> encodeJPEG(const Bitmap& bitmap, double quality, int exifOrientation) {
    std::shared_ptr<Bitmap> converted;
    const Bitmap* src = &bitmap;
    // ARGB32 is premultiplied: its colour channels are the picture over black, which is what
    // a format without alpha keeps. Alpha8 has no colour to keep.
    if (bitmap.format() == PixelFormat::Alpha8) {
        converted = bitmap.converted(PixelFormat::RGB24);
        src = converted.get();
    }
    const bool grey = src->format() == PixelFormat::Gray8;
    const int q = libjpegQualityOf(quality);
    std::vector<std::uint8_t> exif;
    if (exifOrientation >= 2 && exifOrientation <= 8) exif = exifBlock(exifOrientation);

    unsigned char* buf = nullptr;
    unsigned long size = 0;
    bool ok = writeJpeg(src->data(), src->stride(), src->width(), src->height(), grey, q,
                        exif.empty() ? nullptr : exif.data(), exif.size(), &buf, &size);
    std::optional<ns::Data> out;
    if (ok && buf) out = ns::Data(buf, buf + size);
    std::free(buf);
    return out;
}

}  // namespace cg::codec
