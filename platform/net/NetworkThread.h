#pragma once
// Internal: the one network thread of the process. It drives every HttpRequest's transfer
// through a curl multi handle, applies cancels and time-outs, and finishes requests.
// Not for use outside platform/net.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/BodyReadAhead.h"
#include "platform/net/HttpRequest.h"

namespace ns::net {

// One curl multi handle and the transfers that run on it, used by one thread at a time: the
// network thread's, or a worker thread's own for the requests that run on the thread that
// started them (HttpRequest::setRunsOnCallingThread). Not for use outside platform/net.
class Transfers {
  public:
    // readAhead: where request bodies read ahead come from (null: bodies are read as they go).
    explicit Transfers(BodyReadAhead* readAhead);
    ~Transfers();  // endAll()
    Transfers(const Transfers&) = delete;
    Transfers& operator=(const Transfers&) = delete;

    CURLM* multi() const { return multi_; }
    // Sets a started request up and adds it; one cancelled already, or that cannot be set up,
    // is finished at once.
    void add(std::shared_ptr<HttpRequest> request);
    // Ends the transfers whose cancel was asked for.
    void endCancelled();
    // Lets curl move every transfer on, and finishes those that ended.
    void perform();
    // Ends the transfers that made no progress for their time-out; answers how long curl may
    // sleep before the next time-out is due (at most a second).
    long endTimedOut();
    // Ends every transfer without calling back into the program (process exit).
    void dropAll();
    // Ends every transfer still running: each is marked finished with the cancel error, without
    // its callbacks (the thread that ran them is ending).
    void endAll();

    std::map<CURL*, std::shared_ptr<HttpRequest>> active;  // the owning thread only

  private:
    bool setUp(HttpRequest& request, std::optional<Error>& failure);
    void complete(CURL* easy, CURLcode result);
    void releaseTransfer(HttpRequest::Impl& d);

    CURLM* multi_ = nullptr;
    BodyReadAhead* readAhead_ = nullptr;
    std::vector<CURL*> idle_;  // easy handles of ended transfers, for reuse
};

// The transfers of the calling thread's requests that run on it (made on first use, kept until
// the thread ends).
std::shared_ptr<Transfers> callingThreadTransfers();

class NetworkThread {
  public:
    // The process's network thread, started (with curl's global initialisation) on first use.
    static NetworkThread& instance();

    // Hands a started request to the thread.
    void submit(std::shared_ptr<HttpRequest> request);
    // Makes the thread look at its requests now (a cancel came in).
    void wake();
    // The process's read-ahead of request bodies, for the transfers of every thread.
    BodyReadAhead& readAhead() { return readAhead_; }

    // Finishes a request: stores the error, calls the completion callback, raises the finished
    // flag and wakes the starting thread's run loop. Used by the thread, and by
    // HttpRequest::cancel() for a request that was never started.
    static void finish(HttpRequest& request, std::optional<Error> error);

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

  private:
    NetworkThread();
    void run();
    void shutdown();  // at process exit

    BodyReadAhead readAhead_;
    Transfers transfers_{&readAhead_};
    std::mutex mutex_;
    std::deque<std::shared_ptr<HttpRequest>> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

// An error of kHttpErrorDomain with its description (and the transport's message, if any).
Error makeHttpError(std::int64_t code, const std::string& description,
                    const std::string& transportMessage = {});
// The kFileManagementError of an answer that could not be written to its file, with the file's
// errno under kFileErrnoKey when there is one (0: none, e.g. an answer longer than asked for).
Error downloadFileError(int fileErrno, const std::string& transportMessage = {});

// Wakes the run loop of a request's starting thread when that thread is still alive.
void wakeStarter(HttpRequest::Impl& d);
// Registers the calling thread's run loop as one that may be woken (kept until the thread ends).
RunLoop* registerStarterLoop();

}  // namespace ns::net
