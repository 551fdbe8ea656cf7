// The department user list as the server answers it: any bytes give a list, never a crash; every
// user listed is a "ResultInfo" record whose id some "ResultGroupInfo" membership names (cut at
// its first "|"), listed once per such membership in membership order; the texts are UTF-8 and a
// second reading gives the same list.
#include <string>

#include "Classes/calendar/DepartmentUserList.h"
#include "tests/support/SourcePaths.h"
#include "Classes/data/CompanionInfo.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(department_user_list) {
    static const std::string kNamespace =
        BrandSettings::loadFromFile(std::string(CC_RESOURCES_DIR) + "/" + BrandSettings::kSampleFileName)
            ->protocolNamespace();
    const std::string body(reinterpret_cast<const char*>(data), size);
    const CompanionList users = parseDepartmentUserList(body, kNamespace);
    for (const auto& user : users) {
        FUZZ_CHECK(user != nullptr, "an absent record in the list");
        for (const auto& text : {user->user_id(), user->user_nm(), user->user_key()}) {
            FUZZ_CHECK(text.has_value(), "a record text without value");
            FUZZ_CHECK(fuzz::isValidUtf8(*text), "text not UTF-8");
        }
        // Membership ids are cut at their first "|", so no user whose id holds one can match.
        FUZZ_CHECK(user->user_id()->find('|') == std::string::npos, "a listed user whose id holds a \"|\"");
    }
    if (size == 0) FUZZ_CHECK(users.empty(), "an empty body gave users");
    FUZZ_CHECK(parseDepartmentUserList(body, "").empty(), "users read without the protocol namespace");
    const CompanionList again = parseDepartmentUserList(body, kNamespace);
    FUZZ_CHECK(again.size() == users.size(), "a second reading differs in length");
    for (std::size_t i = 0; i < users.size() && i < again.size(); ++i) {
        FUZZ_CHECK(again[i]->user_id() == users[i]->user_id() && again[i]->user_nm() == users[i]->user_nm(),
                   "a second reading differs");
    }
    return 0;
}
