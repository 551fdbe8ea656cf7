#pragma once
// The listings of the chat screens: the chat rooms and a room's members (BinderLogDirectoryInfo
// rows), the messages of one month folder of a room and their refresh (CalendarLogMemoInfo rows,
// newest first), and the plain year and month folders of a room's history. Each runs one listing
// through the storage facade, synchronously on the calling thread; none keeps state.
//
// Paths are clear text: "/CHATROOMLIST", "/ACL" + room, "/CHATROOM" + room + "/.CHAT." [+ "/yyyy"
// [+ "/MM"]]. The variants with the overlay run on the main thread only; the overlay is always
// hidden again. refreshChatRoomLogs runs on the refresh worker and shows neither overlay nor alert.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BinderLogDirectoryInfo;
class CalendarLogMemoInfo;
class fileInformation;

using ChatRoomRows = std::vector<std::shared_ptr<BinderLogDirectoryInfo>>;
using ChatLogRows = std::vector<std::shared_ptr<CalendarLogMemoInfo>>;

// One row per listed record, in listing order; empty unless the listing succeeded. Silent.
ChatRoomRows listBinderLogDirectories(const std::string& path, bool withActivity);
ChatRoomRows listBinderLogDirectoriesWithActivity(const std::string& path);
// The localized "custom_binder_create_day" text of an RFC 1123 date (nothing for nothing, and
// for a text that does not parse).
std::optional<std::string> binderCreateDayText(const std::optional<std::string>& rfc1123);

// The messages of a month folder, newest first, deleted messages dropped; the facade alerts on
// failure and whatever came back is listed.
ChatLogRows listChatRoomLogs(const std::string& path, bool withActivity);
ChatLogRows listChatRoomLogsWithActivity(const std::string& path);
// The larger display time first (-1: a before b, 1: b before a, 0: equal).
int chatLogDisplayTimeCompare(const std::shared_ptr<CalendarLogMemoInfo>& a,
                              const std::shared_ptr<CalendarLogMemoInfo>& b);
// What changed in a month folder since the last access time the server sent, deleted messages
// kept as rows (their record's name begins with the deletion prefix); nothing, and no request,
// while no access time is known.
std::optional<ChatLogRows> refreshChatRoomLogs(const std::string& path);
// The records of a history folder as listed, under the overlay with its close button.
std::vector<std::shared_ptr<fileInformation>> listChatFolderWithActivity(const std::string& path);
