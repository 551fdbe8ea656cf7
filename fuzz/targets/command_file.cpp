// Command files (queued uploads, GET-cache entries, offline copies): a command read archives and
// reads back the same, its description never shows a password or option value, and the local
// files it names lie inside the temporary store.
#include <algorithm>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"
#include "platform/foundation/FileManager.h"

namespace {

const std::string kMarker = PathLocalStore::kStoredTempMarker;

// Only names holding the marker are checked; any other local name, or none, passes. For a marked
// one realLocalFileName() must give a value, either empty or a path under the temporary directory.
void checkParameterPaths(const std::shared_ptr<CommandParameter>& parameter) {
    if (!parameter) return;
    const auto stored = parameter->localFileName();
    if (stored && stored->find(kMarker) != std::string::npos) {
        const auto real = parameter->realLocalFileName();
        FUZZ_CHECK(real && (real->empty() || fuzz::liesInside(*real, PathLocalStore::temporaryDirectory())),
                   "a stored temporary file re-rooted outside the store");
    }
}

// Compares field by field, secrets included: the target's comparison of descriptions cannot stand
// in for this, since a description must not show authString or option values. Two null parameters
// are the same; one null and one not are different.
bool sameParameter(const std::shared_ptr<CommandParameter>& a, const std::shared_ptr<CommandParameter>& b) {
    if (!a || !b) return !a && !b;
    if (a->authString() != b->authString() || a->pathName() != b->pathName() ||
        a->localFileName() != b->localFileName() || a->remoteFileName() != b->remoteFileName() ||
        a->displayName() != b->displayName()) {
        return false;
    }
    const auto am = a->memoryData(), bm = b->memoryData();
    // !am != !bm is true when just one side is present. Past that test both are set or both
    // missing, so testing am is enough before *bm is read. The options and file lists below follow
    // the same pattern.
    if (!am != !bm || (am && *am != *bm)) return false;
    const auto ao = a->cmdOption(), bo = b->cmdOption();
    if (!ao != !bo || (ao && *ao != *bo)) return false;
    const auto af = a->fileInfo(), bf = b->fileInfo();
    if (!af != !bf) return false;
    if (!af) return true;
    if (af->size() != bf->size()) return false;
    for (std::size_t i = 0; i < af->size(); ++i) {
        // Lists may hold null records; they must be null at the same index in both.
        if (!(*af)[i] != !(*bf)[i]) return false;
        if ((*af)[i] && !(*af)[i]->compareFileInformation(*(*bf)[i])) return false;
    }
    return true;
}

// Replaces every secret of the parameter by another text (an empty one stays empty).
void replaceSecrets(const std::shared_ptr<CommandParameter>& parameter) {
    if (!parameter) return;
    // An empty secret is left alone so that a description may still tell whether one is set; only
    // its content must not show.
    if (auto auth = parameter->authString(); auth && !auth->empty()) parameter->setAuthString("#");
    if (auto options = parameter->cmdOption()) {
        for (auto& [key, value] : *options) {
            if (!value.empty()) value = "#";
        }
    }
}

}  // namespace

CC_FUZZ_TARGET(command_file) {
    fuzz::setUpSandbox();
    CloudServiceCommand::registerArchiveClass();
    const std::string file = PathLocalStore::temporaryDirectory() + "/fuzz-input.cmd";
    FUZZ_CHECK(ns::FileManager::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size), false),
               "a file of the case could not be written");
    const auto command = CloudServiceCommand::read2Cmd(file);
    if (!command) return 0;

    for (const auto& text : {command->applicationType(), command->localpath(), command->commandRestringWhenErr()}) {
        if (text) FUZZ_CHECK(fuzz::isValidUtf8(*text), "command text not UTF-8");
    }
    checkParameterPaths(command->inputParameter());
    checkParameterPaths(command->outputParameter());
    // The file write2FileLocalPath rewrites.
    if (const auto stored = command->localpath()) {
        const std::string own = PathLocalStore::reRootedQueueCommandFile(*stored);
        FUZZ_CHECK(own.empty() || fuzz::liesInside(own, PathLocalStore::temporaryDirectory() + "/" +
                                                            PathLocalStore::kCategoryCommand),
                   "the command's own file lies outside the queue's folder: " + fuzz::shown(own));
    }
    if (const auto output = command->outputParameter(); output && output->fileInfo()) {
        const auto& records = *output->fileInfo();
        // At most 8 records get the full check, which bounds the work for a long list: of 1,000
        // records, 0 to 7 are checked. sameParameter still compares them all.
        for (std::size_t i = 0; i < std::min<std::size_t>(records.size(), 8); ++i) {
            if (records[i]) fuzz::checkRecord(records[i]);
        }
    }

    const auto archived = ns::KeyedArchiver::archivedData(*command);
    FUZZ_CHECK(archived.has_value(), "a command read cannot be archived again");
    const auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<CloudServiceCommand>(*archived);
    FUZZ_CHECK(back != nullptr, "the archive written back is unreadable");
    // These are two separate objects, so addresses printed in their descriptions would differ even
    // when the contents match; they are taken out first.
    FUZZ_CHECK(fuzz::withoutAddresses(back->description()) == fuzz::withoutAddresses(command->description()),
               "the command changed through its archive");
    FUZZ_CHECK(sameParameter(back->inputParameter(), command->inputParameter()) &&
                   sameParameter(back->outputParameter(), command->outputParameter()),
               "a parameter changed through the archive");

    // Comes last because it alters command, which the archive comparisons above need intact. The
    // same object is described before and after; with an auth text "abc" turned into "#" and
    // nothing but secrets changed, a difference in the text comes from a secret's value.
    const std::string before = fuzz::withoutAddresses(command->description());
    replaceSecrets(command->inputParameter());
    replaceSecrets(command->outputParameter());
    FUZZ_CHECK(fuzz::withoutAddresses(command->description()) == before, "the description shows a secret");
    return 0;
}
