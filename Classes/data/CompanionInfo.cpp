/*
 * Keeps three optional texts behind one lock and moves them to and from the children of an XML
 * element. Writing puts the base record's fields first and then the three texts; reading takes the
 * three texts first and the base part last.
 */
#include "Classes/data/CompanionInfo.h"

#include <utility>

#include "CloudServiceSDK/CloudService/LockedField.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"

CompanionInfo::CompanionInfo() {
    setEntityName(std::string(kEntityName));
}

CompanionInfo::~CompanionInfo() = default;

CC_LOCKED_FIELD(CompanionInfo, std::optional<std::string>, user_id, setUser_id, user_id_)
CC_LOCKED_FIELD(CompanionInfo, std::optional<std::string>, user_nm, setUser_nm, user_nm_)
CC_LOCKED_FIELD(CompanionInfo, std::optional<std::string>, user_key, setUser_key, user_key_)

void CompanionInfo::appendEntityFields(ns::XmlNode element) const {
    VarnholtEntity::appendEntityFields(element);
    VHCommon::addChildElementString(element, kUserIdElement, user_id());
    VHCommon::addChildElementString(element, kUserNameElement, user_nm());
    VHCommon::addChildElementString(element, kUserKeyElement, user_key());
}

void CompanionInfo::xmlElement2Entity(ns::XmlNode element) {
    // The current value is handed in as the fallback, so an element without this child keeps what
    // the record already had.
    setUser_id(VHCommon::parserElementString(element, kUserIdElement, user_id()));
    setUser_nm(VHCommon::parserElementString(element, kUserNameElement, user_nm()));
    setUser_key(VHCommon::parserElementString(element, kUserKeyElement, user_key()));
    VarnholtEntity::xmlElement2Entity(element);
}

bool CompanionInfo::isEmpty() const {
    // One lock spans the three comparisons, so they see one state; the fields are read directly
    // because the getters take this lock themselves.
    std::lock_guard lock(lock_);
    return user_id_ == "" && user_nm_ == "" && user_key_ == "";
}

std::vector<DescriptionBuilder::Field> CompanionInfo::descriptionFields() const {
    return {
        DescriptionBuilder::string("user_id", user_id()),
        DescriptionBuilder::string("user_nm", user_nm()),
        DescriptionBuilder::string("user_key", user_key()),
    };
}
