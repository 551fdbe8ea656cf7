#pragma once
// CloudService: the command engine of the storage client. Every server operation of the
// application is a CloudServiceCommand handed to doCommand(mode, command), which runs it
//   - mode 1: at once on the calling thread, returning when it has ended;
//   - mode 2: on the engine's operation queue (at most three at a time), returning at once;
//   - any other mode: through the upload queue, returning at once.
// One command is run by doCommand(command): the network check, the upload queue's restart, the
// dispatch by kind to one kind operation, which calls the storage adaptor, and for commands that
// were not run synchronously the report to the delegate on the main thread.
//
// Connection state (status): which kinds may run. Sign-in moves it 1 -> 51 -> 2 -> 52 -> 3; a
// failed connect ends in 102, a failed sign-in in 103; every server command other than connect,
// sign-in, sign-out, password change and push-token (un)registration needs 3 or 53, and runs with
// 53 (busy). A command the state forbids is left untouched: its result stays 0. The state is one
// atomic value shared by every thread; a command sets 53 only while the state is 3 or 53 and puts
// 3 back only while it is still 53, so a sign-out or a new sign-in that happens while a command
// runs is not undone when that command ends.
//
// There is one engine for the application, created over the REST adaptor and held by
// std::shared_ptr (mode 2 keeps the engine alive while its commands run). Subclasses override
// doCommand(command) and call it first; a subclass that overrides it brings the other overload
// back with a using-declaration.
//
// Threads: mode-1 commands run on the caller's thread (often the main thread, whose run loop the
// requests keep turning), mode-2 commands on the queue's workers, queued uploads on the upload
// queue's thread. The delegate's requestFinished runs on the main thread while the thread that
// ran the command waits for it. The local-file maps and the error are guarded by the engine's
// lock; the upload queue by batchLock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceDelegate.h"
#include "CloudServiceSDK/CloudService/HistoryBuffer.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/Reachability.h"

class CloudService : public std::enable_shared_from_this<CloudService> {
public:
    using Command = std::shared_ptr<CloudServiceCommand>;
    using Text = std::optional<std::string>;
    using BatchResultList = CloudServiceDelegate::BatchResultList;
    // Entries of the upload queue, head first.
    using BatchQueue = std::deque<std::shared_ptr<TaskInfo>>;
    using LocalFileMap = std::map<std::string, std::string>;
    // The delegate's callbacks; nullptr: not set (the engine then does not call it).
    using CommandSelector = void (CloudServiceDelegate::*)(const Command&);
    using BatchSelector = void (CloudServiceDelegate::*)(const std::shared_ptr<BatchResultList>&);

    // ---- connection states (status)
    static constexpr std::int32_t kStatusIdle = 1;         // created with an adaptor, or signed out
    static constexpr std::int32_t kStatusConnected = 2;    // the connect check answered
    static constexpr std::int32_t kStatusSignedIn = 3;     // signed in
    static constexpr std::int32_t kStatusConnecting = 51;  // connect check running
    static constexpr std::int32_t kStatusSigningIn = 52;   // sign-in running
    static constexpr std::int32_t kStatusBusy = 53;        // signed in, running a command
    static constexpr std::int32_t kStatusNoAdaptor = 101;  // created without an adaptor: nothing runs
    static constexpr std::int32_t kStatusConnectFailed = 102;
    static constexpr std::int32_t kStatusLoginFailed = 103;

    // Commands of mode 2 that run at the same time, at most.
    static constexpr int kMaxConcurrentCommands = 3;
    // Files of the GET cache index and of the upload queue in the temporary store.
    static constexpr const char* kCacheDataFileName = "cache.data";
    static constexpr const char* kCommandDataFileName = "command.data";
    // The host whose reachability changes are observed (registerForNetworkReachabilityNotifications).
    static constexpr const char* kDefaultReachabilityHostName = "www.example.com";

