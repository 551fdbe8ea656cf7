#pragma once
// The desktop window of cloud-client, over SDL2: shows the screen (renderScreen, drawn again
// only when the tree changed, at the window's scale) and turns the window's events into
// HostEvents for the InputRouter. The pinch key is Alt. The window appears with its first
// frame; the general pasteboard is joined to the desktop's clipboard (ClipboardBridge) and the
// keyboard is a hardware one (no on-screen keyboard). Waiting happens in SDL's event queue,
// no longer than until the main run loop's next timer; the run loop's wake-up hook posts an
// event to end the wait when work is queued from another thread.
//
// The input script (--input) is pushed into SDL's own event queue as the window system's
// events would be, so it takes the same path as the user's input.
//
// The window stays live while the main thread waits in a nested run of the main run loop (a
// synchronous request with its "Loading..." overlay and Cancel button): the host is the run
// loop's waiter, so a nested run that has nothing to do draws what changed and takes the
// window's events as the top-level loop does (see serveNestedWait). A close asked for in such
// a wait hides the window, cancels the requests the main thread waits for, and ends the
// application once the waits have returned to the top-level loop.
//
// Main thread only (the wake-up hook is the one part called from other threads).

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/HostSession.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

class SdlWindowHost : public ui::ApplicationHost {
public:
    explicit SdlWindowHost(HostSession& session);
    ~SdlWindowHost() override;
    SdlWindowHost(const SdlWindowHost&) = delete;
    SdlWindowHost& operator=(const SdlWindowHost&) = delete;

    // Opens the window; false (with `error`) when there is no display.
    bool open(std::string& error);

    // Why the client cannot start, shown in a message window on the desktop where one can be
    // shown (a person who started it from the desktop sees no error stream); false without a
    // display. Waits until the person closes it.
    static bool showStartFailure(const std::string& reason);

    void applicationDidLaunch() override;
    void update() override;
    bool waitForEvents(double seconds) override;
    void applicationWillEnd() override;
    void applicationWillExit() override;

    // The window (nullptr until open()); for tests.
    SDL_Window* window() const { return window_; }

private:
    // Where a close of the window stands: none; asked for inside a nested wait (the window is
    // hidden and the main thread's requests are cancelled until the waits have returned); seen
    // by the top-level loop, which ends the application.
    enum class QuitState { None, AskedDuringWait, Ending };

    bool handle(const SDL_Event& event);
    // Waits up to `seconds` (infinity: until one comes) for the window's events and handles
    // them; answers whether any came other than the host's own wake-ups and marks.
    bool takeEvents(double seconds);
    void takeEvent(const SDL_Event& event);
    // The run loop's waiter (RunLoop::setWaiter): a nested run's wait until the clock date.
    bool serveNestedWait(double date);
    void quitAsked();
    void draw(bool present);
    // With CC_STARTUP_PROBE=1: says when the first frame was shown and ends the process.
    void reportFirstFrame();
    bool writeWindowSnapshot(const std::string& path);
    // The input script's window-shot: the frame the window shows, without drawing anything new.
    bool writePresentedWindow(const std::string& path);
    void pushScriptFrom(std::shared_ptr<std::vector<HostEvent>> events, std::size_t index);
    void pushScriptEvent(const HostEvent& event);
    // Runs `then` on the main run loop once the events pushed before it have been handled.
    void pushMark(std::function<void()> then);

    HostSession& session_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    std::uint32_t textureFormat_ = 0;
    std::uint32_t wakeEventType_ = 0;
    // One wake-up event in the queue at a time.
    std::shared_ptr<std::atomic<bool>> wakePending_ = std::make_shared<std::atomic<bool>>(false);
    std::uint32_t markEventType_ = 0;
    std::deque<std::function<void()>> marks_;
    bool pinchKeyDown_ = false;
    bool leftButtonDown_ = false;
    QuitState quit_ = QuitState::None;
    int nestedWaits_ = 0;  // nested runs of the main run loop waiting in serveNestedWait
    bool drawing_ = false;
    bool shown_ = false;  // the window is hidden until its first frame is drawn
};

}  // namespace host
