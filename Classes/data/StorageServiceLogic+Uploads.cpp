// Uploads of the facade: memory uploads (plain and through the new memo interface), pictures and
// device files. Each builds one upload command with the owner, author, dates and upload kind in
// its options, and either queues it for the batch thread (answering 1 at once) or sends it on the
// calling thread (answering its result code). The remote path is always the caller's.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicCommands.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RecordFiles.h"

namespace {

using UploadsOptions = CommandParameter::OptionDictionary;

// Upload kinds the facade treats specially.
constexpr std::int64_t kKindImage = 1;
constexpr std::int64_t kKindFavourite = 7;
constexpr std::int64_t kKindAnnotation = 8;
constexpr std::int64_t kUploadsKindSlideList = 11;
constexpr const char* kIsChatUploadPic = "isChatUploadPic";

struct Account {
    std::string fullName;
    std::string userName;
};

Account account() {
    Account out;
    if (auto record = commonAppDelegate::configDefine()) {
        out.fullName = record->fullName().value_or("");
        out.userName = record->userName().value_or("");
    }
    return out;
}

using storagecommands::inputOptions;

void setIfGiven(UploadsOptions& options, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) options[key] = *value;
}

// The edit right of the upload: "0" or "1" sets it; "" (an update of a file whose right the
// caller leaves alone, as the memo editor and the picture viewer save) is passed on as it is, so
// that the request names no right and the server keeps the file's; none gives the default.
void setEditPermission(UploadsOptions& options, const std::optional<std::string>& value) {
    if (value) options[CommandOptionKey::kEditPermission] = *value;
}

std::shared_ptr<CloudServiceCommand> makeUpload(const std::optional<std::string>& localFile,
                                                const std::string& remotePath, std::shared_ptr<ns::Data> bytes,
                                                const std::optional<std::string>& displayName, std::int64_t kind,
                                                bool newFlag) {
    auto command = CommandFactory::makePutCommand(localFile, remotePath, std::move(bytes));
    command->setApplicationType(std::string("file"));
    if (auto input = command->inputParameter()) input->setDisplayName(displayName);
    command->setUserInfo(kind);
    command->setPostOrPut(newFlag ? 1 : 0);
    return command;
}

// Owner and author of a new file, only the author of an existing one.
void setPeople(UploadsOptions& options, const Account& who, bool newFile) {
    if (newFile) {
        options[CommandOptionKey::kOwnerName] = who.fullName;
        options[CommandOptionKey::kOwner] = who.userName;
    }
    options[CommandOptionKey::kAuthorName] = who.fullName;
    options[CommandOptionKey::kAuthor] = who.userName;
}

// What the storage client needs to send the upload again as a new file.
void setRetryAsNew(UploadsOptions& options, const std::string& retryPath,
                   const std::optional<std::string>& creationDate, const Account& who) {
    options[CommandOptionKey::kForPostRemoteFileName] = retryPath;
    if (creationDate) options[CommandOptionKey::kForPostCreationDate] = *creationDate;
    options[CommandOptionKey::kForPostOwnerName] = who.fullName;
    options[CommandOptionKey::kForPostOwner] = who.userName;
}

void markChatPicture(const std::shared_ptr<CloudServiceCommand>& command, const StorageServiceLogic::OptionDictionary* options) {
    if (!options) return;
    auto it = options->find(kIsChatUploadPic);
    if (it == options->end() || it->second != "1") return;
    command->setInputOptionValue(std::string("2"), std::string(CommandOptionKey::kHeaderUpType));
    command->setInputOptionValue(std::string("2.1"), std::string(CommandOptionKey::kApiVersion));
}

using Outcome = StorageServiceLogic::UploadOutcome;
using UploadResult = StorageServiceLogic::UploadResult;

UploadResult uploadsAnswer(Outcome outcome, std::int64_t code) { return UploadResult{outcome, code}; }

// The answer of an upload sent at once.
UploadResult sentAnswer(std::int64_t code) {
    return uploadsAnswer(code == CloudServiceResult::kSuccess ? Outcome::sent : Outcome::answered, code);
}

