#pragma once
// The storage endpoint's routes on single objects: file locks, object look-up and the offline
// access log. StorageEndpoint installs them next to its own routes, over the same tree and with
// the same sign-in check.
//
//   PUT  /LOCKFILE/p|<id>, /LOCKSHAREFILE/p|<id>   x-qvr-lock-flg "1" locks, "0" unlocks. The holder
//        is the signed-in user (x-qvr-lock-username, percent-coded, gives the shown name). A file
//        locked by someone else, or one a copy is writing, answers 409 with
//        <LockFileResult><Code>FileStatusError_locked|FileStatusError_updating</Code>
//        <UserId>…</UserId><UserName>…</UserName></LockFileResult>.
//   GET  /OBJECT/p|<id>, /SHAREOBJECT/p|<id>       with x-qvr-request-type "resource": the file of
//        that key ("/FILE" + rest) as a one-entry listing; "path": the folder ("/FOLDER" + rest, or a
//        folder id as the last part). 404 when there is none, 400 for another request type.
//   POST /OFFLINE_LOG                              one record of the offline access log: 200 for a
//        non-empty UTF-8 text, 406 NotAcceptable otherwise. Records are kept per company in
//        arrival order (OfflineLog).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/emulator/FolderTree.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"

namespace emu {

// The offline access-log records the server took, in arrival order.
class OfflineLog {
public:
    struct Record {
        UserRef user;
        std::string text;
    };
    void add(Record record);
    std::vector<Record> records() const;

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

// Installs the routes above; the routes share the tree and the log.
void installObjectRoutes(Server& server, StorageService::Hooks hooks, std::shared_ptr<FolderTree> tree,
                         std::shared_ptr<OfflineLog> log, std::string protocolNamespace);

}  // namespace emu
