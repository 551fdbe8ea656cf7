// The login endpoint's sign-in answer: the account read from it has UTF-8 texts, its
// authorization value is made of its four identifiers, and its description never shows a secret.
#include "CloudServiceSDK/CloudService/AccountInformation.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/XmlDocument.h"

namespace {

using Field = AccountInformation::Field;

// Fields whose text the description must not reveal: the four identifiers that make up the
// authorization value, and the IP-PBX password. A field missing here is copied unmasked, so the
// comparison of descriptions could not notice it being shown.
bool isSecret(Field field) {
    return field == Field::UserKey || field == Field::VarID || field == Field::KigyoID || field == Field::JovID ||
           field == Field::IpPbxPassword;
}

}  // namespace

CC_FUZZ_TARGET(sign_in_answer) {
    fuzz::setUpSandbox();
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto doc = ns::XmlDocument::parse(body, "UTF-8");
    if (!doc) return 0;

    AccountInformation account;
    account.xmlElement2Entity(doc->root());
    AccountInformation masked;
    // The index is cast straight to a field, so the enumerators have to run from 0 to kFieldCount
    // - 1 without gaps.
    for (std::size_t i = 0; i < AccountInformation::kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        const auto value = account.value(field);
        // UserId alone may stay unset. The identifiers dereferenced for validateCheck below rely
        // on this check.
        if (field != Field::UserId) FUZZ_CHECK(value.has_value(), "a field left unset by the answer");
        if (value) FUZZ_CHECK(fuzz::isValidUtf8(*value), "account text not UTF-8");
        // The same account with other secrets (empty ones stay empty).
        masked.setValue(field, isSecret(field) && value && !value->empty() ? std::optional<std::string>("#")
                                                                            : value);
    }
    // With a UserKey of "abc" the masked account holds "#", so a description printing the key
    // would differ between the two.
    FUZZ_CHECK(fuzz::withoutAddresses(account.description()) == fuzz::withoutAddresses(masked.description()),
               "the description shows a secret");

    // The order is fixed: JovID "j", VarID "v", KigyoID "k" and UserKey "u" must give "j:v:k:u".
    const std::string expected = account.JovID().value_or("(null)") + ":" + account.VarID().value_or("(null)") +
                                 ":" + account.KigyoID().value_or("(null)") + ":" +
                                 account.UserKey().value_or("(null)");
    FUZZ_CHECK(account.authorization() == expected, "authorization is not made of the four identifiers");
    // One empty identifier is enough to make validateCheck false.
    FUZZ_CHECK(account.validateCheck() == (!account.JovID()->empty() && !account.VarID()->empty() &&
                                           !account.KigyoID()->empty() && !account.UserKey()->empty()),
               "validateCheck disagrees with the identifiers");

    AccountInformation copy;
    copy.copyIdentifiersFrom(account);
    FUZZ_CHECK(copy.authorization() == account.authorization(), "identifiers changed in a copy");
    return 0;
}