    // initWithStorageService: lowers requestCancelFlag, makes the queue (whose stop flag the
    // adaptor's uploads watch from then on, see BatchThread::stopFlag), the
    // GET cache index, the local-file maps and the upload queue, sets the four delegate selectors
    // (requestStarted, requestFinished, requestBatchFinished, requestFailed), status 1 (101 without
    // an adaptor), and the paths of the cache index and queue files (their folders are created).
    // Neither file is read here.
    explicit CloudService(std::shared_ptr<StorageServiceAdaptor> storage);
    // init: an engine without adaptor (status 101).
    CloudService();
    // Waits for the mode-2 commands that are running; queued ones are dropped.
    virtual ~CloudService();
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    // A new engine without adaptor that shares this one's upload queue and batch result list.
    std::shared_ptr<CloudService> copyWithZone() const;
    std::shared_ptr<CloudService> copy() const { return copyWithZone(); }

    // ---------------------------------------------------------------- running commands
    // doCommand:command: stores the mode in the command's executeMode, then runs it as the mode
    // says (see the top of this file). Mode 2 needs the engine to be held by a shared_ptr.
    void doCommand(std::int64_t mode, const Command& command);
    // doCommand: runs one command on the calling thread:
    //  1. network check: when CurrentNetworkStatus::reachable() answers NO the command gets result
    //     3 and the error (CloudServiceErrorDomain, 1) and nothing else happens (no delegate call);
    //  2. startBatch();
    //  3. the kind operation of commandType (kinds outside 1...20 run nothing); a memory upload
    //     answered 22 (gone) is sent once more as a new item (POST to "for_post_remoteFileName");
    //  4. unless executeMode is 1: the delegate's finish callback on the main thread, waiting.
    virtual void doCommand(const Command& command);

    // ---------------------------------------------------------------- kind operations
    // Each reads the command's input, calls the adaptor and copies the adaptor's answer into
    // commandRes and its storageDetailErr into commandErr, unless the state rule leaves the command
    // untouched.
    void connect(const Command& command);           // 1
    void login(const Command& command);             // 2
    void logout(const Command& command);            // 3
    void cd(const Command& command);                // 4
    void ls(const Command& command);                // 5
    void mkdir(const Command& command);             // 6
    void rm(const Command& command);                // 9
    void cp(const Command& command);                // 10
    void mv(const Command& command);                // 11
    void chmod(const Command& command);             // 12
    void changePassword(const Command& command);    // 13
    void publish(const Command& command);           // 14
    void search(const Command& command);            // 15
    void netPrint(const Command& command);          // 16
    void changeFolderName(const Command& command);  // 17
    void updateTime(const Command& command);        // 18
    void regist(const Command& command);            // 19
    void unregist(const Command& command);          // 20
    // Uploads (kind 7): from memory when the input localFileName is empty, else from the file.
    // Sent in 1 MiB chunks with resume (ChunkedUpload).
    virtual void putByMemory(const Command& command);
    virtual void putByFile(const Command& command);

    // ---- ranged download and GET cache (kind 8; defined with the download in CloudService+Download.cpp)
    void get(const Command& command);
    void getToMemory(const Command& command);
    void getToFile(const Command& command);
    // doCommand(1, command) in two halves, for a caller with other work to do while an answer
    // comes (the week list reads one day while the next day's answer comes): startGet sends the
    // first request of a download into memory at once, finish() waits for it and ends the command
    // as doCommand does (the rest of a long answer, the result, the error, commandDidRun). Any other
    // command (another kind, a file download, one the GET cache serves, an unreachable network)
    // is run whole by finish(). Dropped unfinished, the request is cancelled and the command keeps
    // no result. Used on one thread, the one that started it.
    struct StartedPiece;
    class StartedGet {
    public:
        ~StartedGet();
        StartedGet(const StartedGet&) = delete;
        StartedGet& operator=(const StartedGet&) = delete;
        // Once; later calls do nothing.
        void finish();

