#pragma once
// The chat message file: one small file per message, written once by the composer into the
// room's month folder and never rewritten. Its name carries the first 256 UTF-16 units of the
// text and the attachment path between two copies of a 36-character tag, so a month listing shows
// every message without a download; its body is a small XML document with the whole text and the
// attachment's name and path.
//
//   name:  tag + urlEncoded(text cut to 256 units) + tag [+ urlEncoded(attachment path)]
//   path:  "/CHATPLAIN" + room + "/.CHAT./" + yyyy/MM + "/" + name
//   body:  <?xml version="1.0" encoding="UTF-8"?> CR LF
//          <chatcontent><chatdetail><![CDATA[text]]></chatdetail>
//          [<filename><![CDATA[name]]></filename><attach><![CDATA[path]]></attach>]</chatcontent> CR LF
//
// Names and bodies come from other users: the readers here never trust them. A name or a text
// made from one goes into no request header and no log line unescaped, and an attachment path is
// used only after isAcceptedChatAttachmentPath() took it. Pure functions apart from the write;
// any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kChatTagLength = 36;
// Listing entries of deleted messages begin with this.
inline constexpr const char* kDeletedChatMessagePrefix = "DELETEED_RESNAME_CHATPLAIN_";
// The attachment name that stands for "no attachment" in makeChatTextXMLString.
inline constexpr const char* kNoChatAttachment = "F";

struct ChatAttachment {
    std::string name;  // the display name ("filename" of the body)
    std::string path;  // "/SHAREFILE/...", "/SHAREFOLDER/..." or the room's attachment folder + "/" + name
};

// The message name for a tag, a text and an optional attachment.
std::string chatMessageName(std::string_view tag, std::string_view text,
                            const std::optional<ChatAttachment>& attachment);
// "/CHATPLAIN" + room + "/.CHAT./" + month + "/" + name, in clear text.
std::string chatMessagePath(std::string_view roomFullPath, std::string_view month, std::string_view name);
// The room's attachment folder: "/SHAREFILE" and the room joined as path components, then
// "/Attachment_Folder".
std::string chatAttachmentFolder(std::string_view roomFullPath);

// The body document as text (before the CR LF conversion of textDataFromString). The name "F"
// means no attachment: then the path is not looked at.
std::string makeChatTextXMLString(std::string_view text, std::string_view attachmentName,
                                  std::string_view attachmentPath);
// The body of a message, with its attachment when there is one (also one named "F").
std::string chatMessageBody(std::string_view text, const std::optional<ChatAttachment>& attachment);

// Writes a message of the current chat room into the current month (the device's clock): one
// synchronous upload of the body. Answers the storage result code.
std::int64_t writeChatMessage(const std::string& text, const std::optional<ChatAttachment>& attachment);

// A listing name taken apart: tag, decoded text and decoded attachment path ("" without one).
// Nothing when the name is shorter than a tag, does not split into exactly three pieces at its
// tag, or a piece does not decode.
struct ChatMessageNameParts {
    std::string tag;
    std::string text;
    std::string attachmentPath;
};
std::optional<ChatMessageNameParts> parseChatMessageName(std::string_view displayName);
bool isDeletedChatMessageName(std::string_view displayName);

// The body read back: nothing for an empty body, {text} without an attachment (also for a body
// that does not parse: {""}), {text, name, path} with one. The root's direct children
// "chatdetail", "filename" and "attach" are read whatever the root's name; the last of a name wins.
std::optional<std::vector<std::string>> parseChatTextXMLString(std::string_view body);

// Whether a decoded attachment path may be listed, opened or shown: after the mappings of the
// readers ("共有フォルダ/" to "/SHAREFOLDER/"), it lies in the shared tree ("/SHAREFILE/..." or
// "/SHAREFOLDER/..." with at least one component), is valid UTF-8, has no empty, "." or ".."
// component, no control character, no "?" and no "#". Refused paths count as missing files.
bool isAcceptedChatAttachmentPath(std::string_view path);
