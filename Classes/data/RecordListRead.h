#pragma once
// The list reads of the groupware records (log, schedule, phone book, net print): one download
// into memory on the storage client of the data manager, synchronously on the calling thread.
// Only a successful answer is parsed: the codes an operation passes on come back unchanged, any
// other failure gives 2 without looking at the answer's body.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "Classes/data/VarnholtEntity.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"

namespace recordlist {

// The request of a list read: every code but 1 is answered at once.
inline VarnholtEntity::ListRequest request(const std::string& path, const std::string& applicationType,
                                           const std::string& elementName, bool downloadOnce) {
    return {path, applicationType, elementName, downloadOnce, [](std::int64_t code) { return code != 1; }};
}

// What a list read answers for the code of the read: 1, a code it passes on, else 2. A server
// that could not be reached at all is said as such by every list.
inline std::int64_t answer(std::int64_t result, std::initializer_list<std::int64_t> passedOn) {
    if (result == 1 || result == CloudServiceResult::kCannotConnect) return result;
    for (std::int64_t code : passedOn) {
        if (code == result) return result;
    }
    return 2;
}

inline std::int64_t read(const std::string& path, const std::string& applicationType,
                         const std::string& elementName, bool downloadOnce,
                         std::initializer_list<std::int64_t> passedOn,
                         const std::function<void(ns::XmlNode)>& each) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return 0;
    return answer(VarnholtEntity::readRecordList(*client, request(path, applicationType, elementName, downloadOnce), each),
                  passedOn);
}

}  // namespace recordlist
