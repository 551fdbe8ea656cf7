#pragma once
// PhoneBookEditRules: the decisions of the contact editor that need no view: the sixteen input
// fields (caption, prompt, keyboard, return key, maximum length and the record field each edits),
// the caption table's rows (how many, which logical row a row shows, their heights), the heights
// of a growing field, the scroll that keeps an edited control above the keyboard, the return-key
// chain, the access modes, the input limit, the postal-code trim and what a save's result shows.
//
// Pure functions and constant tables; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSString.h"
#include "platform/uikit/controls/TextInputTraits.h"

class PhoneBookItem;

namespace phonebook {

// One input control of the form; the fields are shown in caption rows 2 to 17, in order.
struct EditField {
    const char* control;  // the controller's property name (firstNameTextField ...)
    const char* caption;  // string-table key of the caption row
    const char* prompt;   // string-table key of the placeholder (one-line) or the grey prompt (growing)
    bool growing;         // a CustomPhoneBookTextView; else a one-line text field
    ui::KeyboardType keyboard;
    ui::ReturnKeyType returnKey;
    std::size_t maxLength;  // in UTF-16 units
    std::optional<std::string> (PhoneBookItem::*get)() const;
    void (PhoneBookItem::*set)(std::optional<std::string>);
};

inline constexpr int kFieldCount = 16;
inline constexpr int kFirstFieldRow = 2;
// Indices into editFields().
enum FieldIndex : int {
    kFirstName = 0,
    kLastName,
    kReading,
    kPhone1,
    kPhone2,
    kPhone3,
    kMail1,
    kMail2,
    kMail3,
    kPostalCode,
    kAddress,
    kCompany,
    kDepartment,
    kPosition,
    kUrl,
    kMemo,
};
const std::vector<EditField>& editFields();

// ---- caption table
inline constexpr int kOwnerRow = 0;
inline constexpr int kCardRow = 1;
inline constexpr int kGroupRow = 18;
inline constexpr int kShareLabelRow = 19;
inline constexpr int kSegmentRow = 20;
inline constexpr int kPermissionRow = 21;
inline constexpr double kRowHeight = 50;
inline constexpr double kCardRowHeight = 301;
// 22 rows, less the permission row while the switch is hidden, less the group row while the
// group label is hidden.
int editRowCount(bool permissionShown, bool groupShown);
// The logical row (the rows of the field table) that table row `row` shows: without groups the
// rows from 18 on move up by one.
int logicalEditRow(int row, bool hasGroup);
// The field a logical row edits; none for the owner, card, group and share-range rows.
std::optional<int> fieldOfRow(int logicalRow);
// The height of a logical row; growingHeight is the height of that row's growing field.
double editRowHeight(int logicalRow, double growingHeight);
// The reuse identifier of a logical row.
std::string editRowIdentifier(int logicalRow);

// ---- growing fields
// 1.2 as a single-precision value, as the first height takes it off.
inline constexpr double kFirstHeightTrim = static_cast<double>(1.2f);
// The first height from the text's measured height h: h + 50, less 14 for an empty text, else
// less 22 when the text does not end with a line break; then less 1.2 (single precision) and 13.
double firstGrowingHeight(double textHeight, bool empty, bool endsWithLineBreak);
// The height after a change: h + 30 - 13.
double changedGrowingHeight(double textHeight);
// Gaps of the restack below mail 1: between the fields, above the postal code field and above
// the address field.
inline constexpr double kFieldGap = 13;
inline constexpr double kPostalCodeGap = 19;
inline constexpr double kAddressGap = 15;

// ---- keeping the edited control in view
inline constexpr double kVisibleFormHeight = 288;
// How far the form scrolls down so that a control's bottom is at most `visibleHeight` points
// below the visible top (cut to a whole number towards zero); 0 when it is visible already. The
// on-screen keyboard leaves 288 points of the form; an attached keyboard covers nothing, and
// then the visible height is the form's own.
double scrollOvershoot(double top, double height, double contentOffsetY, double visibleHeight = kVisibleFormHeight);

// ---- keyboard flow
// The field that takes the keyboard after Return in a field (first name ... phone 3 -> mail 1,
// the mail fields -> the postal code, postal code -> address); none from the address on.
std::optional<int> nextFieldOnReturn(int field);
// Whether a typed line break in a growing field moves on instead of breaking the line (the
// three mail fields).
bool returnMovesOn(int field);

// ---- access
enum class AccessMode { FullEdit, ContentsEdit, ViewOnly };
AccessMode accessMode(std::int64_t canedit, std::int64_t editpermission);
// "word_phone_edit" or "view_contact".
const char* editTitleKey(AccessMode mode);

// ---- input limit
// The edit of a field holding `text` (range and limit in UTF-16 units): accepted as typed, or
// refused and, when a head of the inserted text fits, replacedText put into the field instead.
// A change that shortens the text is always accepted; a surrogate pair is never cut.
struct LimitedEdit {
    bool accept = true;
    std::optional<std::string> replacedText;
};
LimitedEdit limitEdit(const std::string& text, ns::Range range, const std::string& replacement, std::size_t limit);

// ---- saving
// The postal code without blanks (spaces, tabs and the other Unicode blanks) at either end;
// line breaks are kept.
std::string trimPostalCode(const std::string& text);
// What the user is shown after the upload of a contact.
enum class SaveOutcome { Saved, NetworkAlert, Cancelled, BadRequest, CssError, Failed };
SaveOutcome saveOutcome(std::int64_t result);
// What a write to the stored contact `key` changes (its save, its delete), as a stopped write's
// outcome is awaited by: its path on the server.
std::string contactWriteTarget(const std::string& key);

}  // namespace phonebook
