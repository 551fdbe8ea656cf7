// The data file of an electronic form, written from the JSON text a form's page hands over (any
// text a page may send): whatever the text, the file is well-formed XML whose root is "root",
// and it starts with the declaration the viewer writes.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <string>

#include "Classes/viewers/EHTMLFormData.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(form_data_json) {
    const std::string json(reinterpret_cast<const char*>(data), size);
    const std::string xml = EHTMLFormData::xmlFromJSONText(json);
    FUZZ_CHECK(xml.rfind(EHTMLFormData::kDeclaration, 0) == 0, "the declaration is missing");
    FUZZ_CHECK(xml.find('\n') == std::string::npos, "the data file is not one line");
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "ehtml.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    FUZZ_CHECK(doc != nullptr, "not well-formed XML: " + fuzz::shown(xml));
    xmlNodePtr root = xmlDocGetRootElement(doc);
    const bool rootOk = root && std::strcmp(reinterpret_cast<const char*>(root->name), "root") == 0;
    xmlFreeDoc(doc);
    FUZZ_CHECK(rootOk, "the root element is not \"root\"");
    // The photo element goes in before the closing root tag and names the photo.
    const auto change = EHTMLFormData::withPhotoName(xml, "img1700000000.000000.jpg");
    FUZZ_CHECK(change.text.has_value(), "no place for the photo element");
    return 0;
}
