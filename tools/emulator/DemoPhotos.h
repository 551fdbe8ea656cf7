#pragma once
// The demo user's pictures in "Photos/" of the personal tree, for the picture viewer: three
// JPEGs (one carrying a title and a comment as the photo-comment document of its EXIF user
// comment, one carrying the document as a Windows comment, one plain), a PNG and an animated GIF.
// Drawn here; made by --seed-demo at each start when a file is missing.
#include <string>

#include "tools/emulator/FolderTree.h"

namespace emu {

// Answers how many files were made (0 to 5).
int seedDemoPhotos(FolderTree& tree, const UserRef& user);

// A JPEG with an EXIF block that holds the user comment (its 8-byte "ASCII" code, then the
// text) and, when given, the Windows comment as UTF-16LE bytes.
std::string jpegWithComments(const std::string& jpeg, const std::string& userComment,
                             const std::u16string& windowsComment);

}  // namespace emu
