#pragma once
// Opening the attachment of a chat message, shared by the message viewer (ChatEditViewController)
// and the message lists (ChatListViewController): a shared folder is looked up in its parent and
// opened in the folder tab; a file is looked up in its folder and opened in the viewer its kind
// calls for (a picture alone, "willOpenChatTempFile"), read-only unless the user may edit it.
//
// The path comes from a message another user wrote: one that isChatAcceptedAttachmentPath()
// refuses opens nothing and sends no request ("file_not_exist", as a missing file). Every step
// runs under the overlay with its close button, which is hidden again on every road.
//
// The pure path mappings are separate so that they can be pinned without a server.
//
// Main thread only: the listings are synchronous and turn the main run loop while they wait.

#include <string>

namespace chatattachment {

// The folder listed for a file attachment: the path with its final name taken off (the "/"
// before it stays); "共有フォルダ/..." and "/SHAREFILE/..." become "/SHAREFOLDER" joined with the
// rest ("/SHAREFOLDER" itself for a file directly in the shared root).
std::string fileFolderToList(const std::string& attachmentPath);
// The folder listed for a folder attachment ("/SHAREFOLDER/..."): its parent.
std::string folderParentToList(const std::string& attachmentPath);
// The folder tab's path of a folder attachment: "/SHAREFILE/x" as "/SHAREFOLDER/x", others as
// they are.
std::string folderJumpPath(const std::string& attachmentPath);
// Whether the path names a shared folder (it begins with "/SHAREFOLDER").
bool isFolderAttachment(const std::string& attachmentPath);

// Opens the attachment (see above).
void openChatAttachment(const std::string& attachmentPath);
// Shows the shared folder at `path` in the folder tab (the right tab bar switches to it).
void jumpToSharedFolder(const std::string& path);

}  // namespace chatattachment
