#pragma once
// Chunked, resumable uploads into a FolderTree. The storage endpoint hands its upload requests
// here; tests reach the same object through StorageEndpoint::uploads() to look at partial uploads,
// seed them, or force an answer.
//
// A partial upload is kept for as long as the server object lives (a client that restarts finds
// it), keyed by the user's tree, the target path and the MD5 of the whole content. Its bytes are
// kept on disk (".uploads/" of the data folder, removed with the object), never in memory, and
// what one user's unfinished uploads hold in all is bounded (setHeldLimit; 2 GiB unless set): a
// piece past the bound that does not finish its upload is answered 507 InsufficientStorage.
//
//   GET  <target>?md5=<hex>                 status: 200 with "<offset>N</offset>", N the bytes held
//                                           for that target and MD5 (0 when none); range ignored
//   POST <target>?md5=<hex>&size=<n>        a chunk of a new file
//   PUT  <target>?md5=<hex>&size=<n>        a chunk replacing an existing file (which keeps its id)
//        x-qvr-file-write-range: a-b        the chunk's bytes (no unit; absent: the body from 0)
//
// A chunk that starts at the held offset is appended; one that starts anywhere else is answered
// 416 with "X-Qvr-Offset-In-Database: <held>" and changes nothing. When the held bytes reach the
// size the content is checked against the MD5 (a mismatch drops the partial and answers 400
// BadDigest) and committed into the tree: 200. Until then every chunk is answered 200 too.
//
// Other answers to a chunk:
//   400 InvalidArgument   malformed range, range and body of different lengths, past the size,
//                         another size than earlier chunks of the same MD5
//   404 NotFound          the parent folder of the target is not there
//   409 ResourceExists    the target is a folder, or a POST with "x-qvr-uptype: 1" meets a file,
//                         or a POST of a slide list (".slist") other than "x-qvr-uptype: 0" does
//   409 <activity code>   the file takes part in a server-side copy (FolderTree::setActivity)
//   410 Gone              a PUT whose target file is not there (the client then sends a POST)
//
// Requests without "md5=" and "size=" in the query (application types other than "file") write
// straight into the tree: a chunk from 0 sets the content, one starting at the file's current size
// appends, any other start is answered 416 with the file's size. An empty POST of application
// type "folder" makes a folder (409 ResourceExists when something is there).
//
// A committed file takes from the request headers: x-qvr-author, x-qvr-authorname (percent-coded),
// x-qvr-owner, x-qvr-ownername (percent-coded), x-qvr-creationdate, x-qvr-editpermission,
// x-qvr-lock-userid, x-qvr-lock-username (percent-coded), X-Device-Id, and its time from
// x-qvr-timestamp (ms since 1970), else x-qvr-modifydate (RFC 1123), else now. Attributes not sent
// keep their old values on a replace and the tree's defaults on a new file; the author defaults to
// the signed-in user.
//
// Paths given to the members below are clear-text server paths, as in FolderTree.h
// ("/FILE/docs/a.txt", "/SHAREFILE/Projects/b.pdf"); a target is matched exactly as the request
// named it (after percent-decoding; "/FILE/SHAREFOLDER/..." is taken as "/SHAREFILE/..."). All
// members may be called from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/emulator/FolderTree.h"
#include "tools/emulator/Server.h"

namespace emu {

// An answer a test forces on the chunks sent to one target (before anything is held).
enum class ForcedUploadAnswer {
    Locked,         // 409, body <LockFileResult>…</LockFileResult>
    TooLarge,       // 413
    StorageFull,    // 507
    Gone,           // 410
    NotAcceptable,  // 406
    ServerError,    // 500
};

struct PartialUpload {
    UserRef user;        // whose tree ("/FILE") or which company ("/SHAREFILE")
    std::string target;  // clear-text server path as the request named it
    std::string md5;     // lower-case hex
    std::uint64_t size = 0;
    std::string bytes;  // held so far
};

class Uploads {
public:
    explicit Uploads(FolderTree& tree);
    ~Uploads();
    Uploads(const Uploads&) = delete;
    Uploads& operator=(const Uploads&) = delete;

    // ---- the routes (StorageEndpoint calls these after sign-in checks)

    // The status query of GET <target>?md5=.
    Response status(const Request& request, const UserRef& user, const std::string& target);
    // A POST or PUT upload request. `by` carries the signed-in user as default author.
    Response chunk(const Request& request, const UserRef& user, const NodeAttributes& by,
                   const std::string& target);

    // ---- test hooks

    // Bytes held for the target and MD5 (0 when none).
    std::uint64_t held(const UserRef& user, const std::string& target, const std::string& md5) const;
    // Bytes of every partial upload of the user, and the bound on them.
    std::uint64_t heldBy(const UserRef& user) const;
    static constexpr std::uint64_t kDefaultHeldLimit = 2ull << 30;
    void setHeldLimit(std::uint64_t bytes);
    // The verdict on an upload's head (before its body is read): 507 when the piece would take
    // the user past the bound; nothing otherwise.
    std::optional<Response> admit(const Request& head, const UserRef& user) const;
    // Every partial upload, oldest first.
    std::vector<PartialUpload> partials() const;
    // Puts a partial upload in place (replacing one of the same target and MD5), as if its first
    // bytes had arrived. bytes must be shorter than size.
    void hold(PartialUpload partial);
    // Forgets every partial upload (a server that lost them).
    void dropPartials();

    // Answers the next `times` chunks to target (-1: every chunk; 0 removes it) with `answer`; a
    // later call for the same target replaces the earlier. The target may also name an existing
    // file by its tree path or resource name ("/FILE/<id>") whichever form the requests use.
    void force(const std::string& target, ForcedUploadAnswer answer, int times = -1);
    void clearForced();

    // How many files were committed into the tree so far.
    std::size_t commits() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace emu