    private:
        friend class CloudService;
        StartedGet(std::shared_ptr<CloudService> engine, Command command);
        std::shared_ptr<CloudService> engine_;
        Command command_;
        bool begun_ = false;  // the network check and the upload queue's restart are done
        bool finished_ = false;
        std::unique_ptr<StartedPiece> first_;  // none: not signed in
    };
    std::unique_ptr<StartedGet> startGet(const Command& command);
    // ---- end of ranged download and GET cache

    // Asked every kOffLineCopyGuardPieces pieces of a download into the offline store, on the
    // thread that runs it: false ends the download as failed (result 2), the pieces written so far
    // staying in the download's own file (dropped where the file waits to be whole). The offline mode holds its free-space floor with it;
    // none by default.
    using OffLineCopyGuard = std::function<bool()>;
    static constexpr int kOffLineCopyGuardPieces = 4;
    // The most a download into memory keeps over all its ranges (one answer in memory is bounded
    // alike, ns::net::HttpRequest::kDefaultMaxMemoryBody): past it the read ends with kTooLarge (11)
    // and keeps nothing.
    static constexpr std::size_t kMaxMemoryDownloadBytes = 64u * 1024 * 1024;
    static void setOffLineCopyGuard(OffLineCopyGuard guard);

    // One file of the offline store, as the offline download fetches it: the download command
    // (never from the GET cache, offline option, listed size, timestamp) runs on the calling
    // thread into a file without a name that becomes localFile only when the listed size came
    // (kStoreWhenWhole), so a failed, cut or lying download leaves a held copy and its record as
    // they were; then the command's record is written beside the copy. Answers the command's
    // result: 19 when the server sent other than it listed. On success `stored` is the command.
    std::int64_t downloadOffLineCopy(const std::string& localFile, const std::string& key, std::int64_t listedSize,
                                     const Text& timestamp, Command& stored);

    // The date the GET cache stamps an entry with: the input option "timestamp" (milliseconds
    // since 1970) when it is a non-empty text, else now.
    static ns::Date accessTime(const Command& command);
    // The page count of the open page-image viewer; none in this class.
    virtual Text getPDFFileCountUseCaChe();

    // ---------------------------------------------------------------- connection state
    std::int32_t status() const { return status_.load(); }
    void setStatus(std::int32_t status) { status_.store(status); }
    // For operations that need the signed-in state (server commands, downloads, uploads): when
    // the state is 3 or 53 sets it to 53 and answers true; otherwise answers false and changes
    // nothing. One atomic step.
    bool beginServerCommand();
    // Puts the state back to 3 when it is still 53.
    void endServerCommand();

