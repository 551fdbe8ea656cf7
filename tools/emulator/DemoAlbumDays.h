#pragma once
// The demo user's album of the past days: "Photos/yyyy/mm/dd/" of the personal tree for the
// three days before today, each with two camera pictures named as the album names its uploads
// ("yyyyMMddHHmmss_mmm.jpg"), each carrying a title and a comment as the photo-comment document
// of its EXIF user comment, so that the album tab shows dated folders of pictures and the
// picture viewer their comments. Made by --seed-demo at each start when a day's folder is
// missing; a folder that is there is left as it is.
#include <string>
#include <vector>

#include "tools/emulator/FolderTree.h"

namespace emu {

// days: "yyyy/mm/dd" of each day to fill. Answers how many pictures were made.
int seedDemoAlbumDays(FolderTree& tree, const UserRef& user, const std::vector<std::string>& days);

// The photo-comment document of a title and a comment (each text as its UTF-16 code units in
// decimal, joined by blanks).
std::string demoPhotoCommentDocument(const std::u16string& title, const std::u16string& comment);

}  // namespace emu
