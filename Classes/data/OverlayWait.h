#pragma once
// A wait the person sees under the main window's activity overlay, which the overlay's Cancel
// ends: a read of the phone book or the calendar, on a worker or on the main thread.
//
// start() (main thread) puts the overlay up with its cancel button. The requests made for the
// wait watch its cancel (a RequestCancelScope over cancel() on the thread that makes them).
// When the person presses Cancel, every wait started and not yet finished is cancelled at once:
// its request under way ends, its later ones do not go out, and its overlay comes down. The
// reader then drops what it read: finish() (main thread, once) answers false, and the screen
// stays as it was.
#include <functional>
#include <memory>
#include <string>

class RequestCancel;

class OverlayWait : public std::enable_shared_from_this<OverlayWait> {
public:
    static std::shared_ptr<OverlayWait> start();
    // The overlay says `text` (a search's "Searching") in place of the loading text.
    static std::shared_ptr<OverlayWait> start(const std::string& text);
    // Any thread, never waiting for the main one: the wait at once, its overlay put up when the
    // main thread next turns (before what the caller posts there afterwards, its finish()).
    static std::shared_ptr<OverlayWait> startSoon();
    ~OverlayWait();
    OverlayWait(const OverlayWait&) = delete;
    OverlayWait& operator=(const OverlayWait&) = delete;

    // For a RequestCancelScope around the wait's requests (any thread).
    const std::shared_ptr<RequestCancel>& cancel() const { return cancel_; }
    bool cancelled() const;
    // The wait is over: its overlay comes down unless the Cancel took it down. True when the
    // result may be applied (the wait was not cancelled). Later calls answer the same and do
    // nothing else.
    bool finish();

    // A read made on the calling (main) thread under a wait of its own: read() runs with the
    // wait's requests watching its cancel. Answers false when the overlay's Cancel ended it:
    // what read() got is then to be dropped.
    static bool readHere(const std::function<void()>& read);
    static bool readHere(const std::string& text, const std::function<void()>& read);

    // The overlay's Cancel (main thread): cancels every wait started and not finished, taking
    // each one's overlay down. Answers whether there was one.
    static bool cancelAll();
    // Waits started and not finished (main thread).
    static std::size_t liveCount();

    OverlayWait();  // through start()

private:
    void putUp();
    void takeDown();

    std::shared_ptr<RequestCancel> cancel_;
    int overlayShows_ = 0;  // the overlay's shows to take down
    bool finished_ = false;
};
