// The data layer's records read from outside bytes: a record file on disk (the settings record
// and the groupware records) and the record elements of a server's list answer. Whatever the
// bytes, a record reads without a crash and writes well-formed XML (EntityChecks.h); the settings
// record reads back the same from its form, and saved it loads again as it was. A list answer read
// as a stream hands on the records the reading over its whole tree hands on, in the same order and
// with the same answer.
//
// Input: one byte picks the record class, one byte the source (even: a record file, odd: a list
// answer whose elements are named after the class's element name), the rest is the document.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/NetPrintInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/RecordElementsInTree.h"
#include "fuzz/EntityChecks.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/security/ProtectedStore.h"

namespace {

constexpr const char* kNamespace = "urn:example:cloud-storage:protocol";

struct RecordClass {
    const char* elementName;  // in list answers
    fuzz::EntityFactory make;
    bool sameForm = false;  // reads the form it writes (see EntityChecks.h)
};

std::shared_ptr<VarnholtEntity> named(std::shared_ptr<VarnholtEntity> record, const char* name) {
    if (!record->entityName()) record->setEntityName(std::string(name));
    return record;
}

const std::array<RecordClass, 11>& recordClasses() {
    static const std::array<RecordClass, 11> classes = {{
        {"ConfigInfo",
         [] {
             ConfigInfo::Setup setup;
             setup.protectedStore = std::make_shared<ns::ProtectedStore>(fuzz::sandboxHome() + "/keys");
             setup.protectedItemName = "fuzz.ConfigInfo";
             return std::make_shared<ConfigInfo>(setup);
         },
         true},
        {"Log", [] { return named(std::make_shared<CalendarLogInfo>(), "Log"); }},
        {"Event", [] { return named(std::make_shared<CalendarEventInfo>(), "CalendarEventInfo"); }},
        {"PhoneBookItem", [] { return named(std::make_shared<PhoneBookItem>(), "PhoneBookItem"); }},
        {"PhoneGroupItem", [] { return named(std::make_shared<PhoneGroupItem>(), "PhoneGroupItem"); }},
        {"Log", [] { return named(std::make_shared<PhoneOutItem>(), "event1"); }},
        {"FileInfo", [] { return named(std::make_shared<NetPrintInfo>(), "FileInfo"); }},
        {"UserInfo", [] { return named(std::make_shared<CompanionInfo>(), "CompanionInfo"); }},
        {"Folder", [] { return named(std::make_shared<CalendarLogDirectoryInfo>(), "CalendarLogDirectoryInfo"); }},
        {"Binder", [] { return named(std::make_shared<BinderLogDirectoryInfo>(), "BinderLogDirectoryInfo"); }},
        {"Memo", [] { return named(std::make_shared<CalendarLogMemoInfo>(), "CalendarLogMemoInfo"); }},
    }};
    return classes;
}

void readRecordFile(const RecordClass& recordClass, const std::string& bytes) {
    auto record = recordClass.make();
    const std::string path = record->savePath();
    FUZZ_CHECK(!path.empty(), "a named record has no file");
    ns::FileManager::createDirectory(ns::deletingLastPathComponent(path), true);
    FUZZ_CHECK(ns::FileManager::writeFile(path, std::string_view(bytes), false), "a file of the case could not be written");
    FUZZ_CHECK(record->loadPath() == path, "the record file is not where it was saved");
    record->load();
    fuzz::checkEntity(*record, recordClass.make, recordClass.sameForm);
    if (!recordClass.sameForm) {
        ns::FileManager::removeItem(path);
        return;
    }

    // Saved and loaded again, the record is the same.
    const auto before = record->xmlText();
    FUZZ_CHECK(record->save(), "a record read from its file cannot be saved");
    auto loaded = recordClass.make();
    FUZZ_CHECK(loaded->load(), "a saved record does not load");
    FUZZ_CHECK(loaded->xmlText() == before, "a record changed through its file: " + fuzz::shown(before.value_or("")));
    ns::FileManager::removeItem(path);
}

void readListAnswer(const RecordClass& recordClass, const std::string& bytes) {
    const ns::Data answer(bytes.begin(), bytes.end());
    std::size_t count = 0;
    const std::int64_t result =
        VarnholtEntity::readRecordElements(answer, recordClass.elementName, kNamespace, [&](ns::XmlNode element) {
            FUZZ_CHECK(element.isElement() && element.localName() == recordClass.elementName &&
                           element.namespaceUri() == std::optional<std::string>(kNamespace),
                       "an element of another name or namespace was handed over");
            auto record = recordClass.make();
            record->xmlElement2Entity(element);
            fuzz::checkEntity(*record, recordClass.make, recordClass.sameForm);
            ++count;
        });
    FUZZ_CHECK(result == 1 || result == 2, "a list answer gave a code other than success or failure");
    FUZZ_CHECK(result == 1 || count == 0, "a failed answer handed over records");

    // The stream and the whole tree hand on the same records.
    auto handedOn = [&](bool streamed, std::vector<std::string>& seen) {
        const auto each = [&seen](ns::XmlNode element) {
            seen.push_back(element.localName() + " " + element.namespaceUri().value_or("-") + " " + element.toString());
        };
        return streamed ? VarnholtEntity::readRecordElements(answer, recordClass.elementName, kNamespace, each)
                        : recordlist::readRecordElementsInTree(answer, recordClass.elementName, kNamespace, each);
    };
    std::vector<std::string> streamed, inTree;
    const std::int64_t streamedResult = handedOn(true, streamed);
    FUZZ_CHECK(streamedResult == handedOn(false, inTree), "the stream and the whole tree answer differently");
    FUZZ_CHECK(streamed.size() == inTree.size(), "the stream handed on " + std::to_string(streamed.size()) +
                                                     " records, the whole tree " + std::to_string(inTree.size()));
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        FUZZ_CHECK(streamed[i] == inTree[i], "record " + std::to_string(i) + " read differently: " +
                                                 fuzz::shown(streamed[i]) + " against " + fuzz::shown(inTree[i]));
    }
}

}  // namespace

CC_FUZZ_TARGET(record_xml) {
    fuzz::setUpSandbox();
    fuzz::Input in(data, size);
    const auto& classes = recordClasses();
    const RecordClass& recordClass = classes[in.byte() % classes.size()];
    const bool answer = (in.byte() & 1) != 0;
    const std::string bytes = in.rest();
    if (answer) {
        readListAnswer(recordClass, bytes);
    } else {
        readRecordFile(recordClass, bytes);
    }
    return 0;
}
