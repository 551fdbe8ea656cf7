// A contact record's card photo from the server: any text gives no picture, or a picture within
// the card's bounds (16,384 pixels a side, 50 megapixels) whose card canvas has the card's
// proportions and stays within 50 megapixels, without a crash. The same bytes as a file picked
// from the photo library: no picture, or an upright one within the bounds that the card takes
// lying in landscape.
#include <string>

#include "Classes/phonebook/ContactCardImage.h"
#include "fuzz/FuzzTarget.h"
#include "platform/graphics/Image.h"

namespace {

void checkPickedCardFile(const std::uint8_t* data, std::size_t size) {
    const auto picked = phonebook::decodePickedCardImage(ns::Data(data, data + size));
    if (!picked) return;
    FUZZ_CHECK(picked->orientation() == ui::ImageOrientation::Up, "a picked picture left turned");
    FUZZ_CHECK(phonebook::isWithinCardBounds(*picked), "a picked picture beyond the card's bounds");
    const auto photo = phonebook::cardPhotoFromUpright(picked);
    FUZZ_CHECK(photo != nullptr, "a picked picture the card does not take");
    FUZZ_CHECK(photo->pixelWidth() >= photo->pixelHeight(), "a card photo left in portrait");
    FUZZ_CHECK(static_cast<std::uint64_t>(photo->pixelWidth()) * static_cast<std::uint64_t>(photo->pixelHeight()) ==
                   static_cast<std::uint64_t>(picked->pixelWidth()) * static_cast<std::uint64_t>(picked->pixelHeight()),
               "a card photo of another size than the picture");
}

}  // namespace

CC_FUZZ_TARGET(contact_card_image) {
    checkPickedCardFile(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto image = phonebook::decodeCardImage(text);
    if (!image) return 0;
    const auto w = static_cast<std::uint64_t>(image->bitmap()->width());
    const auto h = static_cast<std::uint64_t>(image->bitmap()->height());
    FUZZ_CHECK(w > 0 && h > 0, "a picture without pixels");
    FUZZ_CHECK(w <= phonebook::kCardImageMaxSide && h <= phonebook::kCardImageMaxSide, "a side beyond the bound");
    FUZZ_CHECK(w * h <= phonebook::kCardImageMaxPixels, "a picture beyond the pixel bound");
    const auto card = phonebook::fitToCard(image);
    FUZZ_CHECK(card != nullptr, "a decoded picture that does not fit the card");
    const auto cw = static_cast<std::uint64_t>(card->pixelWidth());
    const auto ch = static_cast<std::uint64_t>(card->pixelHeight());
    FUZZ_CHECK(cw * ch <= phonebook::kCardImageMaxPixels + cw + ch, "a card canvas beyond 50 megapixels");
    // 540 x 300: within a pixel of rounding.
    FUZZ_CHECK(cw * 300 + 900 >= ch * 540 && ch * 540 + 900 >= cw * 300, "a canvas off the card's proportions");
    return 0;
}
