// contact-card: the contact editor's card made from picture files by the editor's own code, for
// scripts/crafted-pictures-check (the release client cannot say what card it made).
//
// Each file is taken twice, as the editor takes a photo:
//  - "record": the file's bytes as the photo text of a contact record from the server (Base64),
//    decoded (in a picture decoder helper, phonebook::decodeCardImage) and padded to the card
//    (phonebook::fitToCard) on a worker, with the fill the main thread resolved, as the editor
//    does when its form opens;
//  - "picked": the file as picked from the photo library (phonebook::decodePickedCardImage, in a
//    helper; made upright, held to the card's bounds and laid in landscape as the editor takes it),
//    then padded to the card.
// and each photo is then stored as a save stores it (phonebook::encodeCardImage into a contact
// record, the record's body as it is sent), and the stored text decoded again (the record shown
// again).
//
// One line a file and way, tab-separated: file, way, photo WxH, card WxH, card pixels, the card's
// bound, the record's body bytes, the record's bound, whether the stored photo decodes again, the
// helpers' ends past a limit (processor, wall clock, crashed, nonsense, no helper free), verdict.
// The card's bound: within the card's bounds (16,384 a side, 50 megapixels) and at most
// kCardCutShape times the photo's pixels or kCardFrameShare times the card's frame (one per cent
// over for the canvas's sides rounded up to whole pixels). The record's bound is given.
//
//   contact-card --record-bound BYTES FILE...
//
// Exit status 0 when every file made a card within its bound, a stored record within its bound
// that decodes again, and no helper passed a limit; 1 otherwise; 2 for a wrong call.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/PhoneBookItem.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/phonebook/ContactCardImage.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PictureDecoder.h"

namespace {

// The largest file taken: the picked file's bound in the editor.
constexpr std::uint64_t kMostFileBytes = 128u << 20;

struct CardMade {
    std::shared_ptr<const ui::Image> photo;
    std::shared_ptr<const ui::Image> card;
};

std::string sizeOf(const std::shared_ptr<const ui::Image>& image) {
    if (!image) return "none";
    return std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight());
}

// The most pixels the card of `photo` may have.
double cardPixelBound(const ui::Image& photo) {
    const double photoPixels = static_cast<double>(photo.pixelWidth()) * photo.pixelHeight();
    const double frame = phonebook::kCardWidth * phonebook::kCardHeight;
    const double bound = std::max(phonebook::kCardCutShape * photoPixels, phonebook::kCardFrameShare * frame);
    return std::min(1.01 * bound, static_cast<double>(phonebook::kCardImageMaxPixels));
}

// The record a save sends with `photo` as its card photo: its body's bytes, its photo text into
// `text`; 0 when the photo could not be encoded.
std::size_t storedRecordBytes(const std::shared_ptr<const ui::Image>& photo, std::string* text) {
    const auto encoded = phonebook::encodeCardImage(photo);
    if (!encoded) return 0;
    PhoneBookItem record;
    record.setName_sei(std::string("Card"));
    record.setName_mei(std::string("Check"));
    record.setImage(*encoded);
    const ns::XmlDocument document = record.entity2XmlElement();
    if (!document) return 0;
    *text = *encoded;
    return document.serialize().size();
}

int endsPastLimits() {
    const auto ends = cg::PictureDecoder::endsForTesting();
    return ends.cpu + ends.wall + ends.crashed + ends.nonsense + ends.busy;
}

std::string endsText() {
    const auto ends = cg::PictureDecoder::endsForTesting();
    return "cpu " + std::to_string(ends.cpu) + ", wall " + std::to_string(ends.wall) + ", crashed " +
           std::to_string(ends.crashed) + ", nonsense " + std::to_string(ends.nonsense) + ", busy " +
           std::to_string(ends.busy);
}

// One way of one file: its line, and whether it kept every bound.
bool report(const std::string& file, const char* way, const CardMade& made, std::uint64_t recordBound,
            int endsBefore) {
    bool ok = made.photo && made.card;
    double pixels = 0, bound = 0;
    if (made.card) {
        pixels = static_cast<double>(made.card->pixelWidth()) * made.card->pixelHeight();
        ok = ok && phonebook::isWithinCardBounds(*made.card);
    }
    if (made.photo) {
        bound = cardPixelBound(*made.photo);
        ok = ok && pixels <= bound;
    }
    std::string text;
    const std::size_t recordBytes = made.photo ? storedRecordBytes(made.photo, &text) : 0;
    ok = ok && recordBytes > 0 && recordBytes <= recordBound;
    const bool shownAgain = recordBytes > 0 && phonebook::decodeCardImage(text) != nullptr;
    ok = ok && shownAgain;
    const bool helpersKept = endsPastLimits() == endsBefore;
    ok = ok && helpersKept;
    std::printf("%s\t%s\t%s\t%s\t%.0f\t%.0f\t%s\t%llu\t%s\t%s\t%s\n", file.c_str(), way, sizeOf(made.photo).c_str(),
                sizeOf(made.card).c_str(), pixels, bound,
                recordBytes > 0 ? std::to_string(recordBytes).c_str() : "none",
                static_cast<unsigned long long>(recordBound), shownAgain ? "shown again" : "not shown again",
                endsText().c_str(), ok ? "ok" : "over");
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t recordBound = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--record-bound" && i + 1 < argc) {
            recordBound = std::strtoull(argv[++i], nullptr, 10);
        } else {
            files.push_back(arg);
        }
    }
    if (recordBound == 0 || files.empty()) {
        std::fprintf(stderr, "usage: contact-card --record-bound BYTES FILE...\n");
        return 2;
    }
    // The fill the editor resolves on the main thread for the screen's appearance.
    const ui::Color fill = VHCommonUI::dynamicWhiteColor().resolved();
    const cg::Size card{phonebook::kCardWidth, phonebook::kCardHeight};
    std::printf("file\tway\tphoto\tcard\tcard_pixels\tcard_bound\trecord_bytes\trecord_bound\tstored\thelpers_past_limits\tverdict\n");
    bool allOk = true;
    for (const std::string& file : files) {
        const auto bytes = ns::FileManager::readFile(file, kMostFileBytes);
        if (!bytes) {
            std::printf("%s\tread\tnone\tnone\t0\t0\tnone\t%llu\tnot read\t%s\tover\n", file.c_str(),
                        static_cast<unsigned long long>(recordBound), endsText().c_str());
            allOk = false;
            continue;
        }
        const std::string text = stringEncodedWithBase64(*bytes);
        // Off the main thread, as the editor decodes and pads (its worker, then the main thread).
        int endsBefore = endsPastLimits();
        CardMade fromRecord;
        std::thread([&] {
            fromRecord.photo = phonebook::decodeCardImage(text);
            if (fromRecord.photo) fromRecord.card = phonebook::fitToCard(fromRecord.photo, card, fill);
        }).join();
        allOk = report(file, "record", fromRecord, recordBound, endsBefore) && allOk;

        endsBefore = endsPastLimits();
        CardMade picked;
        std::thread([&] {
            const auto upright = phonebook::decodePickedCardImage(*bytes);
            picked.photo = upright && phonebook::isWithinCardBounds(*upright) ? phonebook::cardPhotoFromUpright(upright)
                                                                              : nullptr;
            if (picked.photo) picked.card = phonebook::fitToCard(picked.photo, card, fill);
        }).join();
        allOk = report(file, "picked", picked, recordBound, endsBefore) && allOk;
    }
    return allOk ? 0 : 1;
}
