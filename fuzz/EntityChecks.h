#pragma once
// Checks shared by the targets that read the data layer's records (record files and server
// answers): a record read from any bytes writes an element form that is well-formed UTF-8 XML
// with the record as its root. A record whose reader takes its own element form (the settings
// record: sameForm) reads that form into a fresh record which writes the same form again, so
// nothing is lost or changed between the reading and the writing of the record; the groupware
// records read the server's element names and write their upload form, so for them the form is
// read again only to see that it reads.

#include <functional>
#include <memory>
#include <string>

#include "Classes/data/VarnholtEntity.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/XmlDocument.h"

namespace fuzz {

using EntityFactory = std::function<std::shared_ptr<VarnholtEntity>()>;

inline void checkEntity(const VarnholtEntity& record, const EntityFactory& make, bool sameForm = false) {
    const auto name = record.entityName();
    FUZZ_CHECK(name && !name->empty(), "a record lost its name");
    const auto text = record.xmlText();
    FUZZ_CHECK(text.has_value(), "a named record has no element form");
    FUZZ_CHECK(isValidUtf8(*text), "element form not UTF-8: " + shown(*text));
    auto document = ns::XmlDocument::parse(*text);
    FUZZ_CHECK(document && document->root(), "element form is not well-formed: " + shown(*text));
    FUZZ_CHECK(document->root().localName() == *name, "element form's root is not the record");

    auto again = make();
    again->setEntityName(name);
    again->xmlElement2Entity(document->root());
    const auto reread = again->xmlText();
    FUZZ_CHECK(reread.has_value(), "a record read from its own form has no form");
    if (!sameForm) return;
    FUZZ_CHECK(reread == text, "a record changed through its element form: " + shown(*text) + " became " +
                                   shown(reread.value_or("")));
}

}  // namespace fuzz
