// The annotation document (read from the device slot or from another user's upload): any text
// reads into exactly one entry per page of the document without crash, hang or unbounded
// memory, and what it reads writes and reads back, whole, to the same entries.
#include <string>

#include "Classes/viewers/pageimage/PSAnnotationXml.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(annotation_xml) {
    fuzz::Input in(data, size);
    const std::size_t pageCount = in.byte() % 32;
    const std::string text = in.rest();

    const auto pages = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(text, pageCount);
    FUZZ_CHECK(pages.size() == pageCount, "not one entry per page");

    const std::string written = PSAnnotationXml::createUploadXmlDataFromXmlDataArray(pages);
    bool againWhole = false;
    const auto again = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(written, pageCount, &againWhole);
    FUZZ_CHECK(again.size() == pageCount, "the written document lost entries");
    // What the writer makes is always read whole (else the viewer would refuse its own saves).
    FUZZ_CHECK(againWhole, "the written document read only in part");
    for (std::size_t i = 0; i < pageCount; ++i) {
        FUZZ_CHECK(again[i]->psImageArray()->items.size() == pages[i]->psImageArray()->items.size(),
                   "a page read back with other items");
    }
    FUZZ_CHECK(PSAnnotationXml::createUploadXmlDataFromXmlDataArray(again) == written,
               "the entries read back write another text");
    return 0;
}
