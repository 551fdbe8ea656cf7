#pragma once
// The briefcase's index file in the offline store: a keyed archive of the file records kept in
// the briefcase (an array under the archive's root key).

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"

class fileInformation;

// The records of the index; none when it is empty or damaged.
std::vector<std::shared_ptr<fileInformation>> briefCaseItemsOfIndex(const ns::Data& bytes);
