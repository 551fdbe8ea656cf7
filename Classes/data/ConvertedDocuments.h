#pragma once
// Documents converted for showing (the PDFs of office files): their category of the temporary
// store. The clean-up at launch spares it (its name has the "do_not_delete_" prefix), so that a
// document converted in one launch shows at once in the next; sign-out and the server turning
// caching off remove it with the other cached copies.
#include <string>

#include "CloudServiceSDK/CloudService/PathLocalStore.h"

namespace converteddocuments {

inline constexpr const char* kCategory = "do_not_delete_officePdf";

// Removes every converted document.
inline void removeAll() {
    PathLocalStore::deleteFile(PathLocalStore::fullPathOfTempFile("", std::string(kCategory), false));
}

}  // namespace converteddocuments