// Appends the command to the upload queue and starts the batch thread; a queued upload answers
// queued. With a source file, the file is moved into the queue's folder in the same step. One
// that could not be queued (the device's storage full or not writable) answers why: the engine
// told the person.
UploadResult queue(const std::shared_ptr<CloudServiceCommand>& command, const std::string* source = nullptr) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return uploadsAnswer(Outcome::noService, CloudServiceResult::kFailure);
    command->setExecuteMode(CloudServiceCommand::kExecuteModeBatch);
    const bool queued = source ? client->addCommandMovingFile(command, *source) : client->addCommand(command);
    if (!queued) {
        return uploadsAnswer(StorageServiceLogic::deviceRefusalAt(client->commandDataFilePath()),
                             CloudServiceResult::kFailure);
    }
    StorageServiceLogic::startBatch(false);
    return uploadsAnswer(Outcome::queued, CloudServiceResult::kSuccess);
}

UploadResult refusedPath() { return uploadsAnswer(Outcome::badPath, CloudServiceResult::kFailure); }

std::string now() {
    return rfc1123String(ns::Date::now());
}

UploadResult memoryUpload(const ns::Data& data, const std::string& datePath, const std::optional<std::string>& urlPath,
                          std::int64_t uploadType, const std::optional<std::string>& displayName, bool newFlag,
                          const std::optional<std::string>& timestamp, const std::optional<std::string>& editpermission,
                          bool newMemoApi) {
    if (StorageServiceLogic::isUnsendablePath(datePath)) return refusedPath();
    auto command = makeUpload(std::nullopt, datePath, std::make_shared<ns::Data>(data), displayName, uploadType, newFlag);
    auto options = inputOptions(command);
    const Account who = account();
    setPeople(*options, who, newFlag);
    if (newFlag) (*options)[CommandOptionKey::kCreationDate] = now();
    setEditPermission(*options, editpermission);
    setRetryAsNew(*options, urlPath.value_or(""), now(), who);
    setIfGiven(*options, CommandOptionKey::kTimestamp, timestamp);
    const bool chat = datePath.starts_with("/CHATPLAIN/");
    if (newMemoApi) {
        command->setInputOptionValue(std::string(chat ? "2.1" : "2.0"), std::string(CommandOptionKey::kApiVersion));
    }
    if (uploadType == kKindFavourite) {
        auto config = commonAppDelegate::config();
        (*options)[CommandOptionKey::kUpType] = config && config->isForceUploadFvrt() ? "0" : "1";
    } else if (!newMemoApi && uploadType == kUploadsKindSlideList && !newFlag) {
        (*options)[CommandOptionKey::kUpType] = "0";
    }
    bool atOnce = false;
    if (newMemoApi) {
        atOnce = datePath.starts_with("/MEMOFILE/") || chat || uploadType == kKindFavourite ||
                 uploadType == kKindAnnotation;
    } else {
        atOnce = uploadType == kKindFavourite || uploadType == kKindAnnotation ||
                 uploadType == kUploadsKindSlideList;
    }
    if (atOnce) return sentAnswer(StorageServiceLogic::runCommand(command));
    // Only a queued upload of an existing file is "being uploaded" until the batch thread sends it;
    // one the queue refused is not.
    if (!newFlag) commonAppDelegate::object()->addUploadingFile(datePath);
    const UploadResult answer = queue(command);
    if (!newFlag && !answer.done()) commonAppDelegate::object()->removeUploadingFile(datePath);
    return answer;
}

}  // namespace

std::optional<ns::Data> StorageServiceLogic::waitingUploadData(const std::string& remotePath) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return std::nullopt;
    std::vector<std::pair<std::string, std::uint64_t>> commandFiles;  // and what each entry carries
    {
        std::lock_guard guard(client->batchLock());
        for (const auto& entry : *client->batchQueue()) commandFiles.emplace_back(entry->realFileName(), entry->filesize());
    }
    std::optional<ns::Data> newest;
    for (const auto& [file, carried] : commandFiles) {
        auto command = file.empty() ? nullptr : CloudServiceCommand::read2Cmd(file, carried);
        auto input = command ? command->inputParameter() : nullptr;
        if (!input || input->remoteFileName() != std::optional<std::string>(remotePath)) continue;
        if (auto bytes = input->memoryData()) newest = *bytes;
    }
    return newest;
}

