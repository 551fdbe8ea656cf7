#pragma once
// PushRelay: the emulator's stand-in for the push service, so that a demo or a test can send a
// notification payload to a signed-in client. A payload sent for a user is queued for every push
// token that user registered with the storage routes (POST /TOKENREGIST/...); the client's
// notification service fetches what is queued for its token.
//
//   POST /push/send/<company>/<user>   body: the payload, a JSON object (its "aps" entry and the
//                                      sender's own); 200 {"queued": n}, 404 when the user has
//                                      no registered token, 400 for a body that is no object
//   GET  /push/poll/<token>            200 a JSON array of the payloads queued for the token,
//                                      oldest first (the queue is emptied); [] when none
//
// Path arguments are percent-decoded as one segment. Like every route of the emulator these are
// served on loopback only.
//
// Thread-safe: the queues are guarded by the relay's lock.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/emulator/Server.h"
#include "tools/emulator/StorageEndpoint.h"

namespace emu {

class PushRelay {
public:
    PushRelay(Server& server, StorageEndpoint& storage);

    // Queues a payload (JSON text) for every token of the user; answers how many.
    std::size_t send(const UserRef& user, const std::string& payloadJson);
    // The payloads queued for the token, oldest first; the queue is emptied.
    std::vector<std::string> take(const std::string& token);

private:
    StorageEndpoint& storage_;
    std::mutex lock_;
    std::map<std::string, std::vector<std::string>> queued_;  // token -> payloads (JSON texts)
};

}  // namespace emu
