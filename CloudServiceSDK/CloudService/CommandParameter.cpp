#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/LockedField.h"

#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"

namespace {

using Text = CommandParameter::Text;

// Registered when the library is loaded, so that command files decode without further set-up.
const bool commandParameterRegistered = [] {
    CommandParameter::registerArchiveClass();
    fileInformation::registerArchiveClass();
    return true;
}();

void commandParameterEncodeText(ns::KeyedArchiver& coder, const Text& text, const char* key) {
    if (text) coder.encodeString(*text, key);
}

Text commandParameterDecodeText(const ns::KeyedUnarchiver& coder, const char* key) {
    if (!coder.containsValueForKey(key)) return std::nullopt;
    const ns::Value value = coder.decodeValue(key);
    if (value.isNull()) return std::nullopt;
    return value.stringValue();
}

}  // namespace

CommandParameter::CommandParameter() {
    (void)commandParameterRegistered;
}

// The listing is not emptied here: a copy or the caller may still hold it.
CommandParameter::~CommandParameter() = default;

void CommandParameter::registerArchiveClass() {
    ns::KeyedUnarchiver::registerClass<CommandParameter>(kClassName);
}

#define CC_PARAMETER_FIELD(Type, getter, setter, member) \
    CC_LOCKED_FIELD(CommandParameter, Type, getter, setter, member)

CC_PARAMETER_FIELD(Text, authString, setAuthString, authString_)
CC_PARAMETER_FIELD(Text, pathName, setPathName, pathName_)
CC_PARAMETER_FIELD(Text, localFileName, setLocalFileName, localFileName_)
CC_PARAMETER_FIELD(Text, remoteFileName, setRemoteFileName, remoteFileName_)
CC_PARAMETER_FIELD(Text, displayName, setDisplayName, displayName_)
CC_PARAMETER_FIELD(std::shared_ptr<ns::Data>, memoryData, setMemoryData, memoryData_)
CC_PARAMETER_FIELD(std::shared_ptr<CommandParameter::FileInfoList>, fileInfo, setFileInfo, fileInfo_)
CC_PARAMETER_FIELD(std::shared_ptr<CommandParameter::OptionDictionary>, cmdOption, setCmdOption, cmdOption_)

#undef CC_PARAMETER_FIELD

Text CommandParameter::realLocalFileName() const {
    const Text stored = localFileName();
    if (!stored) return std::nullopt;
    return PathLocalStore::reRootedTempPath(*stored);
}

Text CommandParameter::usableLocalFileName() const {
    if (!isReadBack()) return realLocalFileName();
    const Text stored = localFileName();
    if (!stored) return std::nullopt;
    return PathLocalStore::reRootedWorkFile(*stored);
}

std::shared_ptr<CommandParameter> CommandParameter::copyWithZone() const {
    auto copy = std::make_shared<CommandParameter>();
    copy->readBack_.store(readBack_.load());
    std::lock_guard<std::mutex> lock(lock_);
    copy->authString_ = authString_;
    copy->pathName_ = pathName_;
    copy->localFileName_ = localFileName_;
    copy->remoteFileName_ = remoteFileName_;
    copy->memoryData_ = memoryData_;
    copy->fileInfo_ = fileInfo_;
    copy->displayName_ = displayName_;
    copy->cmdOption_ = cmdOption_;
    return copy;
}

std::string CommandParameter::description() const {
    auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
    std::lock_guard<std::mutex> lock(lock_);
    // The sign-in text and option values may hold passwords: only their presence and the
    // option keys are shown.
    std::string options = "(null)";
    if (cmdOption_) {
        options = "{";
        for (const auto& entry : *cmdOption_) options += (options.size() > 1 ? ", " : "") + entry.first;
        options += "}";
    }
    const std::vector<std::pair<std::string, std::string>> properties = {
        {"authString", authString_ ? std::string("<hidden>") : std::string("(null)")},
        {"pathName", text(pathName_)},
        {"localFileName", text(localFileName_)},
        {"remoteFileName", text(remoteFileName_)},
        {"memoryData", memoryData_ ? std::to_string(memoryData_->size()) + " bytes" : std::string("(null)")},
        {"fileInfo", fileInfo_ ? std::to_string(fileInfo_->size()) + " records" : std::string("(null)")},
        {"displayName", text(displayName_)},
        {"cmdOption", options},
    };
    return NeighbourServices::reflectDescription(kClassName, this, properties, 1);
}

void CommandParameter::encodeWithCoder(ns::KeyedArchiver& coder) const {
    std::lock_guard<std::mutex> lock(lock_);
    commandParameterEncodeText(coder, authString_, kKeyAuthString);
    commandParameterEncodeText(coder, pathName_, kKeyPathName);
    commandParameterEncodeText(coder, localFileName_, kKeyLocalFileName);
    commandParameterEncodeText(coder, remoteFileName_, kKeyRemoteFileName);
    if (memoryData_) coder.encodeData(*memoryData_, kKeyMemoryData);
    if (fileInfo_) coder.encodeArrayOfObjects(*fileInfo_, kKeyFileInfo);
    commandParameterEncodeText(coder, displayName_, kKeyDisplayName);
    if (cmdOption_) {
        ns::Value::Dictionary options;
        for (const auto& [key, value] : *cmdOption_) options.emplace(key, ns::Value(value));
        coder.encodeValue(ns::Value(std::move(options)), kKeyCmdOption);
    }
}

void CommandParameter::initWithCoder(const ns::KeyedUnarchiver& coder) {
    readBack_.store(true);
    Text authString = commandParameterDecodeText(coder, kKeyAuthString);
    Text pathName = commandParameterDecodeText(coder, kKeyPathName);
    Text localFileName = commandParameterDecodeText(coder, kKeyLocalFileName);
    Text remoteFileName = commandParameterDecodeText(coder, kKeyRemoteFileName);
    Text displayName = commandParameterDecodeText(coder, kKeyDisplayName);

    std::shared_ptr<ns::Data> memoryData;
    if (coder.containsValueForKey(kKeyMemoryData)) {
        const ns::Value value = coder.decodeValue(kKeyMemoryData);
        if (const ns::Data* data = value.asData()) memoryData = std::make_shared<ns::Data>(*data);
    }
    std::shared_ptr<FileInfoList> fileInfo;
    if (coder.containsValueForKey(kKeyFileInfo)) {
        fileInfo = std::make_shared<FileInfoList>();
        for (auto& record : coder.decodeArrayOfObjectsOfClass<fileInformation>(kKeyFileInfo)) {
            if (record) fileInfo->push_back(std::move(record));
        }
    }
    std::shared_ptr<OptionDictionary> cmdOption;
    if (coder.containsValueForKey(kKeyCmdOption)) {
        const ns::Value value = coder.decodeValue(kKeyCmdOption);
        if (const ns::Value::Dictionary* options = value.asDictionary()) {
            cmdOption = std::make_shared<OptionDictionary>();
            for (const auto& [key, entry] : *options) {
                if (!entry.isNull()) cmdOption->emplace(key, entry.stringValue());
            }
        }
    }

    std::lock_guard<std::mutex> lock(lock_);
    authString_ = std::move(authString);
    pathName_ = std::move(pathName);
    localFileName_ = std::move(localFileName);
    remoteFileName_ = std::move(remoteFileName);
    memoryData_ = std::move(memoryData);
    fileInfo_ = std::move(fileInfo);
    displayName_ = std::move(displayName);
    cmdOption_ = std::move(cmdOption);
}
