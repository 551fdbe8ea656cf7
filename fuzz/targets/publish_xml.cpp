// The answer of a web-link (publish) request: only the three known entries come out, as UTF-8
// texts, and a document that is not well-formed gives none.
#include <string>

#include "Classes/data/StorageServiceLogic.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/XmlDocument.h"

CC_FUZZ_TARGET(publish_xml) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const auto entries = StorageServiceLogic::parsePublishXMLData(xml);
    if (!ns::XmlDocument::parse(xml)) FUZZ_CHECK(entries.empty(), "entries from a malformed answer");
    for (const auto& [key, value] : entries) {
        FUZZ_CHECK(key == "validDay" || key == "downloadUrl" || key == "downloadPassword", "an unknown entry: " + key);
        FUZZ_CHECK(fuzz::isValidUtf8(value), "entry not UTF-8: " + fuzz::shown(value));
    }
    return 0;
}
