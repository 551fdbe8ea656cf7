/*
 * Supplies the contact editor's decisions as plain functions over one constant field table, with
 * no state that changes. A table row is first turned into a logical row, which then gives the
 * field index, the height and the reuse identifier; the field index also drives the Return-key
 * chain. The order of the field table, the field indices and the row constants must therefore stay
 * in step. The remaining functions stand alone and turn measured heights, permission flags, typed
 * text or a result code into a value the form can apply.
 */
#include "Classes/phonebook/PhoneBookEditRules.h"

#include <cmath>

#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/RecordPaths.h"
#include "Classes/frame/TextLimit.h"
#include "platform/foundation/CharacterSet.h"

namespace phonebook {

namespace {

using K = ui::KeyboardType;
using R = ui::ReturnKeyType;
using P = PhoneBookItem;

}  // namespace

// An entry's position is its field index, so moving or inserting one also means changing
// FieldIndex, kFieldCount and the row constants. The return keys follow nextFieldOnReturn: Next up
// to the postal code, Done from the address on. The table is built once, at the first call, and
// the reference stays valid afterwards.
const std::vector<EditField>& editFields() {
    static const std::vector<EditField> fields = {
        {"firstNameTextField", "word_first_name2", "message_please_input_first_name", false, K::Default, R::Next, 30,
         &P::name_sei, &P::setName_sei},
        {"lastNameTextField", "word_second_name2", "message_please_input_second_name", false, K::Default, R::Next, 30,
         &P::name_mei, &P::setName_mei},
        {"karaNameTextField", "word_read_is2", "message_please_input_how_to_read", false, K::Default, R::Next, 100,
         &P::name_kana, &P::setName_kana},
        {"phoneNumber1TextField", "word_phone11", "message_please_input_phone_number", false, K::PhonePad, R::Next, 30,
         &P::phonenumber1, &P::setPhonenumber1},
        {"phoneNumber2TextField", "word_phone12", "message_please_input_phone_number", false, K::PhonePad, R::Next, 30,
         &P::phonenumber2, &P::setPhonenumber2},
        {"phoneNumber3TextField", "word_phone13", "message_please_input_phone_number", false, K::PhonePad, R::Next, 30,
         &P::phonenumber3, &P::setPhonenumber3},
        {"mailAddress1TextField", "word_mail11", "message_please_input_mail", true, K::Default, R::Next, 100,
         &P::mailaddres1, &P::setMailaddres1},
        {"mailAddress2TextField", "word_mail12", "message_please_input_mail", true, K::Default, R::Next, 100,
         &P::mailaddres2, &P::setMailaddres2},
        {"mailAddress3TextField", "word_mail13", "message_please_input_mail", true, K::Default, R::Next, 100,
         &P::mailaddres3, &P::setMailaddres3},
        {"zipTextField", "word_postal_code2", "message_please_input_postal_code", false, K::NumberPad, R::Next, 9,
         &P::mailnumber, &P::setMailnumber},
        {"addressTextField", "word_address_is2", "message_please_input_address", true, K::Default, R::Done, 1000,
         &P::address, &P::setAddress},
        {"companyTextField", "word_company_is2", "message_please_company_name", true, K::Default, R::Done, 64,
         &P::company, &P::setCompany},
        {"organizeTextField", "word_department_is2", "message_please_input_belongs", true, K::Default, R::Done, 64,
         &P::organize, &P::setOrganize},
        {"titleTextField", "word_position_is2", "message_please_input_position", true, K::Default, R::Done, 64,
         &P::title, &P::setTitle},
        {"urlTextField", "word_company_url_is2", "message_please_input_company_home_page", true, K::Default, R::Done,
         1000, &P::url, &P::setUrl},
        {"memoTextField", "word_memo_is2", "message_please_input_memo", true, K::Default, R::Done, 1000, &P::memo,
         &P::setMemo},
    };
    return fields;
}

int editRowCount(bool permissionShown, bool groupShown) {
    // With both rows hidden 20 remain, table rows 0 to 19.
    return 22 - (permissionShown ? 0 : 1) - (groupShown ? 0 : 1);
}

// Without groups, table row 18 shows logical row 19 and row 20 shows 21. A hidden permission row
// needs no shift because it is the last one.
int logicalEditRow(int row, bool hasGroup) { return row >= kGroupRow && !hasGroup ? row + 1 : row; }

std::optional<int> fieldOfRow(int logicalRow) {
    // Rows 2 to 17 pass and give fields 0 to 15; row 18, the group, gives none.
    if (logicalRow < kFirstFieldRow || logicalRow >= kFirstFieldRow + kFieldCount) return std::nullopt;
    return logicalRow - kFirstFieldRow;
}

double editRowHeight(int logicalRow, double growingHeight) {
    if (logicalRow == kCardRow) return kCardRowHeight;
    const auto field = fieldOfRow(logicalRow);
    // The field is tested before it is used as an index, as rows outside the field range have
    // none. growingHeight counts only here: a mail field 40 high gives a row of 53, while a
    // one-line field ignores it.
    if (field && editFields()[static_cast<std::size_t>(*field)].growing) return growingHeight + kFieldGap;
    return kRowHeight;
}

// Expects the logical row, not the table row. Rows 18 to 21 each get an identifier of their own;
// the card row and the field rows share the plain one, so a reused cell may come from any of
// those.
std::string editRowIdentifier(int logicalRow) {
    if (logicalRow == kOwnerRow) return "PhoneBookEditCell0";
    if (logicalRow >= kGroupRow && logicalRow <= kPermissionRow) return "PhoneBookEditCell" + std::to_string(logicalRow);
    return "PhoneBookEditCell";
}

double firstGrowingHeight(double textHeight, bool empty, bool endsWithLineBreak) {
    double height = textHeight + 50;
    // Empty wins over the line-break test. For a measured height of 20, an empty text gives about
    // 41.8, one without a final line break about 33.8, and one with it about 55.8.
    if (empty) {
        height -= 14;
    } else if (!endsWithLineBreak) {
        height -= 22;
    }
    return height - kFirstHeightTrim - 13;
}

// Starts from the measured text height, not the field's previous height, so repeated changes don't
// add up: 20 gives 37 each time.
double changedGrowingHeight(double textHeight) { return textHeight + 30 - 13; }

double scrollOvershoot(double top, double height, double contentOffsetY, double visibleHeight) {
    // A control at 600, 50 high, with the form scrolled to 300 and 288 visible, overshoots by 62.
    // Less than one point is cut to 0, and a negative result means it is already in view.
    const double overshoot = std::trunc(top + height - contentOffsetY - visibleHeight);
    return overshoot >= 1 ? overshoot : 0;
}

std::optional<int> nextFieldOnReturn(int field) {
    // Mail 3 leads to the postal code through the same step of one.
    if (field >= kFirstName && field < kPostalCode) return field + 1;
    if (field == kPostalCode) return kAddress;
    return std::nullopt;
}

bool returnMovesOn(int field) { return field >= kMail1 && field <= kMail3; }

AccessMode accessMode(std::int64_t canedit, std::int64_t editpermission) {
    // canedit is tested first, so editpermission matters only when canedit is 0.
    if (canedit != 0) return AccessMode::FullEdit;
    return editpermission != 0 ? AccessMode::ContentsEdit : AccessMode::ViewOnly;
}

const char* editTitleKey(AccessMode mode) { return mode == AccessMode::ViewOnly ? "view_contact" : "word_phone_edit"; }

LimitedEdit limitEdit(const std::string& text, ns::Range range, const std::string& replacement, std::size_t limit) {
    // The one input limit of the application's forms.
    const auto edit = TextLimit::limitEdit(text, range, replacement, limit);
    return {edit.accept, edit.replacedText};
}

std::string trimPostalCode(const std::string& text) { return ns::trimming(text, ns::CharacterSet::whitespaces()); }

SaveOutcome saveOutcome(std::int64_t result) {
    switch (result) {
        case 1: return SaveOutcome::Saved;
        case 3: return SaveOutcome::NetworkAlert;
        case 4: return SaveOutcome::Cancelled;
        case 26: return SaveOutcome::BadRequest;
        case 27: return SaveOutcome::CssError;
        // Any code not listed, 0 and negative ones included, counts as a failure.
        default: return SaveOutcome::Failed;
    }
}

std::string contactWriteTarget(const std::string& key) { return "/PHONEBOOK/" + recordKeySegment(key); }

}  // namespace phonebook
