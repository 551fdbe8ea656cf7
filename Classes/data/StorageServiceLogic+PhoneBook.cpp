// The facade's phone book: contacts and groups uploaded and listed, and the call history read from
// the log.
#include <memory>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/RecordListRead.h"
#include "Classes/data/RecordPaths.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"

namespace {

// Both uploads end here. The result is 0 when there is no cloud client, otherwise the code of
// sendRecordDocument; the record is turned into XML only once a client is at hand.
std::int64_t sendRecord(const VarnholtEntity& record, const std::string& path, const char* applicationType,
                        bool newFlag) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return 0;
    return VarnholtEntity::sendRecordDocument(*client, record.entity2XmlElement(), path, applicationType,
                                              newFlag);
}

}  // namespace

// A new contact is sent to the bare "/PHONEBOOK/" path, and a changed one to that path plus its
// own key. Code 26 means the item was refused here, before the client was even asked for.
std::int64_t StorageServiceLogic::uploadPhoneBook(const std::shared_ptr<PhoneBookItem>& item, bool newFlag) {
    if (!item) return 26;
    // The key is tested only for a change, because the path of a new record carries none. An unset
    // key is tested as an empty string.
    if (!newFlag && !isRecordKey(item->keyid().value_or(""))) return 26;
    const std::string path =
        newFlag ? std::string("/PHONEBOOK/") : "/PHONEBOOK/" + recordKeySegment(item->keyid().value_or(""));
    return sendRecord(*item, path, "phonebook", newFlag);
}

// Follows the same rules as uploadPhoneBook, with its own path and application type; a change to
// the key check belongs in both.
std::int64_t StorageServiceLogic::uploadPhoneBookGroup(const std::shared_ptr<PhoneGroupItem>& item,
                                                       bool newFlag) {
    if (!item) return 26;
    if (!newFlag && !isRecordKey(item->keyid().value_or(""))) return 26;
    const std::string path = newFlag ? std::string("/PHONEBOOKGROUP/")
                                     : "/PHONEBOOKGROUP/" + recordKeySegment(item->keyid().value_or(""));
    return sendRecord(*item, path, "phonebookgroup", newFlag);
}

// Fills phoneBookList with one contact or the whole book, replacing what it held, and gives each
// contact the index derived from its reading.
std::int64_t StorageServiceLogic::getPhoneBookInfo(
    const std::string& key, std::vector<std::shared_ptr<PhoneBookItem>>& phoneBookList) {
    // No key: the whole list; a key that cannot name a record: refused without a request.
    if (!key.empty() && !isRecordKey(key)) return 26;
    const std::string path = key.empty() ? std::string("/PHONEBOOK") : "/PHONEBOOK/" + recordKeySegment(key);
    // The language is asked once before the read, so all contacts of one list are indexed by the
    // same rule.
    const bool english = isNonJapaneseLanguage();
    std::vector<std::shared_ptr<PhoneBookItem>> contacts;
    const std::int64_t result =
        recordlist::read(path, "phonebook", "PhoneBookItem", true, {3, 4, 9, 16}, [&](ns::XmlNode element) {
            auto contact = std::make_shared<PhoneBookItem>();
            contact->xmlElement2Entity(element);
            // The reading exists only after xmlElement2Entity has filled the contact. A contact
            // without one is indexed from an empty string.
            const std::string reading = contact->name_kana().value_or("");
            contact->setKanaIndex(english ? CalendarDataManager::getKanaIndexFromStringForEnglish(reading)
                                          : CalendarDataManager::getKanaIndexFromString(reading));
            contacts.push_back(std::move(contact));
        });
    // The new list replaces the old one whole, and only on 1; with another code the caller keeps
    // its earlier contacts.
    if (result == 1) phoneBookList = std::move(contacts);
    return result;
}

// Unlike getPhoneBookInfo, this takes a ready path suffix rather than a key and joins it
// unchanged, so the caller supplies any leading slash. An empty suffix asks for "/PHONEBOOKGROUP".
// Without a client the result is 0 and the list is untouched.
std::int64_t StorageServiceLogic::getPhoneBookGroupInfo(
    const std::string& suffix, std::vector<std::shared_ptr<PhoneGroupItem>>& phoneBookGroupList) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return 0;
    std::vector<std::shared_ptr<PhoneGroupItem>> groups;
    VarnholtEntity::ListRequest request{"/PHONEBOOKGROUP" + suffix, "phonebookgroup", "PhoneGroupItem", true,
                                        nullptr};
    const std::int64_t result =
        VarnholtEntity::readRecordList(*client, request, [&groups](ns::XmlNode element) {
            auto group = std::make_shared<PhoneGroupItem>();
            group->xmlElement2Entity(element);
            groups.push_back(std::move(group));
        });
    if (result == 1) phoneBookGroupList = std::move(groups);
    return result;
}

// Reads calls in both directions despite its name: callOfElement marks each row as incoming or
// outgoing. The suffix follows "/LOG/CALL" unchanged.
std::int64_t StorageServiceLogic::getCallOutInfo(const std::string& suffix,
                                                 std::vector<std::shared_ptr<PhoneOutItem>>& callOutList) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return 0;
    std::vector<std::shared_ptr<PhoneOutItem>> calls;
    VarnholtEntity::ListRequest request{"/LOG/CALL" + suffix, "call", "Log", true, nullptr};
    const std::int64_t result =
        VarnholtEntity::readRecordList(*client, request,
                                       [&calls](ns::XmlNode element) { calls.push_back(storageanswers::callOfElement(element)); });
    // Calls are appended, whereas the contact and group reads replace their lists; a caller that
    // refreshes must empty callOutList first.
    if (result == 1) callOutList.insert(callOutList.end(), calls.begin(), calls.end());
    return result;
}

std::shared_ptr<PhoneOutItem> storageanswers::callOfElement(ns::XmlNode element) {
    auto call = std::make_shared<PhoneOutItem>();
    ns::XmlNode type = element.firstChildElement("Type");
    // Only the exact text "callin" makes an incoming call. Any other text, or no "Type" at all,
    // counts as outgoing, so this never returns null the way logRowOfElement does for a kind it
    // does not know.
    call->setLogType(type && type.text() == "callin" ? CalendarLogInfo::kLogTypeCallIn
                                                     : CalendarLogInfo::kLogTypeCallOut);
    // The timestamp is not cleared after the fill, in contrast to logRowOfElement.
    call->xmlElement2Entity(element);
    return call;
}
