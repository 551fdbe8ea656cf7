#include "Classes/data/VarnholtEntity.h"

#include <atomic>
#include <utility>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RecordFiles.h"

std::optional<std::string> VarnholtEntity::entityName() const {
    std::lock_guard lock(nameLock_);
    return entityName_;
}

void VarnholtEntity::setEntityName(std::optional<std::string> name) {
    std::lock_guard lock(nameLock_);
    entityName_ = std::move(name);
}

ns::XmlDocument VarnholtEntity::entity2XmlElement() const {
    const auto name = entityName();
    if (!name || name->empty()) return ns::XmlDocument();
    ns::XmlDocument document = ns::XmlDocument::create(*name);
    if (!document) return document;
    appendEntityFields(document.root());
    return document;
}

void VarnholtEntity::xmlElement2Entity(ns::XmlNode) {}

void VarnholtEntity::appendEntityFields(ns::XmlNode) const {}

std::optional<std::string> VarnholtEntity::xmlText() const {
    ns::XmlDocument document = entity2XmlElement();
    if (!document) return std::nullopt;
    return document.serialize(true);
}

std::string VarnholtEntity::savePath() const {
    const auto name = entityName();
    if (!name || name->empty()) return {};
    return Path::pathOfConfigEntity(*name, true);
}

std::string VarnholtEntity::loadPath() const {
    const auto name = entityName();
    if (!name || name->empty()) return {};
    return Path::pathOfConfigEntity(*name, false);
}

bool VarnholtEntity::writeRecordFile(const std::string& bytes) const {
    const std::string path = savePath();
    if (path.empty()) return false;
    // Records hold the user's settings and data: readable by the user alone.
    // Written in its folder opened inside the home: a folder on its path that has become a file
    // or a link is set aside and made anew, never written through.
    return ns::writeRecord(path, std::string_view(bytes), mode_t(0600));
}

const char* VarnholtEntity::resetMessageKey() const {
    return "message_record_reset";
}

bool VarnholtEntity::isRecordOfItsKind(ns::XmlNode root) const {
    if (root.name() == entityName().value_or("")) return true;
    const ns::XmlDocument own = entity2XmlElement();
    if (!own || !own.root()) return false;
    for (const auto& field : own.root().childElements()) {
        if (root.firstChildElement(field.localName())) return true;
    }
    return false;
}

ns::XmlDocument VarnholtEntity::readRecordFile() const {
    const std::string path = loadPath();
    if (path.empty()) return ns::XmlDocument();
    // A record file that is no whole XML document of its own kind (its root an element named
    // after the record, or one holding an element the record writes; not a property list, say;
    // or no regular file, a link, larger than any record; or a folder on its path that is a
    // file or a link) is kept aside and said before anything can save over it; the record
    // starts afresh.
    auto read = ns::FileManager::readRecord(path, kMaxRecordFileBytes);
    if (read.state == ns::FileManager::RecordState::kRead) {
        auto document = ns::XmlDocument::parse(
            std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
        if (document && document->root() && isRecordOfItsKind(document->root())) return std::move(*document);
        read.state = ns::FileManager::RecordState::kDamaged;
    }
    if (read.state == ns::FileManager::RecordState::kDamaged)
        ns::DamagedFiles::setAsideAndTell(read.damagedPath, resetMessageKey());
    return ns::XmlDocument();
}

bool VarnholtEntity::save() {
    const auto text = xmlText();
    if (!text) return false;
    return writeRecordFile(*text);
}

namespace {
std::atomic<bool> settingFailureWasSaid{false};
}  // namespace

bool keepSetting(VarnholtEntity& record) {
    if (record.save()) {
        settingFailureWasSaid.store(false);
        return true;
    }
    if (!settingFailureWasSaid.exchange(true))
        NeighbourServices::alertWithTitleMessage(std::nullopt, ns::localizedString("message_setting_not_kept"));
    return false;
}

bool settingFailureSaid() {
    return settingFailureWasSaid.load();
}

void resetSettingFailureSaid() {
    settingFailureWasSaid.store(false);
}

bool VarnholtEntity::load() {
    ns::XmlDocument document = readRecordFile();
    if (!document) return false;
    xmlElement2Entity(document.root());
    return true;
}

std::vector<DescriptionBuilder::Field> VarnholtEntity::descriptionFields() const {
    return {DescriptionBuilder::string("entityName", entityName())};
}

std::string VarnholtEntity::description() const {
    return DescriptionBuilder::reflectDescription(className(), this, descriptionFields(), 1);
}
