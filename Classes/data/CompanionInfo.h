#pragma once
// CompanionInfo: a user taking part in a schedule event, as a participant or as the substitute
// owner. A record of one XML element with the string children "user_id", "user_nm" and
// "user_key", in that order. The event code renames the element before writing (setEntityName:
// "UserInfo" for a participant, "SubstitutionInfo" for the substitute); reading accepts an
// element of any name.
//
// Threading: the three texts are read and written under the record's lock (a reader gets a
// copy); held by std::shared_ptr where shared.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/VarnholtEntity.h"

class CompanionInfo : public VarnholtEntity {
public:
    static constexpr const char* kEntityName = "CompanionInfo";
    static constexpr const char* kUserIdElement = "user_id";
    static constexpr const char* kUserNameElement = "user_nm";
    static constexpr const char* kUserKeyElement = "user_key";

    // The record name "CompanionInfo"; the three texts without value.
    CompanionInfo();
    ~CompanionInfo() override;

    std::optional<std::string> user_id() const;
    void setUser_id(std::optional<std::string> v);
    std::optional<std::string> user_nm() const;
    void setUser_nm(std::optional<std::string> v);
    std::optional<std::string> user_key() const;
    void setUser_key(std::optional<std::string> v);

    // Each text from the first child of its name, else its current value; a text that would still
    // be without value becomes "".
    void xmlElement2Entity(ns::XmlNode element) override;
    // True when all three texts are the empty text; a text without value is not empty text, so a
    // record that was never read answers false.
    bool isEmpty() const;

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "CompanionInfo"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

private:
    mutable std::mutex lock_;
    std::optional<std::string> user_id_;
    std::optional<std::string> user_nm_;
    std::optional<std::string> user_key_;
};