    // ---------------------------------------------------------------- delegate
    std::shared_ptr<CloudServiceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CloudServiceDelegate> delegate);
    CommandSelector didStartSelector() const;
    void setDidStartSelector(CommandSelector selector);
    CommandSelector didFinishSelector() const;
    void setDidFinishSelector(CommandSelector selector);
    BatchSelector didBatchFinishSelector() const;
    void setDidBatchFinishSelector(BatchSelector selector);
    CommandSelector didFailSelector() const;
    void setDidFailSelector(CommandSelector selector);
    // failWithError: keeps the error.
    void failWithError(const ns::Error& error);
    std::optional<ns::Error> error() const;
    // Empty here: not the delegate's callbacks (those take an argument).
    virtual void requestStarted() {}
    virtual void requestFinished() {}
    virtual void requestBatchFinished() {}

    // ---------------------------------------------------------------- local work files
    // setDicLocalFileUK1Value:forKey: / setDicLocalFileUK2Value:forKey: — nothing for an unset or
    // empty value or key. UK1 is keyed by the local target path, UK2 by the server path.
    void setDicLocalFileUK1Value(const Text& value, const Text& key);
    void setDicLocalFileUK2Value(const Text& value, const Text& key);
    Text dicLocalFileUK1Value(const std::string& key) const;
    Text dicLocalFileUK2Value(const std::string& key) const;
    LocalFileMap dicLocalFileUK1() const;
    LocalFileMap dicLocalFileUK2() const;

    // ---------------------------------------------------------------- network changes
    // Observes the reachability change notification of every monitor with reachabilityChanged
    // and starts the notifier of a monitor of the host (kDefaultReachabilityHostName unless set
    // with setReachabilityHostName before).
    void registerForNetworkReachabilityNotifications();
    void setReachabilityHostName(std::string host);
    std::shared_ptr<ns::net::Reachability> hostReach() const;
    // Empty here; the application's engine restarts the upload queue when the network is back.
    virtual void reachabilityChanged(const ns::Notification& notification);
    virtual void unsubscribeFromNetworkReachabilityNotifications();
    // Empty here; the application's engine moves a gone shared-folder upload to its default folder.
    virtual void convertToDefaultUploadSet(const Command& command);

    // ---------------------------------------------------------------- upload queue
    // The queue file (commandDataFilePath) is a keyed archive holding the list of TaskInfo entries
    // under "Data"; each entry names its command file, which lies in the same folder. Both are
    // written atomically after every change, so a process killed at any moment leaves the old or
    // the new queue. The queue's thread is a BatchThread (see there for the results).
    static constexpr const char* kBatchStartedNotification = "BATCH_STARTED";
    static constexpr const char* kBatchStoppedNotification = "BATCH_STOPED";

    // addCommand: archives the command to a new command file, appends an entry for it (display
    // name, file size or memory length, progress 0) and saves the queue. The queue is not started.
    // The command file is written under a name that says it is not queued yet and takes its
    // own name once the saved queue names it, so that a start after the process ended in
    // between queues the save (it is the person's). False when a file could not be written: then
    // nothing was queued, the person was told, and the queue is as it was.
    bool addCommand(const Command& command);
    // The same for several commands with one save of the queue file (the screens queue many
    // uploads at once); all of them or none.
    bool addCommands(const std::vector<Command>& commands);
    // Queues an upload of the file at source, moving the file into the moved-files folder under a
    // random name (the command's local file becomes that copy): first the command file (not
    // queued yet) names the copy and the source (handOverSource), then the file is flushed to
    // disk, moved, the move's folders flushed, and the queue saved. A process ended after the
    // command file was written leaves a save that the next start completes (the file moved
    // there if it was not yet). False when anything failed: the file is back at source and
    // nothing was queued; the person was told, unless there was no file at source (the caller
    // says that). Should even the move back fail, the command file stays, naming the copy, so
    // that the next start queues it.
    // A source marked saved (PathLocalStore::markWorkFileSaved) stays marked when it is not
    // queued: the next start queues it, and the person is told so.
    bool addCommandMovingFile(const Command& command, const std::string& source);
    // popCommand: the command of the first entry that is not held, its task set to that entry
    // (the entry stays where it is), with done set. An unreadable command file drops the entry
    // (the person is told), deletes its file, cleans the moved-files folder of files older than
    // this run that no command file names, and answers nullptr with done cleared. An entry whose
    // local file's size is no longer the queued one is held (not sent, kept, the person told),
    // answering nullptr with done cleared. nullptr with done set: nothing left to run.
    Command popCommand(bool& done);
    // Removes the head entry (or the given one) and deletes its command file: the file is marked
    // done first, then the queue saved, then the file deleted. False when the queue could not be
    // saved (the next start completes the removal).
    bool delCommand();
    bool delCommand(const std::shared_ptr<TaskInfo>& entry);
    // The command's entry (the head when the command has none) goes to the end of the queue with
    // progress 0, its command file rewritten in place with the command as it is now, in one save
    // of the queue file. False when the command file or the queue could not be written.
    bool requeueCommand(const Command& command);
    // Whether the server's file at the upload's target is the upload's content (same size and
    // MD5, the server's copy fetched on the calling thread): a new-file upload refused because
    // its file exists is then an upload that ended before the queue could note it.
    bool uploadIsOnServer(const Command& upload);
    // Rewrites a queued command's file (the upload's saved offset) unless its entry was deleted
    // meanwhile.
    bool rewriteQueuedCommand(const Command& command);
    // Stops the worker (not the queue; nothing is posted). With an entry: removes it (the queue
    // is saved first), then deletes its command file and the command's local copy when that copy
    // lies in the temporary store's work folders (the moved-files folder or a category not marked
    // "do_not_delete_"); a file elsewhere is left alone. With nullptr: removes every entry and
    // deletes no file. False when the queue could not be saved.
    bool cancelCommand(const std::shared_ptr<TaskInfo>& entry);
    // Stops the worker and takes off the queue every entry of the account (the same account
    // however its server is written), as cancelCommand(entry) does, with its command file and
    // its copy in the temporary store; the entries of other accounts stay. False when the queue
    // could not be saved.
    bool cancelCommandsOf(const QueueAccount& account);
    // Entries of the queue.
    std::size_t getBatchCount() const;
    // Entries the worker may run (not held, and queued by the sending account).
    std::size_t getRunnableCount() const;

    // ---------------------------------------------------------------- the queue's accounts
    // Each entry records the account that queued it (TaskInfo::queuedBy, and its command file's
    // CloudServiceCommand::queuedBy); the worker sends only the entries of the sending account,
    // the one signed in. Others wait, kept, for their account's next sign-in.
    //
    // The account signed in (nullopt: nobody, and only entries that name no account are sent).
    // A change stops the worker first (a running upload ends at once, kept at the head with its
    // offset); the caller starts the queue again. An account given also becomes the queue's owner
    // (below).
    void setSendingAccount(std::optional<QueueAccount> account);
    std::optional<QueueAccount> sendingAccount() const;
    // The account that a new entry, queued while nobody is signed in, belongs to: at the start,
    // the account the settings name. Once an owner is set, the start's read of the queue
    // (readBatchQueueAndCommandHistory) sends no entry that names no account: it is kept in the
    // not-sent folder, said; an engine without an owner (tools) keeps such entries as nobody's.
    void setQueueOwner(std::optional<QueueAccount> account);
    // The account something the person makes now belongs to: the sending account, else the
    // queue's owner (the account last signed in, or at the start the one the settings name).
    std::optional<QueueAccount> accountOfNewItems() const;
    // The display names of the entries queued by the sending account (mine) and by others.
    struct EntriesByAccount {
        std::vector<std::string> sendingAccount;
        std::vector<std::string> otherAccounts;
    };
    EntriesByAccount entriesByAccount() const;
    // Display names of the entries queued by the account (the same however its server is
    // written), and the count of the entries of other accounts.
    struct EntriesOfAccount {
        std::vector<std::string> mine;
        std::size_t others = 0;
    };
    EntriesOfAccount entriesOfAccount(const QueueAccount& account) const;
    // The entries of `from` given to the account `to` (PersonalItems::giveTo, which gives every
    // kind of item together): each entry and its command file name `to` from now on. False when
    // a command file or the queue could not be written (those not rewritten stay `from`'s).
    bool giveEntriesTo(const QueueAccount& from, const QueueAccount& to);
    // Starts the queue's worker unless the queue was stopped on request, the network is
    // unreachable or the queue is empty. A stop that comes while it starts the worker wins.
    void startBatch();
    // Tests only: called in startBatch once it decided to start the worker, before it does.
    static void setStartDecidedHookForTesting(std::function<void()> hook);
    // Clears the stop request and the holds, startBatch, then posts "BATCH_STARTED" (object: the
    // engine).
    void forceStartBatch();
    // Sets the stop request, stops the worker, then posts "BATCH_STOPED" (object: the engine).
    void stopBatch();
    // Tells the person that the server failed the upload of `command` and that sending is
    // stopped until Resume. Any thread.
    void sayUploadStoppedByServer(const Command& command) const;
    // What the start-up found in the queue's folder.
    struct QueueSettlement {
        bool rebuilt = false;          // the queue was rebuilt from its command files
        std::string damagedQueueFile;  // where the damaged queue file was kept aside
        std::size_t recovered = 0;     // entries taken from command files when rebuilding
        std::size_t unreadable = 0;    // entries or command files that could not be read
        // Display names of the entries whose command files could not be read ("" when unknown).
        std::vector<std::string> unreadableNames;
        // Where the moved copies stay that the start did not remove because a command file could
        // not be read ("" when it removed those nothing names).
        std::string copiesKeptIn;
        std::vector<std::string> savesCompleted;  // display names of saves cut short, queued now
        std::vector<std::string> savesLost;       // display names of saves cut short whose file is gone
        // Display names of uploads whose command file a whole queue did not name (an older copy of
        // the queue file): not sent, not queued again, their files kept in notSentFolder().
        std::vector<std::string> setAside;
        // Such uploads whose files could not be kept there now, with the cause met (no room, a
        // link or a file where the folder should be): their command files stay, and the next
        // start tries again.
        struct NotKept {
            std::string name;     // display name
            std::string problem;  // why, as the person reads it
        };
        std::vector<NotKept> setAsideLater;
        // Names under which the files of uploads whose account is not known (damaged, or the
        // queue file and the command file disagree; none, once the engine knows accounts) were
        // kept in notSentFolder(): sent to nobody.
        std::vector<std::string> accountUnknown;
        // The names under which the files of uploads whose command files could not be read were
        // kept in notSentFolder() (each upload's display name when known, else the file's own).
        std::vector<std::string> unreadableKeptAs;
    };
    // Where the start keeps the files of uploads that it neither sends nor deletes: a folder of
    // the documents directory that the person can open.
    static std::string notSentFolder();
    // Uploads' names as the queue's messages list them: ", " between, "?" for a name unknown.
    static std::string joinedNames(const std::vector<std::string>& names);
    // Called once at launch. Under the queue's lock, before the worker runs, settles the queue
    // with its folder: a whole queue file gives the entries; a damaged one is kept aside and the
    // queue rebuilt (the entries it still shows in their order, then the other command files,
    // oldest first; those marked done left out); command files no entry names are removed
    // (uploads that ended) and saves cut short are queued; moved copies no command names are
    // removed, but none while a command file of the folder cannot be read (an entry whose file
    // cannot be read, whole queue or not, leaves the queue and its file is kept aside as
    // unreadable); a hand-over cut short before its move has its file moved into place first
    // (finishHandOversCutShort). The person is told when the queue was rebuilt, when something
    // could not be read (which uploads, and where their files stay), when a save was completed
    // and when one could not be (its file gone).
    // Then reads the GET cache index and starts the worker without the tests of startBatch.
    QueueSettlement readBatchQueueAndCommandHistory();
    // Writes the GET cache index and the queue file. Called after every queue change and when the
    // application resigns active. False when either could not be written.
    bool writeBatchQueueAndCommandHistory();
    // readFrom:andProcess: — calls process with an unarchiver over the file; nothing when the file
    // is missing. A file that is not one of our archives gives process nothing either.
    static void readFrom(const std::string& path,
                         const std::function<void(const ns::KeyedUnarchiver&)>& process);
    // writeTo:withProcess: — archives what process encodes and writes it atomically (flushed to
    // disk), creating the parent folder; false when it could not be encoded or written.
    static bool writeTo(const std::string& path, const std::function<void(ns::KeyedArchiver&)>& process);
    // The moved-files folder (D/tmp/do_not_delete_moved) and whether a path lies in a work folder
    // of the temporary store whose files the queue may delete.
    static std::string movedFilesFolder();
    static bool isDeletableWorkFile(const std::string& path);
    // The hand-overs that a process ended before their move (a command file not yet queued that
    // names its copy, missing, and the file where the screen handed it over, in a work folder of
    // the temporary store): each file is moved into its copy, so that the start's settle queues
    // it. Nothing else changes.
    static void finishHandOversCutShort();
    // The start's clean-up of the temporary store, before the queue is read: the hand-overs cut
    // short take their files first (finishHandOversCutShort), files marked saved and not handed
    // over are kept (PathLocalStore::keepSavedWorkFiles), then every work folder goes
    // (PathLocalStore::deleteAllTempFiles, with the images). A marked file that cannot be kept
    // (a full disk) is never deleted: it stays in its work folder for the next start, and the
    // person is told. The work files in keptWorkFiles (a screen's own unsaved work, such as a
    // recording the person may still save) stay where they are when they hold anything.
    static void clearTemporaryStoreAtStart(const std::vector<std::string>& keptWorkFiles = {});
    // Queues the files that the person saved and that the last run ended before handing over
    // (kept by the start for the category): makeCommand makes the upload of each from its path
    // and the name it was saved under, as the screen's Save makes it (nullptr leaves the file kept
    // for the next start); each is handed over as a Save hands it over, and the person is told of
    // those queued. Call it once the queue was read (readBatchQueueAndCommandHistory). Answers the
    // display names of those queued.
    using SavedFileUpload = std::function<Command(const std::string& path, const std::string& name)>;
    std::vector<std::string> queueSavesKeptAtStart(const std::string& category, const SavedFileUpload& makeCommand);
    // The names of the command files ("<name>.cmd") that a damaged queue file still shows, in
    // queue order: its text read for the entries' "fileName" values up to where it breaks off.
    static std::vector<std::string> salvagedCommandNames(const ns::Data& bytes);

    bool forceStopFlag() const { return forceStopFlag_.load(); }
    void setForceStopFlag(bool stop) { forceStopFlag_.store(stop); }
    std::recursive_mutex& batchLock() const { return *batchLock_; }
    std::shared_ptr<BatchQueue> batchQueue() const { return batchQueue_; }
    std::shared_ptr<BatchResultList> batchResult() const { return batchResult_; }
    // The queue's worker (copies share it).
    std::shared_ptr<BatchThread> batch() const { return batch_; }

    // ---------------------------------------------------------------- owned objects
    std::shared_ptr<StorageServiceAdaptor> storage() const { return storage_; }
    std::shared_ptr<HistoryBuffer> historyBuffer() const { return historyBuffer_; }
    // D/tmp/cmd_cache/cache.data and D/tmp/do_not_delete_command/command.data.
    const std::string& cacheDataFilePath() const { return cacheDataFilePath_; }
    const std::string& commandDataFilePath() const { return commandDataFilePath_; }

