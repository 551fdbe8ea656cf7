/*
 * Composes a month tile out of separate image views: the month picture sets the size, and four
 * digit pictures are laid over it. The region is read once while building, and it decides the
 * month picture, the digit offset and whether the year sign is attached, so a tile does not adapt
 * to a later region change.
 */
#include "Classes/calendar/DatePick.h"

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Image.h"

// Month 3 gives "cal_month_03.png" in the Japanese set and "cal_month_03_en.png" otherwise. The
// cast to long matches the %ld in both formats.
std::string DatePick::monthImageName(std::int64_t month, bool japaneseSet) {
    return ns::format(japaneseSet ? "cal_month_%02ld.png" : "cal_month_%02ld_en.png", static_cast<long>(month));
}

std::string DatePick::digitImageName(std::int64_t digit) {
    return ns::format("cal_year_%02ld.png", static_cast<long>(digit));
}

std::shared_ptr<DatePick> DatePick::initWithFrame(const cg::Rect& frame, std::int64_t year, std::int64_t month) {
    auto tile = std::make_shared<DatePick>();
    const bool japaneseSet = !isNonJapanRegion();
    auto monthImage = ui::Image::named(monthImageName(month, japaneseSet));
    const cg::Size size = monthImage ? monthImage->size() : cg::Size(0, 0);
    tile->imageView = std::make_shared<ui::ImageView>(cg::Rect(0, 0, size.width, size.height));
    tile->imageView->setImage(monthImage);
    tile->addSubview(tile->imageView);

    // Splits the year from the left: 2024 gives 2, 0, 2, 4. The digits land at x 10, 24, 38 and
    // 52, or 14 further right without the year sign.
    const std::int64_t digits[4] = {year / 1000, (year % 1000) / 100, (year % 100) / 10, year % 10};
    std::shared_ptr<ui::ImageView>* views[4] = {&tile->year1, &tile->year2, &tile->year3, &tile->year4};
    const double shift = japaneseSet ? 0 : 14;
    for (int i = 0; i < 4; ++i) {
        *views[i] = std::make_shared<ui::ImageView>(cg::Rect(10 + 14 * i + shift, 10, 12, 16));
        (*views[i])->setImage(ui::Image::named(digitImageName(digits[i])));
        tile->addSubview(*views[i]);
    }
    // The sign is created in every region, so yearstr is never null on a built tile, but it joins
    // the view tree only for the Japanese set.
    tile->yearstr = std::make_shared<ui::ImageView>(cg::Rect(66, 10, 12, 16));
    tile->yearstr->setImage(ui::Image::named(kYearSignImage));
    if (japaneseSet) tile->addSubview(tile->yearstr);

    tile->setFrame(cg::Rect(frame.origin.x, frame.origin.y, size.width, size.height));
    tile->setUserInteractionEnabled(true);
    return tile;
}

void DatePick::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)context;
    (void)rect;
}
