#pragma once
// The answer step of a record list read over the answer's whole tree (parsed at once, then one
// query for the elements; a broken answer record by record). VarnholtEntity::readRecordElements
// reads the answer as a stream, a child of its root at a time, and hands on what this reading
// hands on, in the same order and with the same answer; it runs this one itself where the whole
// tree is needed (a root that is itself a record, a name that makes no query).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/xml/XmlDocument.h"

namespace recordlist {

std::int64_t readRecordElementsInTree(const ns::Data& answer, const std::string& elementName,
                                      const std::string& namespaceUri,
                                      const std::function<void(ns::XmlNode)>& read);

}  // namespace recordlist
