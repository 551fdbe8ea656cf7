/*
 * Turns a department's answer into a list of users by joining two record sets from the same XML
 * body. The fetch checks its preconditions, runs one blocking command that fills a shared buffer,
 * and passes that buffer to the parser. Failures on either path come back as an empty list, so a
 * caller cannot tell them from a department without users.
 */
#include "Classes/calendar/DepartmentUserList.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "platform/xml/XmlDocument.h"

namespace {

CompanionList recordsOf(const ns::XmlDocument& document, const char* expression,
                        const std::map<std::string, std::string>& namespaces) {
    CompanionList out;
    auto result = document.xpath(expression, namespaces);
    if (!result) return out;
    for (const ns::XmlNode& node : result->nodes) {
        if (!node.isElement()) continue;
        auto record = std::make_shared<CompanionInfo>();
        // The three fields start as empty strings rather than unset, before the element's own
        // content is read into the record.
        record->setUser_id(std::string());
        record->setUser_nm(std::string());
        record->setUser_key(std::string());
        record->xmlElement2Entity(node);
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace

CompanionList parseDepartmentUserList(const std::string& body, const std::string& protocolNamespace) {
    if (body.empty() || protocolNamespace.empty()) return {};
    auto document = ns::XmlDocument::parse(body);
    if (!document || !*document) return {};
    // XPath matches namespaced elements only through a prefix. "foo" is a local alias bound to the
    // namespace passed in and need not appear in the body.
    const std::map<std::string, std::string> namespaces = {{"foo", protocolNamespace}};
    const CompanionList users = recordsOf(*document, "//foo:ResultInfo", namespaces);
    const CompanionList memberships = recordsOf(*document, "//foo:ResultGroupInfo", namespaces);
    CompanionList merged;
    for (const auto& membership : memberships) {
        std::string id = membership->user_id().value_or("");
        // "u1|7" becomes "u1", while an id without a bar is compared whole.
        if (const auto bar = id.find('|'); bar != std::string::npos) id.erase(bar);
        for (const auto& user : users) {
            // There is no break, so users sharing an id are all taken. A user with two memberships
            // appears twice, as the same shared object.
            if (user->user_id().value_or("") == id) merged.push_back(user);
        }
    }
    return merged;
}

CompanionList fetchDepartmentUserList(const std::string& kigyoId, const std::string& busyoKey) {
    auto manager = commonAppDelegate::calDataManger();
    auto client = commonAppDelegate::cloudSrv();
    if (!manager || !client || manager->loginStatus() != CalendarDataManager::kSignedInOnline) return {};
    if (kigyoId.empty() || busyoKey.empty()) return {};
    auto brand = BrandSettings::shared();
    if (!brand || brand->departmentListToken().empty()) return {};
    auto buffer = std::make_shared<ns::Data>();
    auto command = CommandFactory::makeGetUserListCommand(kigyoId, busyoKey, buffer);
    command->setApplicationType(std::string("folder"));
    // The buffer is read straight after this call, which therefore has to finish the request
    // before it returns.
    client->doCommand(1, command);
    if (command->commandRes() != 1) return {};
    return parseDepartmentUserList(std::string(buffer->begin(), buffer->end()), brand->protocolNamespace());
}