bool StorageServiceLogic::isUnsendablePath(std::string_view path) {
    // The query of a key path ("?thumbnail=...") is not a part of it.
    path = path.substr(0, path.find('?'));
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return true;
    if (path.find("//") != std::string_view::npos) return true;
    // Not escaped: a space or a control character cannot go into a request's address.
    return std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

StorageServiceLogic::UploadOutcome StorageServiceLogic::deviceRefusalAt(const std::string& path) {
    // The file system of the file's folder (the file itself may not be there).
    struct statvfs info {};
    std::string folder = ns::deletingLastPathComponent(path);
    if (folder.empty() || ::statvfs(folder.c_str(), &info) != 0) return UploadOutcome::notWritable;
    if ((info.f_flag & ST_RDONLY) != 0) return UploadOutcome::notWritable;
    constexpr std::uint64_t kRoomASaveNeeds = 64 * 1024;
    const std::uint64_t room = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    if (room < kRoomASaveNeeds || (info.f_files > 0 && info.f_favail == 0)) return UploadOutcome::noRoom;
    return UploadOutcome::notWritable;
}

void StorageServiceLogic::alertUploadNotDone(const UploadResult& result) {
    switch (result.outcome) {
        case UploadOutcome::queued:
        case UploadOutcome::sent:
        case UploadOutcome::noRoom:
        case UploadOutcome::notWritable:
            return;
        case UploadOutcome::badPath:
            showAlert({"title_error", std::string("message_upload_path_refused")});
            return;
        case UploadOutcome::noFile:
        case UploadOutcome::answered:
        case UploadOutcome::noService:
            showAlert({"title_error", std::string("message_save_failed_please_try_again")});
            return;
    }
}

StorageServiceLogic::UploadResult StorageServiceLogic::uploadFile(const ns::Data& data, const std::string& datePath,
                                             const std::optional<std::string>& urlPath, std::int64_t uploadType,
                                             const std::optional<std::string>& displayName, bool newFlag,
                                             const std::optional<std::string>& timestamp,
                                             const std::optional<std::string>& editpermission) {
    return memoryUpload(data, datePath, urlPath, uploadType, displayName, newFlag, timestamp, editpermission, false);
}

StorageServiceLogic::UploadResult StorageServiceLogic::uploadFileNewMemoApi(const ns::Data& data, const std::string& datePath,
                                                       const std::optional<std::string>& urlPath,
                                                       std::int64_t uploadType,
                                                       const std::optional<std::string>& displayName, bool newFlag,
                                                       const std::optional<std::string>& timestamp,
                                                       const std::optional<std::string>& editpermission) {
    return memoryUpload(data, datePath, urlPath, uploadType, displayName, newFlag, timestamp, editpermission, true);
}

StorageServiceLogic::UploadResult StorageServiceLogic::uploadImage(const ns::Data& data, const std::string& imagePath,
                                              const std::optional<ns::Date>& createDate,
                                              const OptionDictionary* options) {
    if (isUnsendablePath(imagePath)) return refusedPath();
    auto command = makeUpload(std::nullopt, imagePath, std::make_shared<ns::Data>(data),
                              ns::lastPathComponent(imagePath), kKindImage, true);
    auto input = inputOptions(command);
    const Account who = account();
    setPeople(*input, who, true);
    std::optional<std::string> created;
    if (createDate) created = rfc1123String(*createDate);
    if (created) {
        (*input)[CommandOptionKey::kCreationDate] = *created;
        (*input)[CommandOptionKey::kModifyDate] = *created;
    }
    setRetryAsNew(*input, imagePath, created, who);
    markChatPicture(command, options);
    return queue(command);
}

namespace {

std::shared_ptr<CloudServiceCommand> fileUpload(const std::string& localFile, const std::string& datePath,
                                                std::int64_t uploadType, const std::optional<std::string>& displayName,
                                                bool newFlag, const std::optional<std::string>& timestamp,
                                                const std::optional<ns::Date>& createDate,
                                                const std::optional<std::string>& editpermission,
                                                const StorageServiceLogic::OptionDictionary* options) {
    auto command = makeUpload(localFile, datePath, nullptr, displayName, uploadType, newFlag);
    auto input = inputOptions(command);
    const Account who = account();
    setPeople(*input, who, newFlag);
    if (newFlag) (*input)[CommandOptionKey::kCreationDate] = now();
    setIfGiven(*input, CommandOptionKey::kTimestamp, timestamp);
    std::optional<std::string> created;
    if (createDate) created = rfc1123String(*createDate);
    if (created) {
        (*input)[CommandOptionKey::kCreationDate] = *created;
        (*input)[CommandOptionKey::kModifyDate] = *created;
    }
    setEditPermission(*input, editpermission);
    setRetryAsNew(*input, datePath, created ? *created : now(), who);
    markChatPicture(command, options);
    return command;
}

}  // namespace

StorageServiceLogic::UploadResult StorageServiceLogic::uploadFileByFile(const std::string& localFile, const std::string& datePath,
                                                   std::int64_t uploadType,
                                                   const std::optional<std::string>& displayName, bool newFlag,
                                                   const std::optional<std::string>& timestamp,
                                                   const std::optional<ns::Date>& createDate,
                                                   const std::optional<std::string>& editpermission,
                                                   const OptionDictionary* options) {
    if (isUnsendablePath(datePath)) return refusedPath();
    return queue(fileUpload(localFile, datePath, uploadType, displayName, newFlag, timestamp, createDate,
                            editpermission, options));
}

namespace {

constexpr std::int64_t kRecordingUploadType = 3;
constexpr const char* kRecordingExtension = "caf";

// Where a recording saved under the name goes: the recorder's upload folder.
std::string recordingRemotePath(const std::string& name) {
    auto settings = commonAppDelegate::settings();
    const std::string folder = settings ? settings->uploadFolderOfRecorder() : std::string(Path::kRecorderFolder);
    const std::string fileFolder = Path::filePathFromPath(folder).value_or(folder);
    const std::string remote = fileFolder + "/" + name;
    return Path::urlPathFromPath(remote).value_or(remote);
}

}  // namespace

namespace {

// The name a recording is marked saved under before its own name is chosen: "recording.caf",
// or "recording-<n>.caf" beside one of those not handed over yet.
constexpr const char* kRecordingMarkStem = "recording";

bool isRecordingMarkName(const std::string& name) {
    const std::string extension = std::string(".") + kRecordingExtension;
    if (!name.ends_with(extension)) return false;
    const std::string stem = name.substr(0, name.size() - extension.size());
    if (stem == kRecordingMarkStem) return true;
    const std::string numbered = std::string(kRecordingMarkStem) + "-";
    return stem.size() > numbered.size() && stem.starts_with(numbered) &&
           std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(numbered.size()), stem.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The name a recording kept at a start goes under: the one its Save chose, or, when the process
// ended before that, its time (the recording's last change, about the moment Save was pressed).
std::string keptRecordingName(const std::string& path, const std::string& savedAs) {
    if (!isRecordingMarkName(savedAs)) return savedAs;
    struct stat info {};
    const double seconds = ::stat(path.c_str(), &info) == 0
                               ? static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9
                               : ns::now();
    return Path::fileNameFromDate(ns::Date(seconds)) + "." + kRecordingExtension;
}

}  // namespace

namespace {

// The marked file of each recorder work file whose Save was refused (a full disk), for the next
// Save of that recording. Main thread only, as the recorder's Save.
std::map<std::string, std::string>& recordingsMarkedNotQueued() {
    static std::map<std::string, std::string> marked;
    return marked;
}

}  // namespace

StorageServiceLogic::UploadResult StorageServiceLogic::saveRecording(const std::string& recordingFile) {
    // A second Save of a recording refused before: it lies marked, where that Save left it.
    auto& refused = recordingsMarkedNotQueued();
    std::string marked;
    if (const auto it = refused.find(recordingFile); it != refused.end()) {
        struct stat info {};
        if (::lstat(recordingFile.c_str(), &info) != 0 && ::lstat(it->second.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode)) {
            marked = it->second;
        }
        refused.erase(it);
    }
    // The person's Save is on the disk before anything else of it, the choice of its name too:
    // the recording marked saved under a fixed name, in one rename.
    // The mark names the account the recording is saved for, so that it goes to that account
    // alone whatever becomes of this Save (its account kept before, should the disk be full now).
    if (marked.empty()) {
        auto client = commonAppDelegate::cloudSrv();
        const auto account = client ? client->accountOfNewItems() : std::nullopt;
        std::string tag;
        if (account) {
            (void)PersonalItems::rememberAccount(*account);  // kept at its sign-in already, as a rule
            tag = PersonalItems::accountTag(*account);
        }
        marked = PathLocalStore::markWorkFileSaved(recordingFile,
                                                   std::string(kRecordingMarkStem) + "." + kRecordingExtension, tag);
    }
    const std::string name = Path::fileNameFromTime() + "." + kRecordingExtension;
    const std::string source = marked.empty() ? recordingFile : marked;
    const UploadResult answer = uploadFileByMovingFile(source, recordingRemotePath(name), kRecordingUploadType, name,
                                                       true, std::nullopt, std::nullopt);
    // Not queued: the recording stays marked saved (the queue said so), for a second Save and
    // else for the next start.
    if (!answer.done() && !marked.empty() && ns::FileManager::fileExists(marked)) {
        refused[recordingFile] = marked;
    }
    return answer;
}

namespace {

// A name the client made for what a person took or recorded ("20261225084821_034.jpg": the
// moment, its milliseconds, the kind) said as the person knows it: its kind and the moment to the
// second ("Photo (2026-12-25 08:48:21)"). Any other name is the file's own and is said as it is.
std::string uploadNameAsKnown(const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const bool generated = stem.size() == 18 && stem[14] == '_' &&
                           std::all_of(stem.begin(), stem.end(), [](char c) { return c == '_' || (c >= '0' && c <= '9'); });
    if (!generated || dot == std::string::npos) return name;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char* kindKey = nullptr;
    if (extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "heic") kindKey = "button_photo";
    else if (extension == "mov" || extension == "mp4" || extension == "m4v") kindKey = "title_movie";
    else if (extension == "caf" || extension == "m4a" || extension == "wav") kindKey = "word_upload_kind_recording";
    if (!kindKey) return name;
    const std::string moment = stem.substr(0, 4) + "-" + stem.substr(4, 2) + "-" + stem.substr(6, 2) + " " +
                               stem.substr(8, 2) + ":" + stem.substr(10, 2) + ":" + stem.substr(12, 2);
    return ns::localizedString(kindKey) + " (" + moment + ")";
}

}  // namespace

std::optional<QueueAccount> StorageServiceLogic::signedInAccount() {
    auto client = commonAppDelegate::cloudSrv();
    return client ? client->sendingAccount() : std::nullopt;
}

std::vector<PersonalItem> StorageServiceLogic::itemsOfSignedInAccount() {
    const auto account = signedInAccount();
    if (!account) return {};
    return PersonalItems::of(commonAppDelegate::cloudSrv().get(), *account);
}

std::vector<std::string> StorageServiceLogic::uploadNamesAsKnown(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    shown.reserve(names.size());
    std::map<std::string, std::int64_t> times;
    for (const auto& name : names) {
        std::string known = uploadNameAsKnown(name);
        // A second one shown alike (two photos of one second, two files the person named alike)
        // reads "... (2)".
        if (!known.empty()) {
            const std::int64_t seen = ++times[known];
            if (seen > 1) known += " (" + std::to_string(seen) + ")";
        }
        shown.push_back(std::move(known));
    }
    return shown;
}

namespace {

// A list of names as the sign-out question says it: the first few, "…" for the rest.
std::string uploadsFirstNames(const std::vector<std::string>& names, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < std::min(names.size(), shown); ++i) {
        if (!text.empty()) text += ", ";
        text += names[i].empty() ? std::string("?") : names[i];
    }
    if (names.size() > shown) text += ", \u2026";
    return text;
}

}  // namespace

std::string StorageServiceLogic::signOutDeletesUploadsQuestion() {
    constexpr std::size_t kNamesShown = 3;
    auto client = commonAppDelegate::cloudSrv();
    // Held by the person's Stop: nothing is sent until Resume, however long one stays.
    const bool stopped = client && client->forceStopFlag();
    const auto mine = itemsOfSignedInAccount();
    const std::size_t everyone = PersonalItems::all(client.get()).size();
    // What the server never gets (the uploads, a recording saved and not queued yet, by the name
    // it goes under), and what lives on this device alone (the recording not saved, the
    // annotations saved here), each by the name the person knows it by.
    std::vector<std::string> unsent;
    std::vector<std::string> kept;
    for (const auto& item : mine) {
        switch (item.kind) {
            case PersonalItemKind::upload:
                unsent.push_back(item.name);
                break;
            case PersonalItemKind::savedRecording:
                unsent.push_back(keptRecordingName(item.path, PathLocalStore::savedName(item.path)));
                break;
            case PersonalItemKind::recorderWorkFile:
            case PersonalItemKind::annotations:
                kept.push_back(ns::localizedString(kPersonalItemKinds[static_cast<std::size_t>(item.kind)].nameKey));
                break;
            // What a screen held when a sign-out closed it, by the name the person knows it by.
            case PersonalItemKind::unsavedWork:
                kept.push_back(item.name.empty()
                                   ? ns::localizedString(kPersonalItemKinds[static_cast<std::size_t>(item.kind)].nameKey)
                                   : ns::localizedFormat("custom_kept_item_unsaved_work_named", item.name));
                break;
        }
    }
    unsent = uploadNamesAsKnown(unsent);
    std::string question;
    if (!unsent.empty()) {
        question = ns::localizedFormat(
            stopped ? "message_have_uploading_file_sign_out_stopped" : "message_have_uploading_file_sign_out",
            static_cast<std::int64_t>(unsent.size()), uploadsFirstNames(unsent, kNamesShown));
    }
    // Few (one of each kind an account): every one named.
    if (!kept.empty()) {
        if (!question.empty()) question += " ";
        question += ns::localizedFormat(unsent.empty() ? "message_sign_out_deletes_kept_items"
                                                       : "message_sign_out_also_deletes_kept_items",
                                        static_cast<std::int64_t>(kept.size()), uploadsFirstNames(kept, kept.size()));
    }
    // What waits for other accounts stays, whatever this account chooses.
    if (everyone > mine.size()) {
        question += " " + ns::localizedFormat("message_sign_out_other_accounts_items_stay",
                                              static_cast<std::int64_t>(everyone - mine.size()));
    }
    return question;
}

std::string StorageServiceLogic::recorderWorkFile() {
    auto client = commonAppDelegate::cloudSrv();
    return PersonalItems::recorderWorkFile(client ? client->accountOfNewItems() : std::nullopt);
}

void StorageServiceLogic::clearTemporaryStoreAtStart() {
    // Every account's recorder work file holding a recording is spared by the clean-up
    // (PersonalItems::workFilesSpared); the person hears that one waits in the recorder.
    CloudService::clearTemporaryStoreAtStart({recorderWorkFile()});
    const auto items = PersonalItems::all(nullptr);
    if (std::any_of(items.begin(), items.end(),
                    [](const PersonalItem& item) { return item.kind == PersonalItemKind::recorderWorkFile; })) {
        NeighbourServices::alertWithTitleMessage(ns::localizedString("button_recorder"),
                                                 ns::localizedString("message_recording_kept_unsaved"));
    }
}

namespace {

// What the start decided of the items of an earlier version, for the first sign-in after it.
struct EarlierVersionItemsChoice {
    std::mutex lock;
    bool pending = false;
    std::optional<QueueAccount> adoptFor;
};

EarlierVersionItemsChoice& earlierVersionItemsChoice() {
    static EarlierVersionItemsChoice choice;
    return choice;
}

// The mark that the person was told of the items of an earlier version kept aside: told once
// while they are there (the mark goes with them).
std::string earlierVersionToldMark() {
    return PathLocalStore::fullPathOfTempFile("told-earlier-version", std::string(PersonalItems::kCategoryAccounts));
}

void tellEarlierVersionItemsKept() {
    const std::string mark = earlierVersionToldMark();
    if (ns::FileManager::fileExists(mark)) return;
    // Said whether or not the mark can be written (then it may be said again at a later start).
    // The mark is written in its folder opened inside the home, never through a link.
    static_cast<void>(ns::writeRecord(mark, ns::Data{}, PathLocalStore::kFileMode));
    NeighbourServices::alertWithTitleMessage(ns::localizedString("alert"),
                                             ns::localizedString("message_items_of_earlier_version_kept"));
}

}  // namespace

void StorageServiceLogic::takeStockOfEarlierVersionItems() {
    auto& choice = earlierVersionItemsChoice();
    std::lock_guard guard(choice.lock);
    choice.pending = false;
    choice.adoptFor.reset();
    const auto earlier = PersonalItems::ofEarlierVersion();
    if (earlier.empty()) {
        PathLocalStore::deleteFile(earlierVersionToldMark());
        return;
    }
    // Unambiguous only when the settings name an account and everything else the device keeps
    // is that account's: then the older version's items were made under it.
    const QueueAccount settings = queueAccountOfSettings();
    bool unambiguous = !settings.company.empty() && !settings.user.empty();
    for (const auto& item : PersonalItems::all(commonAppDelegate::cloudSrv().get())) {
        if (!unambiguous) break;
        const bool earlierOne = std::any_of(earlier.begin(), earlier.end(),
                                            [&](const PersonalItem& old) { return old.path == item.path; });
        if (!earlierOne && !(item.account && item.account->sameAccount(settings))) unambiguous = false;
    }
    choice.pending = true;
    if (unambiguous) {
        choice.adoptFor = settings;
        return;
    }
    tellEarlierVersionItemsKept();
}

void StorageServiceLogic::adoptItemsOfEarlierVersionAtSignIn(const QueueAccount& account) {
    auto& choice = earlierVersionItemsChoice();
    std::lock_guard guard(choice.lock);
    if (!choice.pending) return;
    choice.pending = false;
    const bool chosen = choice.adoptFor && choice.adoptFor->sameAccount(account);
    choice.adoptFor.reset();
    if (PersonalItems::ofEarlierVersion().empty()) return;
    if (!chosen || !PersonalItems::adoptEarlierVersionItems(account)) tellEarlierVersionItemsKept();
}

void StorageServiceLogic::queueRecordingsKeptAtStart() {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return;
    const auto queued = client->queueSavesKeptAtStart(
        PathLocalStore::kCategoryCaf,
        [](const std::string& path, const std::string& savedAs) -> std::shared_ptr<CloudServiceCommand> {
            if (savedAs.empty()) return nullptr;
            const std::string name = keptRecordingName(path, savedAs);
            auto command = fileUpload(path, recordingRemotePath(name), kRecordingUploadType, name, true, std::nullopt,
                                      std::nullopt, std::nullopt, nullptr);
            command->setExecuteMode(CloudServiceCommand::kExecuteModeBatch);
            return command;
        });
    if (!queued.empty()) startBatch(false);
}

StorageServiceLogic::UploadResult StorageServiceLogic::uploadFileByMovingFile(const std::string& sourceFile, const std::string& datePath,
                                                         std::int64_t uploadType,
                                                         const std::optional<std::string>& displayName,
                                                         bool newFlag, const std::optional<std::string>& timestamp,
                                                         const std::optional<ns::Date>& createDate,
                                                         const std::optional<std::string>& editpermission,
                                                         const OptionDictionary* options) {
    bool directory = false;
    if (sourceFile.empty() || !ns::FileManager::fileExists(sourceFile, &directory) || directory) {
        return uploadsAnswer(Outcome::noFile, CloudServiceResult::kLocalFileMissing);
    }
    if (isUnsendablePath(datePath)) return refusedPath();
    auto command = fileUpload(sourceFile, datePath, uploadType, displayName, newFlag, timestamp, createDate,
                              editpermission, options);
    return queue(command, &sourceFile);
}
