// Local paths made from server paths, server-given names and stored paths: each lies inside its
// root folder, or the text is refused.
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"

// Splits the input into a first field and the rest, then passes them as paths and names to the
// path builders. The two roots are read only after the sandbox is set up, and each result is
// judged against one of them or a folder beneath it.
CC_FUZZ_TARGET(local_paths) {
    fuzz::setUpSandbox();
    fuzz::Input in(data, size);
    const std::string a = in.field();
    const std::string b = in.rest();
    const std::string documents = PathLocalStore::documentDirectory();
    const std::string temporary = PathLocalStore::temporaryDirectory();
    // An empty path counts as a refusal and passes; only a path that was really built has to lie
    // under its root.
    auto inside = [](const std::string& path, const std::string& root, const char* what) {
        FUZZ_CHECK(path.empty() || fuzz::liesInside(path, root), std::string(what) + " outside its root: " + fuzz::shown(path));
    };

    // The path checks agree with an independent reading of what stays inside a root.
    const std::string relative = a.starts_with('/') ? a.substr(1) : a;
    // Comparing for equality fails in both directions: when an escaping path is accepted and when
    // a harmless one is refused. One leading slash is dropped first, so "/a/b" is judged as
    // "/root/a/b".
    FUZZ_CHECK(PathLocalStore::isSafeRelativePath(a) == fuzz::liesInside("/root/" + relative, "/root"),
               "isSafeRelativePath disagrees: " + fuzz::shown(a));
    // No slash is dropped for a name, so "/a" must be refused here even where the path check
    // accepts it.
    FUZZ_CHECK(PathLocalStore::isSafeName(a) == (fuzz::liesInside("/root/" + a, "/root") && a.find('/') == std::string::npos),
               "isSafeName disagrees: " + fuzz::shown(a));

    inside(PathLocalStore::fullPathOfFile(a), documents, "document file");
    inside(PathLocalStore::fullPathOfTempFile(a, b, false), temporary, "temporary file");
    inside(PathLocalStore::fullPathOfTempFile(a, std::nullopt, false), temporary, "temporary file");
    inside(PathLocalStore::randomFileNameBasedOnInCacheFolder(a), temporary + "/CacheFile", "cache file");
    inside(PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder(a, b), temporary + "/CacheFile", "page image");
    inside(PathLocalStore::randomFileNameBasedOn(a), temporary + "/do_not_delete_moved", "moved file");
    const std::string config = PathLocalStore::pathOfConfigEntity(a, false);
    inside(config, documents, "entity file");

    if (auto offline = PathLocalStore::getOffLineLocalPath(a, b)) inside(*offline, documents + "/OffLineData", "offline copy");
    if (auto briefcase = CloudServiceCommand::briefCasePath(a)) {
        if (auto offline = PathLocalStore::getOffLineLocalPath(briefcase)) {
            inside(*offline, documents + "/OffLineData", "briefcase copy");
        }
    }

    // With the marker anywhere in the text the result must be empty or under the temporary folder;
    // without it the text must come back unchanged, wherever it points.
    const std::string rerooted = PathLocalStore::reRootedTempPath(a);
    if (a.find(PathLocalStore::kStoredTempMarker) != std::string::npos) {
        inside(rerooted, temporary, "re-rooted file");
    } else {
        FUZZ_CHECK(rerooted == a, "a path without the marker was changed");
    }
    fuzz::checkLocalPathsOfName(b);
    return 0;
}
