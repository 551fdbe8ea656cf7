/*
 * Puts a test in front of an open group list and lets it act on sections by number. openList fills
 * the shared list pointer from the phone book screen, and the helpers for headers, rows and cells
 * read through that pointer, so they may be called only after it. Groups are written straight into
 * the emulator's records, so one added after openList needs a refresh before the list can show it.
 */
#pragma once
// The group list and the group editor against the emulator (signed in as ann): the phone book
// screen entered, its group list opened, and helpers to read and tap the list's sections and rows.
#include <gtest/gtest.h>

#include "Classes/phonebook/PhoneGroupViewController.h"
#include "Classes/phonebook/SectionHeaderView.h"
#include "Classes/phonebook/VHPhoneBookListCell.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controls/Button.h"
#include "tests/phonebook/PhoneBookTestSupport.h"

namespace phonetest {

using Lines = std::vector<std::string>;

class GroupListFlows : public PhoneBookScreenTest {
protected:
    // The cancel flag outlives a single test, so it is cleared here to keep one test's Cancel from
    // reaching the next. The list is let go before the base class tears down the screen it came
    // from.
    void TearDown() override {
        server_->server().setRequestListener(nullptr);
        requestCancelFlag.store(false);
        list.reset();
        PhoneBookScreenTest::TearDown();
    }
    // Returns the new record's key, which tests put in a contact's groupIndex and expect in the
    // DELETE path. Further fields go in through more, already built as child elements.
    std::string addGroupOf(const std::string& name, int range, const std::string& more = "",
                           const std::string& author = "ann") {
        return records_->addGroup("ACME", emu::RecordSeed{author, child("groupName", name) +
                                                                      child("shareRange", std::to_string(range), "integer") +
                                                                      more});
    }
    // The phone book entered and its group menu's "word_group_select" chosen.
    void openList() {
        show();
        enter();
        screen->passValue(1);
        list = std::dynamic_pointer_cast<PhoneGroupViewController>(screen->phoneGroup());
        ASSERT_TRUE(list);
        settle();
    }
    std::shared_ptr<SectionHeaderView> header(long section) const {
        // Layout must run first, because header views are looked up among the visible ones. A
        // section out of view gives null.
        list->tableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<SectionHeaderView>(list->tableView()->visibleHeaderViewForSection(section));
    }
    void tapHeader(long section) {
        auto h = header(section);
        ASSERT_TRUE(h) << section;
        ui::TestInput::tap(h->expandButton());
        settle();
    }
    // The rows shown per section.
    std::vector<Lines> shown() const {
        std::vector<Lines> out;
        auto& table = *list->tableView();
        for (long s = 0; s < table.numberOfSections(); ++s) {
            Lines rows;
            // The table's row count is used, not the size of dataArray, so a collapsed section
            // reads as empty.
            for (long r = 0; r < table.numberOfRowsInSection(s); ++r)
                rows.push_back(list->dataArray()[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)]
                                   ->groupName()
                                   .value_or(""));
            out.push_back(rows);
        }
        return out;
    }
    std::shared_ptr<VHPhoneBookListCell> cell(long section, long row) const {
        list->tableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<VHPhoneBookListCell>(list->tableView()->cellForRowAtIndexPath({section, row}));
    }
    static std::string L(const char* key) { return ns::localizedString(key); }

    std::shared_ptr<PhoneGroupViewController> list;
};


}  // namespace phonetest
