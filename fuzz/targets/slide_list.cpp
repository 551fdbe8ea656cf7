// The slide-list file (written by other users, read by the slide viewer and the file browser):
// any text reads into rows without crash, hang, network or entity expansion; the rows come in
// slide order, all kept; what they write reads back to as many rows and writes the same text.
#include <string>

#include "Classes/slides/SlideListModel.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(slide_list) {
    fuzz::Input in(data, size);
    const std::string text = in.rest();

    const auto rows = SlideListModel::getSlideDataFromXML(text);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(rows[i] && rows[i]->isSelected, "a row read that is not kept");
        if (i > 0) FUZZ_CHECK(rows[i - 1]->slideNum <= rows[i]->slideNum, "rows out of slide order");
    }
    if (rows.empty()) return 0;
    const auto first = SlideListModel::getFirstPageSlideDataFromXML(text);
    FUZZ_CHECK(first && first->slideNum == rows.front()->slideNum, "the first row is not the first slide");

    const std::string written = SlideListModel::slideListText(SlideListModel::fullPathArrayForXml(rows));
    const auto again = SlideListModel::getSlideDataFromXML(written);
    FUZZ_CHECK(again.size() == rows.size(), "the written list lost slides");
    FUZZ_CHECK(SlideListModel::slideListText(SlideListModel::fullPathArrayForXml(again)) == written,
               "the rows read back write another text");
    return 0;
}