protected:
    // Called on the running thread when a command has run (doCommand, StartedGet::finish), after
    // the delegate's report. Nothing here.
    virtual void commandDidRun(const Command& command) { (void)command; }

private:
    // Whether the GET cache serves and keeps the download of the command.
    bool cacheApplies(const Command& command) const;
    // Runs body when the state allows a server command (3 or 53), with the state 53 meanwhile,
    // then copies the adaptor's detail error and the answer into the command.
    template <class Body>
    void runServerCommand(const Command& command, Body&& body);
    // Copies the adaptor's detail error and the answer into the command.
    void finishCommand(const Command& command, std::int64_t result) const;
    // Kind 7 with the one repeat of a memory upload answered 22.
    void put(const Command& command);
    // Step 4 of doCommand.
    void reportFinished(const Command& command);

    const std::shared_ptr<StorageServiceAdaptor> storage_;
    std::atomic<std::int32_t> status_;
    std::atomic<bool> forceStopFlag_{false};

    mutable std::mutex lock_;  // delegate, selectors, error, local-file maps, host monitor
    std::weak_ptr<CloudServiceDelegate> delegate_;
    CommandSelector didStartSelector_ = nullptr;
    CommandSelector didFinishSelector_ = nullptr;
    BatchSelector didBatchFinishSelector_ = nullptr;
    CommandSelector didFailSelector_ = nullptr;
    std::optional<ns::Error> error_;
    LocalFileMap dicLocalFileUK1_;
    LocalFileMap dicLocalFileUK2_;
    std::string reachabilityHostName_ = kDefaultReachabilityHostName;
    std::shared_ptr<ns::net::Reachability> hostReach_;
    ns::ObserverToken reachabilityObserver_;

    // Archives every entry of the queue to the queue file; with batchLock_ held.
    bool saveQueueLocked();
    // The queue's folder.
    std::string commandFolder() const;
    // Archives the command to a new command file under its not-yet-queued name (the command's
    // localpath is set to the name it takes once queued); with batchLock_ held. Written
    // atomically; flushed to disk before it answers, or (flushed false) left for the caller to
    // flush, so that it is in place as soon as can be.
    bool writePendingCommandLocked(const Command& command, std::string& pendingPath, bool flushed = true);
    // Gives saved pending command files their queued names; with batchLock_ held.
    void commitPendingLocked(const std::vector<std::string>& pendingPaths);
    // addCommandMovingFile, saying failureMessage (a string key taking the display name) when the
    // file was not queued.
    bool handOverFile(const Command& command, const std::string& source, const char* failureMessage);
    // Takes an entry off the queue as delCommand and cancelCommand do; with batchLock_ held.
    bool dropEntryLocked(const std::shared_ptr<TaskInfo>& entry, bool deleteLocalCopy);
    // Deletes the files of the moved-files folder that no command file of the queue's folder
    // names (with onlyOlderThanThisRun, only those whose last change came before this engine was
    // made); with batchLock_ held. Deletes nothing, and answers false, while a command file of
    // the folder cannot be read. The upload of a command file kept aside as unreadable is first
    // kept in notSentFolder(): the copy its bytes still name, or the one of its entry's size
    // (unreadableEntries, by the kept-aside file's path), under the entry's display name or the
    // copy's own; when none can be told, every copy that no command names, under its own name.
    // keptAs answers those names. A copy that cannot be kept there leaves the command file as it
    // is, and nothing is deleted (false).
    bool sweepMovedFilesLocked(bool onlyOlderThanThisRun,
                               const std::map<std::string, std::shared_ptr<TaskInfo>>& unreadableEntries = {},
                               std::vector<std::string>* keptAs = nullptr);
    // The start-up settle of readBatchQueueAndCommandHistory; with batchLock_ held.
    QueueSettlement settleQueueLocked();
    // batch_->runBatch(mayStart) with this engine as the worker's engine.
    void runBatchWorker(const std::function<bool()>& mayStart = {});

    std::shared_ptr<std::recursive_mutex> batchLock_;
    std::shared_ptr<BatchQueue> batchQueue_;
    std::shared_ptr<BatchThread> batch_;
    std::shared_ptr<BatchResultList> batchResult_;
    std::shared_ptr<HistoryBuffer> historyBuffer_;
    std::string cacheDataFilePath_;
    std::string commandDataFilePath_;
    // When this engine was made, by the file system's clock (nanoseconds since 1970).
    std::int64_t runStarted_ = 0;
    // The queue's accounts (with batchLock_ held): see setSendingAccount and setQueueOwner.
    std::optional<QueueAccount> sendingAccount_;
    std::optional<QueueAccount> queueOwner_;
    bool sendsEntryLocked(const TaskInfo& entry) const;
    // The account a command queued now belongs to: the one it names, else the sending account,
    // else the queue's owner.
    void stampOwnerLocked(const Command& command) const;

    // Last: destroyed first, so running commands still find every other member.
    std::unique_ptr<ns::OperationQueue> asyncQueue_;
};
