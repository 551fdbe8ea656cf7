#pragma once
// The facade's internal helpers for the storage commands it builds, shared by the downloads
// (StorageServiceLogic+Downloads.cpp) and the uploads (StorageServiceLogic+Uploads.cpp).

#include <memory>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"

namespace storagecommands {

// The command's input option dictionary, made (with the input parameter) when missing.
inline std::shared_ptr<CommandParameter::OptionDictionary> inputOptions(
    const std::shared_ptr<CloudServiceCommand>& command) {
    auto input = command->inputParameter();
    if (!input) {
        input = std::make_shared<CommandParameter>();
        command->setInputParameter(input);
    }
    auto options = input->cmdOption();
    if (!options) {
        options = std::make_shared<CommandParameter::OptionDictionary>();
        input->setCmdOption(options);
    }
    return options;
}

}  // namespace storagecommands
