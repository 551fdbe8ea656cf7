#pragma once
// What the slide viewer's tests read off a slide viewer: the width of the image a page shows and
// the rows' slide numbers. Shared by the viewers' tests and the client's.
#include <cstdint>
#include <vector>

#include "Classes/slides/PdfInfoModel.h"
#include "Classes/viewers/pageimage/ImageScrollView.h"
#include "Classes/viewers/pageimage/SlideImageViewController.h"

namespace slidetest {

// The width of the image page `index` shows; 0 when it shows none.
inline double pageWidth(SlideImageViewController& viewer, std::uint64_t index) {
    auto view = ImageScrollView::make();
    const PageObject page = viewer.imageScrollView(*view, index);
    return page.isImage() ? page.image->size().width : 0;
}

// The edit rows' slide numbers, in row order.
inline std::vector<std::int64_t> slideNums(SlideImageViewController& viewer) {
    std::vector<std::int64_t> out;
    for (const auto& row : viewer.arrayPdfInfoModelEdit()) out.push_back(row->slideNum);
    return out;
}

}  // namespace slidetest
