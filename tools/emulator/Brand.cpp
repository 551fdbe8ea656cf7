#include "tools/emulator/Brand.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#ifndef EMULATOR_BRAND_SAMPLE
#define EMULATOR_BRAND_SAMPLE ""
#endif

namespace emu {

namespace {

std::string requiredText(const nlohmann::json& root, const char* key, const std::string& file) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_string() || it->get<std::string>().empty()) {
        throw std::runtime_error("brand settings " + file + ": \"" + key + "\" must be a non-empty string");
    }
    return it->get<std::string>();
}

}  // namespace

Brand Brand::load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read brand settings " + file);
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception&) {
        // The parser's message may quote the file's text; the values are secret.
        throw std::runtime_error("brand settings " + file + " is not JSON");
    }
    if (!root.is_object()) throw std::runtime_error("brand settings " + file + " is not a JSON object");
    Brand brand;
    brand.protocolNamespace = requiredText(root, "protocolNamespace", file);
    brand.clientToken = requiredText(root, "clientToken", file);
    brand.passwordChangeIV = requiredText(root, "passwordChangeIV", file);
    if (brand.passwordChangeIV.size() != 16) {
        throw std::runtime_error("brand settings " + file + ": \"passwordChangeIV\" must be 16 bytes long");
    }
    return brand;
}

std::string Brand::defaultFile() {
    const char* fromEnvironment = std::getenv("CC_BRAND_SETTINGS");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
    return EMULATOR_BRAND_SAMPLE;
}

Brand Brand::loadDefault() {
    return load(defaultFile());
}

}  // namespace emu
