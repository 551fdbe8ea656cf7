// XML documents (every server answer in XML goes through them): no entity or DTD is ever loaded,
// texts come out as UTF-8, and a document written out reads back to the same document.
#include <libxml/hash.h>
#include <libxml/tree.h>

#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "platform/xml/XmlDocument.h"

namespace {

void walk(const ns::XmlNode& node, int depth) {
    if (depth > 64) return;
    for (const ns::XmlNode& child : node.children()) {
        if (child.isElement()) {
            FUZZ_CHECK(fuzz::isValidUtf8(child.name()), "element name not UTF-8");
            for (const auto& [name, value] : child.attributes()) {
                FUZZ_CHECK(fuzz::isValidUtf8(name) && fuzz::isValidUtf8(value), "attribute not UTF-8");
            }
            (void)child.namespaceUri();
            walk(child, depth + 1);
        } else if (child.isText()) {
            FUZZ_CHECK(fuzz::isValidUtf8(child.text()), "text not UTF-8");
        }
    }
}

}  // namespace

CC_FUZZ_TARGET(xml_document) {
    fuzz::Input in(data, size);
    const bool forceUtf8 = in.byte() & 1;
    const std::string text = in.rest();

    std::string error;
    auto doc = ns::XmlDocument::parse(text, forceUtf8 ? "UTF-8" : nullptr, &error);
    if (!doc) return 0;
    const ns::XmlNode root = doc->root();
    FUZZ_CHECK(!root.isNull(), "a parsed document has no root");
    FUZZ_CHECK(fuzz::isValidUtf8(root.text()), "document text not UTF-8");
    walk(root, 0);
    (void)doc->select("//*[local-name()='Contents']");
    (void)doc->xpath("string(/*)");

    const std::string written = doc->serialize();
    // A document that declares entities is refused, so none can reach a reader.
    if (const xmlDtd* dtd = doc->raw()->intSubset) {
        auto* general = static_cast<xmlHashTable*>(dtd->entities);
        auto* parameter = static_cast<xmlHashTable*>(dtd->pentities);
        FUZZ_CHECK((!general || xmlHashSize(general) == 0) && (!parameter || xmlHashSize(parameter) == 0),
                   "a document with an entity declaration was read");
    }
    auto again = ns::XmlDocument::parse(written, "UTF-8");
    FUZZ_CHECK(again.has_value(), "a serialized document does not parse: " + fuzz::shown(written));
    FUZZ_CHECK(again->serialize() == written, "serialize(parse(serialize(d))) differs");
    FUZZ_CHECK(again->root().text() == root.text(), "text changed through a write");
    return 0;
}
