#pragma once
// DatePick: one month tile of the year-month picker, drawn entirely from images: the month image
// at the tile's origin and the four digits of the year over it, with the year sign in Japanese
// regions (locale identifier ending in "_JP"); in other regions the digits move 14 points right
// and the sign is not shown. The tile takes the month image's size (zero without the image).
//
// Main thread only. The tile owns its six image views.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/View.h"
#include "platform/uikit/controls/ImageView.h"

class DatePick : public ui::View {
public:
    static constexpr const char* kYearSignImage = "cal_year_11.png";
    // Builds the tile at the frame's origin (its size is replaced by the month image's).
    static std::shared_ptr<DatePick> initWithFrame(const cg::Rect& frame, std::int64_t year, std::int64_t month);

    static std::string monthImageName(std::int64_t month, bool japaneseSet);
    static std::string digitImageName(std::int64_t digit);

    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::ImageView> year1;
    std::shared_ptr<ui::ImageView> year2;
    std::shared_ptr<ui::ImageView> year3;
    std::shared_ptr<ui::ImageView> year4;
    std::shared_ptr<ui::ImageView> yearstr;

    // The tile draws nothing itself.
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
};
