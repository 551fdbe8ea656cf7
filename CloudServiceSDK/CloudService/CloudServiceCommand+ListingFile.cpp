// The listing files of the offline listing cache: a folder's listing command with its records in
// the compact encoding (CloudServiceCommand.h describes the layout).

#include <algorithm>
#include <utility>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CompactRecord.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/PathUtilities.h"

namespace {

constexpr mode_t kListingFileMode = 0600;

}  // namespace

std::optional<std::string> CloudServiceCommand::listingFileBytes() {
    const auto output = outputParameter();
    const auto records = output ? output->fileInfo() : nullptr;
    if (!records) return std::nullopt;
    for (const auto& record : *records) {
        if (record) record->setIsOffLineMode(true);
    }
    // The command itself goes as a keyed archive, with an empty listing in place of its own.
    auto shell = copyWithZone();
    auto shellOutput = output->copyWithZone();
    shellOutput->setFileInfo(std::make_shared<CommandParameter::FileInfoList>());
    shell->setOutputParameter(shellOutput);
    const auto archive = ns::KeyedArchiver::archivedData(*shell, ns::kArchiveRootKey);
    if (!archive) return std::nullopt;

    std::string bytes(kListingFileMagic);
    compactrecord::Writer writer(bytes);
    writer.text(std::string_view(reinterpret_cast<const char*>(archive->data()), archive->size()));
    std::size_t count = 0;
    for (const auto& record : *records) count += record ? 1 : 0;
    writer.unsignedNumber(count);
    std::string record;
    bool reserved = false;
    for (const auto& entry : *records) {
        if (!entry) continue;
        record.clear();
        entry->appendCompactRecord(record);
        if (!reserved) {
            // Room for as many records of about the first one's size and a quarter more, so that a
            // large listing is not copied over and over as the text grows.
            reserved = true;
            bytes.reserve(bytes.size() + count * (record.size() + 4) * 5 / 4);
        }
        writer.text(record);
    }
    return bytes;
}

CloudServiceCommand::Text CloudServiceCommand::writeListingFileFromOffLine(const Text& serverPath, std::string_view bytes) {
    const auto path = PathLocalStore::getOffLineLocalPath(serverPath, std::string(kCommandFileExtension));
    if (!path) return std::nullopt;
    // A cache file like the command records (write2FileFromOffLine): in its folder opened inside
    // the home (made when missing, refused when a part has become a file or a link), replaced
    // atomically, not flushed.
    if (!ns::writeCacheFile(*path, bytes, kListingFileMode)) return std::nullopt;
    return path;
}

std::shared_ptr<CloudServiceCommand> CloudServiceCommand::readListingFile(std::string_view bytes) {
    if (bytes.substr(0, kListingFileMagic.size()) != kListingFileMagic) return nullptr;
    compactrecord::Reader reader(bytes.substr(kListingFileMagic.size()));
    const std::string_view archive = reader.text();
    if (!reader.ok()) return nullptr;
    const ns::Data archiveData(archive.begin(), archive.end());
    auto command = ns::KeyedUnarchiver::unarchiveObjectOfClass<CloudServiceCommand>(archiveData, ns::kArchiveRootKey);
    const auto output = command ? command->outputParameter() : nullptr;
    if (!output) return nullptr;

    const std::uint64_t count = reader.unsignedNumber();
    if (!reader.ok()) return nullptr;
    auto records = std::make_shared<CommandParameter::FileInfoList>();
    // Every record takes at least one byte: a damaged count cannot reserve more than the file holds.
    records->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size())));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string_view encoded = reader.text();
        if (!reader.ok()) return nullptr;
        auto record = std::make_shared<fileInformation>();
        if (!record->readCompactRecord(encoded)) return nullptr;
        records->push_back(std::move(record));
    }
    if (!reader.atEnd()) return nullptr;
    output->setFileInfo(std::move(records));
    return command;
}
