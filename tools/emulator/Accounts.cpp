#include "tools/emulator/Accounts.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace emu {

namespace {

std::string requiredText(const nlohmann::json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
        throw std::runtime_error(where + ": \"" + key + "\" must be a non-empty string");
    }
    return it->get<std::string>();
}

std::string optionalText(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool optionalFlag(const nlohmann::json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) return false;
    if (!it->is_boolean()) throw std::runtime_error(where + ": \"" + key + "\" must be true or false");
    return it->get<bool>();
}

std::vector<std::string> optionalTexts(const nlohmann::json& object, const char* key,
                                       const std::string& where) {
    std::vector<std::string> texts;
    auto it = object.find(key);
    if (it == object.end()) return texts;
    if (!it->is_array()) throw std::runtime_error(where + ": \"" + key + "\" must be an array of strings");
    for (const auto& item : *it) {
        if (!item.is_string())
            throw std::runtime_error(where + ": \"" + key + "\" must be an array of strings");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

}  // namespace

std::vector<Account> loadAccounts(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read accounts file " + file);
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("accounts file " + file + " is not JSON: " + e.what());
    }
    if (!root.is_object() || !root.contains("companies") || !root["companies"].is_array()) {
        throw std::runtime_error("accounts file " + file + ": expected an object with a \"companies\" array");
    }
    std::vector<Account> accounts;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& company : root["companies"]) {
        if (!company.is_object()) throw std::runtime_error(file + ": a company must be an object");
        std::string code = requiredText(company, "code", file + ": company");
        auto users = company.find("users");
        if (users == company.end()) continue;
        if (!users->is_array()) throw std::runtime_error(file + ": users of " + code + " must be an array");
        for (const auto& user : *users) {
            if (!user.is_object())
                throw std::runtime_error(file + ": a user of " + code + " must be an object");
            Account account;
            account.companyCode = code;
            account.userId = requiredText(user, "id", file + ": user of " + code);
            account.password = requiredText(user, "password", file + ": user " + code + "/" + account.userId);
            account.userName = optionalText(user, "name");
            const std::string where = file + ": user " + code + "/" + account.userId;
            account.disabled = optionalFlag(user, "disabled", where);
            account.suspended = optionalFlag(user, "suspended", where);
            account.mustChangePassword = optionalFlag(user, "mustChangePassword", where);
            account.allowedDevices = optionalTexts(user, "devices", where);
            if (auto policy = user.find("policy"); policy != user.end()) {
                if (!policy->is_object()) throw std::runtime_error(where + ": \"policy\" must be an object");
                for (const auto& [name, value] : policy->items()) {
                    if (!value.is_string() || name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
                        value.get<std::string>().find_first_of("\r\n") != std::string::npos)
                        throw std::runtime_error(where + ": policy header " + name + " must be a one-line text");
                    account.policyHeaders.emplace_back(name, value.get<std::string>());
                }
            }
            if (!seen.emplace(account.companyCode, account.userId).second) {
                throw std::runtime_error(file + ": user " + code + "/" + account.userId + " is listed twice");
            }
            accounts.push_back(std::move(account));
        }
    }
    return accounts;
}

}  // namespace emu
