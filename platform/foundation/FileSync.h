#pragma once
// ns::syncToDisk: a file's or a folder's content flushed to disk (a folder: the names it holds,
// so that a rename into it survives a power cut).

#include <string>

#include "platform/foundation/Error.h"

namespace ns {

// False when the item cannot be opened or flushed (the reason in error when given).
bool syncToDisk(const std::string& path, Error* error = nullptr);

}  // namespace ns
