#pragma once
// ContactCardImage: the business-card photo of a contact as the editor shows and stores it. A
// record's "image" text (Base64 of JPEG, possibly with line breaks) is decoded with bounds, since
// it comes from the server: above 16,384 pixels a side or 50 megapixels, or damaged, it gives no
// picture and the editor shows the "cardimage" placeholder. fitToCard pads a photo to the card
// view's proportions (540 x 300) on a canvas of the fill colour, never larger than 50 megapixels
// (a larger photo is scaled down first). A photo of an extreme shape is first cut along its long
// side about its centre (cardPhotoCutToShape), so that the card is never many times larger than
// both the photo and the card's frame; an ordinary photo is padded whole, at its full pixel size.
// A changed photo is stored as JPEG at quality 0 in
// Base64 with CR LF after every 76 characters. A photo taken or picked on the device is held to
// the same bounds before it is taken, made upright and laid in landscape.
//
// Pure functions; any thread (drawing uses an image context of its own).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class Image;
}

namespace phonebook {

inline constexpr std::uint32_t kCardImageMaxSide = 16384;
inline constexpr std::uint64_t kCardImageMaxPixels = 50'000'000;
inline constexpr double kCardWidth = 540;
inline constexpr double kCardHeight = 300;

// The picture of a record's image text; nullptr for an empty text, text that is not Base64, data
// that is no PNG or JPEG, or a picture beyond the bounds.
std::shared_ptr<const ui::Image> decodeCardImage(const std::string& base64Text);

// The canvas a picture of w x h points is padded to for a card of W x H, and where the picture
// goes on it; sides and offsets in single precision.
struct CardCanvas {
    float width = 0;
    float height = 0;
    float x = 0;
    float y = 0;
};
CardCanvas cardCanvas(double w, double h, double cardWidth = kCardWidth, double cardHeight = kCardHeight);
// The picture padded to the card's proportions, filled with the background colour (white, black
// in the dark appearance), the picture centred on the long axis; nullptr without a picture.
std::shared_ptr<const ui::Image> fitToCard(const std::shared_ptr<const ui::Image>& image,
                                           cg::Size card = {kCardWidth, kCardHeight});
// The same with the fill colour given: a worker pads a photo with the colour the main thread
// resolved for the screen's appearance (the appearance in effect is the calling thread's).
std::shared_ptr<const ui::Image> fitToCard(const std::shared_ptr<const ui::Image>& image, cg::Size card,
                                           const ui::Color& fill);
// A photo whose canvas would pass kCardCutShape times its own pixels and kCardFrameShare times
// the card's frame (a photo 16,384 wide and 2 high padded to 540 x 300 would be 9,102 high) is cut
// along its long side about its centre until it passes neither; any other photo as it is. The cut
// keeps the photo's pixels one for one (no scaling) and its scale.
inline constexpr double kCardCutShape = 4;
inline constexpr double kCardFrameShare = 2;
std::shared_ptr<const ui::Image> cardPhotoCutToShape(const std::shared_ptr<const ui::Image>& image,
                                                     cg::Size card = {kCardWidth, kCardHeight});
// Tests: called with each picture fitToCard pads, on the thread that pads it (empty: none).
void setCardFittingObserverForTesting(std::function<void(const ui::Image&)> observer);

// Whether a picture's bitmap is within the card's bounds (16,384 pixels a side, 50 megapixels),
// so that, once stored, the record can be shown again.
bool isWithinCardBounds(const ui::Image& image);

// The bitmap redrawn as shown with the orientation (0 up ... 7 right mirrored; the picture's
// own orientation is ignored); nullptr for another orientation or without a picture.
std::shared_ptr<const ui::Image> rotateCardImage(const std::shared_ptr<const ui::Image>& image, std::int64_t orient);

// A photo taken or picked, once upright, as the card keeps it: a portrait (narrower than high)
// turned a quarter counter-clockwise so that the card lies in landscape, anything else as it is.
std::shared_ptr<const ui::Image> cardPhotoFromUpright(const std::shared_ptr<const ui::Image>& upright);

// The picture of a file picked from the photo library, made upright by its orientation; nullptr
// for anything that is not a picture within the card's bounds (a movie, damaged data, a picture
// too large).
std::shared_ptr<const ui::Image> decodePickedCardImage(const ns::Data& bytes);

// The picture as the record stores it (JPEG at quality 0, Base64 with CR LF line breaks); none
// when it cannot be encoded.
std::optional<std::string> encodeCardImage(const std::shared_ptr<const ui::Image>& image);

}  // namespace phonebook
