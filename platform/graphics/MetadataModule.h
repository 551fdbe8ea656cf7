#pragma once
// The C interface of the picture-metadata module (libcc-metadata.so): a small shared library of
// this program's own that links exiv2 and is opened at the first picture whose metadata is read
// or written (ImageMetadata.cpp, through ns::SharedLibrary). exiv2 is a C++ library; its
// mangled names and its classes' layout differ between releases, so the program never calls it
// across dlopen: the module does all of the library's work and hands back plain bytes and text.
//
// No exception leaves the module: every failure of the library answers 0 (no metadata, no data).

#include <cstddef>
#include <cstdint>

extern "C" {

// The containers of cc_metadata_read_keys's answer.
enum { CC_METADATA_NONE = 0, CC_METADATA_JPEG = 1, CC_METADATA_PNG = 2, CC_METADATA_HEIC = 3 };

// One item of the picture: its key, the value's type name, the value as text and its bytes.
typedef void (*cc_metadata_item_fn)(void* user, const char* key, const char* type_name, const char* text,
                                    const std::uint8_t* raw, std::size_t raw_size);
// The new picture's bytes.
typedef void (*cc_metadata_bytes_fn)(void* user, const std::uint8_t* bytes, std::size_t size);

// A GPS position: its reference letter and degrees, minutes, seconds as numerator / denominator.
struct cc_metadata_gps {
    const char* reference;
    std::uint32_t rationals[6];
};

// Reads the EXIF items of the picture named by `keys` (`key_count` of them) into `item`, each at
// most once, in the order of `keys`; an item whose bytes pass `raw_limits[k]` is left out, and
// its text is made only when its bytes are at most `text_limits[k]` (and left out past that
// length; else ""). Answers the container (0: no JPEG, PNG or HEIC the library reads, or the
// library failed) and sets `*big_endian` to the EXIF block's byte order (the raw bytes' order).
// No other item is copied or printed: a block that many entries point at costs the library's own
// read, not a copy and a text per entry here.
int cc_metadata_read_keys(const std::uint8_t* bytes, std::size_t size, const char* const* keys,
                          const std::size_t* raw_limits, const std::size_t* text_limits, std::size_t key_count,
                          cc_metadata_item_fn item, void* user, int* big_endian);
typedef int (*cc_metadata_read_keys_fn)(const std::uint8_t*, std::size_t, const char* const*, const std::size_t*,
                                        const std::size_t*, std::size_t, cc_metadata_item_fn, void*, int*);

// Writes the EXIF user comment (`comment` of `comment_size` bytes, the character code included;
// nullptr: left as it is) and the GPS position (nullptr: left as it is) into a copy of the
// picture, handed to `out`; answers 1, or 0 when the picture is not one the library writes or it
// failed (then `out` is not called).
int cc_metadata_write(const std::uint8_t* bytes, std::size_t size, const char* comment, std::size_t comment_size,
                      const cc_metadata_gps* latitude, const cc_metadata_gps* longitude, cc_metadata_bytes_fn out,
                      void* user);
typedef int (*cc_metadata_write_fn)(const std::uint8_t*, std::size_t, const char*, std::size_t,
                                    const cc_metadata_gps*, const cc_metadata_gps*, cc_metadata_bytes_fn, void*);
}
