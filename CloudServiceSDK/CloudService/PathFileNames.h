#pragma once
// Names that a user gives files, folders and binders, and the dated folder paths and time-based
// file names of the album, memo and recorder screens. A class of static members only.
//
// A name is valid when it is not empty, holds none of \ / : | * ? < > " (nor NUL), does not end
// with "." or " ", and is not a reserved device name (AUX, CLOCK$, CON, CONFIG$, NUL, PRN,
// COM1..COM10, LPT1..LPT10, case ignored) nor begins with one followed by ".". Length is not
// limited.
//
// Dates are written in the Gregorian calendar, a neutral locale (ASCII digits whatever the
// user's settings) and the device's time zone; "now" comes from the platform clock. Each call
// makes its own formatter, so every member may run on any thread. checkFileName() shows an
// alert and is meant for the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class fileInformation;

class PathFileNames {
  public:
    PathFileNames() = delete;

    using Options = std::map<std::string, std::string>;

    // Option keys of checkFileName() (flag value "1").
    static constexpr const char* kOptionIsBinderRename = "isBinderRename";
    static constexpr const char* kOptionIsBinderNew = "isBinderNew";
    // String-table keys of the name check.
    static constexpr const char* kAlertTitleKey = "alert";
    static constexpr const char* kMessageBinderRenameEnterName = "binder_rename_binder_enter_new_name";
    static constexpr const char* kMessageBinderNewEnterName = "binder_new_binder_enter_name";
    static constexpr const char* kMessageInputFileName = "message_please_input_file_name";
    static constexpr const char* kMessageInputFolderName = "message_please_input_folder_name";
    static constexpr const char* kMessageIllegalCharacter = "message_word_can_not_use_for_file_folder_name";
    static constexpr const char* kMessageIllegalSuffix = "message_point_space_can_not_use_for_name_end";
    static constexpr const char* kMessageReservedName = "message_can_not_use_for_plan_name";

    // --- names ---
    // True for a valid name. Otherwise shows an alert (title "alert", the message of the first
    // rule broken) and answers false. isFile chooses the message for an empty name; the options
    // "isBinderRename" and "isBinderNew" (value "1") choose the binder messages instead.
    static bool checkFileName(const std::optional<std::string>& name, bool isFile = true,
                              const std::optional<Options>& option = std::nullopt);
    static bool hasIllegalCharacter(std::string_view name);
    static bool hasIllegalSuffix(std::string_view name);
    static bool isSpecialFileName(std::string_view name);
    static bool hasSpecialPrefix(std::string_view name);
    // The text begins with the prefix, case ignored (false for an empty prefix).
    static bool stringHasPrefix(std::string_view text, std::string_view prefix);

    // The name with the other name's extension appended when both are non-empty, the other has
    // an extension and the two extensions differ (case ignored); otherwise the name.
    static std::optional<std::string> sameTypeFileName(const std::optional<std::string>& name,
                                                       const std::optional<std::string>& other);
    // The name with the extension appended when the extension is not empty and differs (case
    // ignored) from the name's own; otherwise the name.
    static std::optional<std::string> makeSureFileNameDisplayName(
        const std::optional<std::string>& name, const std::optional<std::string>& extension);
    // A new name for a record. A favourite shortcut gets "<name>.<ext>.fvrt", where ext is the
    // extension of the shortcut's target ("report.pdf.fvrt" gives pdf); any other record gets the
    // extension of its displayName as makeSureFileNameDisplayName() adds it. The name unchanged
    // without a record or for an empty name.
    static std::optional<std::string> makeSureFileNameInfo(const std::shared_ptr<const fileInformation>& info,
                                                           const std::optional<std::string>& name);

    // --- dated paths and time-based names ---
    static std::string dateStringWithFormat(std::string_view format);
    static std::string dateStringWithFormat(std::string_view format, ns::Date date);
    // "yyyy/MM" of now.
    static std::string partialCurrentMouthPathFromDate();
    // "yyyy/MM/dd" of now: the day folder below "/FOLDER/Photos", "/FOLDER/Memo", "/FOLDER/Recorder".
    static std::string partialTodayPathFromDate();
    // "yyyy年MM月dd日" of the date.
    static std::string partialDateStringPathFromDate(ns::Date date);
    // "yyyy/MM/dd/yyyyMMddHHmmss" of now.
    static std::string partialPathFromDate();
    // The millisecond of the current second, 0 to 999.
    static std::int64_t currentMillisecond();
    // "yyyyMMddHHmmss_mmm" of now (18 characters).
    static std::string fileNameFromTime();
    // The same of the date.
    static std::string fileNameFromDate(ns::Date date);
    // The identifier of the Gregorian calendar.
    static std::optional<std::string> CalendarIdentifierGregorianNSGC();
};
