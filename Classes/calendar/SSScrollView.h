#pragma once
// SSScrollView: the paged strip of month tiles of the year-month picker. A finished touch is
// turned into a tile index (content x / 100, only for 0 < x < 3600) and sent to delegateSS; the
// scroll view's own handling of the ended touch is not called. Nothing happens while hidden.
//
// Main thread only. delegateSS is held weakly.

#include <cstdint>
#include <memory>

#include "platform/uikit/scrolling/ScrollView.h"

class SSScrollViewDelegate {
public:
    virtual ~SSScrollViewDelegate() = default;
    virtual void changeYearMonthOver(std::int64_t index) = 0;
};

class SSScrollView : public ui::ScrollView {
public:
    static constexpr double kTileWidth = 100.0;
    static constexpr std::int64_t kTileCount = 36;

    std::weak_ptr<SSScrollViewDelegate> delegateSS;

    // The tile index of a content x; none outside 0 < x < 3600.
    static std::optional<std::int64_t> indexForContentX(double x);

    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
};
