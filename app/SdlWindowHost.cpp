#include "app/SdlWindowHost.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/ClipboardBridge.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/controls/Keyboard.h"

namespace host {
namespace {

// The desktop's clipboard through SDL (text only).
class SdlClipboard : public DesktopClipboard {
public:
    std::optional<std::string> text() override {
        if (!SDL_HasClipboardText()) return std::nullopt;
        char* text = SDL_GetClipboardText();
        if (!text) return std::nullopt;
        std::string out(text);
        SDL_free(text);
        return out;
    }
    void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
};

}  // namespace

SdlWindowHost::SdlWindowHost(HostSession& session) : session_(session) {}

bool SdlWindowHost::showStartFailure(const std::string& reason) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return false;
    const std::string text = "Cloud client cannot start:\n\n" + reason +
                             "\n\nIts data folder must lie on a disk that can be written and has room.";
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Cloud client", text.c_str(), nullptr) == 0;
}

SdlWindowHost::~SdlWindowHost() {
    applicationWillExit();
}

bool SdlWindowHost::open(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display for a window (") + SDL_GetError() + "); use --headless";
        return false;
    }
    const int w = static_cast<int>(Viewport::kScreenWidth);
    const int h = static_cast<int>(Viewport::kScreenHeight);
    // Hidden until its first frame is drawn, so that it never shows an empty black area.
    window_ = SDL_CreateWindow("Cloud client", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!window_ || !renderer_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, w / 4, h / 4);
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    session_.viewport().resize(pw, ph);
    wakeEventType_ = SDL_RegisterEvents(2);
    markEventType_ = wakeEventType_ + 1;
    ns::RunLoop::main().setWakeUpHook([type = wakeEventType_, pending = wakePending_] {
        if (pending->exchange(true)) return;
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    });
    ns::RunLoop::main().setWaiter([this](double date) { return serveNestedWait(date); });
    SDL_StartTextInput();
    // A desktop has a hardware keyboard: no on-screen keyboard covers the screen.
    ui::Keyboard::setHardwareKeyboard(true);
    ClipboardBridge::install(std::make_shared<SdlClipboard>());
    return true;
}

void SdlWindowHost::applicationWillExit() {
    if (!window_ && !renderer_) return;
    ns::RunLoop::main().setWaiter({});
    ns::RunLoop::main().setWakeUpHook({});
    ClipboardBridge::install(nullptr);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    // No SDL_Quit(): it unloads the libraries SDL opened (X11, D-Bus), whose process-wide state
    // is then reported as leaks of unknown modules; the connection ends with the process.
}

void SdlWindowHost::applicationDidLaunch() {
    std::vector<HostEvent> events;
    std::string error;
    if (!session_.loadInputScript(events, error)) {
        std::fprintf(stderr, "cloud-client: %s\n", error.c_str());
        ui::exitApplication(2);
        return;
    }
    pushScriptFrom(std::make_shared<std::vector<HostEvent>>(std::move(events)), 0);
    session_.handOverDocument();
    session_.openViewWhenSignedIn();
}

void SdlWindowHost::pushScriptFrom(std::shared_ptr<std::vector<HostEvent>> events, std::size_t index) {
    // Everything up to the next pause goes into the window's queue at once; after the pause, the
    // rest. A shot and the end of the script wait in the queue behind the events pushed before
    // them, so they come once the host has handled those (however long a busy machine takes).
    for (; index < events->size(); ++index) {
        const HostEvent& event = (*events)[index];
        if (event.kind == HostEvent::Kind::Wait) {
            ns::RunLoop::main().performAfter(event.seconds, [this, events, index] { pushScriptFrom(events, index + 1); });
            return;
        }
        if (event.kind == HostEvent::Kind::Await) {
            // Looked for once the events before it are handled.
            pushMark([this, events, index] {
                session_.awaitThen((*events)[index], [this, events, index] { pushScriptFrom(events, index + 1); });
            });
            return;
        }
        if (event.kind == HostEvent::Kind::Shot || event.kind == HostEvent::Kind::WindowShot) {
            pushMark([this, events, index] {
                const HostEvent& shot = (*events)[index];
                const bool ok = shot.kind == HostEvent::Kind::Shot ? writeScreenPng(shot.text) : writePresentedWindow(shot.text);
                if (!ok) std::fprintf(stderr, "cloud-client: cannot write %s\n", shot.text.c_str());
                pushScriptFrom(events, index + 1);
            });
            return;
        }
        pushScriptEvent(event);
    }
    pushMark([this] { session_.scheduleSnapshot([this](const std::string& path) { return writeWindowSnapshot(path); }); });
}

void SdlWindowHost::pushMark(std::function<void()> then) {
    marks_.push_back(std::move(then));
    SDL_Event e{};
    e.type = markEventType_;
    SDL_PushEvent(&e);
}

void SdlWindowHost::pushScriptEvent(const HostEvent& event) {
    SDL_Event e{};
    Uint32 windowId = SDL_GetWindowID(window_);
    auto x = static_cast<Sint32>(std::lround(event.x));
    auto y = static_cast<Sint32>(std::lround(event.y));
    auto key = [&](SDL_Keycode code, Uint16 mod) {
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.windowID = windowId;
        k.key.state = SDL_PRESSED;
        k.key.keysym.sym = code;
        k.key.keysym.mod = mod;
        SDL_PushEvent(&k);
        k.type = SDL_KEYUP;
        k.key.state = SDL_RELEASED;
        SDL_PushEvent(&k);
    };
    switch (event.kind) {
        case HostEvent::Kind::PointerDown:
        case HostEvent::Kind::PointerUp: {
            bool down = event.kind == HostEvent::Kind::PointerDown;
            if (down && event.pinch) {
                SDL_Event k{};
                k.type = SDL_KEYDOWN;
                k.key.windowID = windowId;
                k.key.keysym.sym = SDLK_LALT;
                SDL_PushEvent(&k);
            }
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = windowId;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
            if (!down && pinchKeyDown_) {
                SDL_Event k{};
                k.type = SDL_KEYUP;
                k.key.windowID = windowId;
                k.key.keysym.sym = SDLK_LALT;
                SDL_PushEvent(&k);
            }
            break;
        }
        case HostEvent::Kind::PointerMove:
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = windowId;
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = x;
            e.motion.y = y;
            SDL_PushEvent(&e);
            break;
        case HostEvent::Kind::Wheel:
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = windowId;
            e.wheel.x = static_cast<Sint32>(event.wheelX);
            e.wheel.y = static_cast<Sint32>(event.wheelY);
            e.wheel.preciseX = static_cast<float>(event.wheelX);
            e.wheel.preciseY = static_cast<float>(event.wheelY);
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            e.wheel.mouseX = x;
            e.wheel.mouseY = y;
            SDL_PushEvent(&e);
            break;
        case HostEvent::Kind::Text: {
            // SDL carries up to 31 bytes a text event: split at character boundaries.
            std::size_t at = 0;
            while (at < event.text.size()) {
                std::size_t n = std::min<std::size_t>(event.text.size() - at, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
                while (n > 0 && at + n < event.text.size() &&
                       (static_cast<unsigned char>(event.text[at + n]) & 0xC0) == 0x80)
                    --n;
                SDL_Event t{};
                t.type = SDL_TEXTINPUT;
                t.text.windowID = windowId;
                std::memcpy(t.text.text, event.text.data() + at, n);
                SDL_PushEvent(&t);
                at += n;
            }
            break;
        }
        case HostEvent::Kind::Key:
            switch (event.key) {
                case HostKey::Backspace: key(SDLK_BACKSPACE, KMOD_NONE); break;
                case HostKey::Return: key(SDLK_RETURN, KMOD_NONE); break;
                case HostKey::Copy: key(SDLK_c, KMOD_LCTRL); break;
                case HostKey::Cut: key(SDLK_x, KMOD_LCTRL); break;
                case HostKey::Paste: key(SDLK_v, KMOD_LCTRL); break;
                case HostKey::SelectAll: key(SDLK_a, KMOD_LCTRL); break;
                case HostKey::Tab: key(SDLK_TAB, KMOD_NONE); break;
                case HostKey::BackTab: key(SDLK_TAB, KMOD_LSHIFT); break;
                case HostKey::Left: key(SDLK_LEFT, KMOD_NONE); break;
                case HostKey::Right: key(SDLK_RIGHT, KMOD_NONE); break;
                case HostKey::Up: key(SDLK_UP, KMOD_NONE); break;
                case HostKey::Down: key(SDLK_DOWN, KMOD_NONE); break;
                case HostKey::Home: key(SDLK_HOME, KMOD_NONE); break;
                case HostKey::End: key(SDLK_END, KMOD_NONE); break;
                case HostKey::Delete: key(SDLK_DELETE, KMOD_NONE); break;
                case HostKey::Escape: key(SDLK_ESCAPE, KMOD_NONE); break;
                case HostKey::None: break;
            }
            break;
        case HostEvent::Kind::Minimised:
        case HostEvent::Kind::Restored:
        case HostEvent::Kind::FocusLost:
        case HostEvent::Kind::FocusGained:
            // As the window manager reports them (the window itself is left as it is).
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = windowId;
            e.window.event = event.kind == HostEvent::Kind::Minimised  ? SDL_WINDOWEVENT_MINIMIZED
                             : event.kind == HostEvent::Kind::Restored ? SDL_WINDOWEVENT_RESTORED
                             : event.kind == HostEvent::Kind::FocusLost ? SDL_WINDOWEVENT_FOCUS_LOST
                                                                        : SDL_WINDOWEVENT_FOCUS_GAINED;
            SDL_PushEvent(&e);
            break;
        case HostEvent::Kind::Quit:
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = windowId;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
            break;
        default:
            break;
    }
}

bool SdlWindowHost::handle(const SDL_Event& e) {
    InputRouter& input = session_.input();
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int pw = 0, ph = 0;
                SDL_GetRendererOutputSize(renderer_, &pw, &ph);
                input.handle(HostEvent::resized(pw, ph));
                session_.redraw().invalidate();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
                       e.window.event == SDL_WINDOWEVENT_SHOWN) {
                session_.redraw().invalidate();
            }
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) input.handle(HostEvent{HostEvent::Kind::Minimised});
            if (e.window.event == SDL_WINDOWEVENT_RESTORED) input.handle(HostEvent{HostEvent::Kind::Restored});
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.handle(HostEvent{HostEvent::Kind::FocusLost});
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input.handle(HostEvent{HostEvent::Kind::FocusGained});
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            SDL_Keycode sym = e.key.keysym.sym;
            if (sym == SDLK_LALT || sym == SDLK_RALT) {
                pinchKeyDown_ = down;
                return true;
            }
            if (!down) return true;
            bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            if (sym == SDLK_BACKSPACE) input.handle(HostEvent::pressed(HostKey::Backspace));
            if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) input.handle(HostEvent::pressed(HostKey::Return));
            if (ctrl && sym == SDLK_c) input.handle(HostEvent::pressed(HostKey::Copy));
            if (ctrl && sym == SDLK_x) input.handle(HostEvent::pressed(HostKey::Cut));
            if (ctrl && sym == SDLK_v) input.handle(HostEvent::pressed(HostKey::Paste));
            if (ctrl && sym == SDLK_a) input.handle(HostEvent::pressed(HostKey::SelectAll));
            const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            switch (sym) {
                case SDLK_TAB: input.handle(HostEvent::pressed(shift ? HostKey::BackTab : HostKey::Tab)); break;
                case SDLK_LEFT: input.handle(HostEvent::pressed(HostKey::Left)); break;
                case SDLK_RIGHT: input.handle(HostEvent::pressed(HostKey::Right)); break;
                case SDLK_UP: input.handle(HostEvent::pressed(HostKey::Up)); break;
                case SDLK_DOWN: input.handle(HostEvent::pressed(HostKey::Down)); break;
                case SDLK_HOME: input.handle(HostEvent::pressed(HostKey::Home)); break;
                case SDLK_END: input.handle(HostEvent::pressed(HostKey::End)); break;
                case SDLK_DELETE: input.handle(HostEvent::pressed(HostKey::Delete)); break;
                case SDLK_ESCAPE: input.handle(HostEvent::pressed(HostKey::Escape)); break;
                default: break;
            }
            return true;
        }
        case SDL_TEXTINPUT:
            input.handle(HostEvent::typed(e.text.text));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return true;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                bool pinch = pinchKeyDown_ || (SDL_GetModState() & KMOD_ALT) != 0;
                leftButtonDown_ = true;
                input.handle(HostEvent::pointer(HostEvent::Kind::PointerDown, e.button.x, e.button.y, pinch));
            } else {
                leftButtonDown_ = false;
                input.handle(HostEvent::pointer(HostEvent::Kind::PointerUp, e.button.x, e.button.y));
            }
            return true;
        case SDL_MOUSEMOTION:
            if (leftButtonDown_) input.handle(HostEvent::pointer(HostEvent::Kind::PointerMove, e.motion.x, e.motion.y));
            return true;
        case SDL_MOUSEWHEEL: {
            double sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
            input.handle(HostEvent::wheel(e.wheel.mouseX, e.wheel.mouseY, -sign * e.wheel.preciseX, sign * e.wheel.preciseY));
            return true;
        }
        default:
            if (e.type == wakeEventType_) wakePending_->store(false);
            if (e.type == markEventType_ && !marks_.empty()) {
                // After what the events before it queued on the main run loop.
                ns::RunLoop::main().perform(std::move(marks_.front()));
                marks_.pop_front();
            }
            return true;
    }
}

bool SdlWindowHost::waitForEvents(double seconds) {
    if (quit_ == QuitState::None) takeEvents(seconds);
    if (quit_ == QuitState::None) return true;
    applicationWillEnd();
    return false;
}

void SdlWindowHost::applicationWillEnd() {
    // Back at the top: the waits a close cancelled have returned; the flag the last of them
    // raised, or a pause after them, is lowered, so that what the application does on its way
    // out is not cancelled.
    if (quit_ == QuitState::AskedDuringWait) {
        requestCancelFlag.store(false);
        RequestCancel::waitsMayRunAgain();
    }
    if (quit_ != QuitState::None) quit_ = QuitState::Ending;
}

bool SdlWindowHost::takeEvents(double seconds) {
    SDL_Event e;
    bool got;
    if (std::isinf(seconds)) {
        got = SDL_WaitEvent(&e) == 1;
    } else {
        // Whole milliseconds, rounded up, so that the timer is due when the wait ends.
        double ms = std::ceil(seconds * 1000.0);
        got = ms <= 0 ? SDL_PollEvent(&e) == 1 : SDL_WaitEventTimeout(&e, static_cast<int>(std::min(ms, 3.6e6))) == 1;
    }
    bool delivered = false;
    while (got) {
        if (e.type != wakeEventType_ && e.type != markEventType_) delivered = true;
        takeEvent(e);
        got = SDL_PollEvent(&e) == 1;
    }
    return delivered;
}

void SdlWindowHost::takeEvent(const SDL_Event& e) {
    // Once the window was closed only the host's own events count: the person's input is for
    // a window that is gone.
    if (quit_ != QuitState::None && e.type != wakeEventType_ && e.type != markEventType_) return;
    if (!handle(e)) quitAsked();
}

void SdlWindowHost::quitAsked() {
    if (quit_ != QuitState::None) return;
    if (nestedWaits_ == 0) {
        // The waits on workers (a read behind the overlay) end now, not when their server
        // answers; what the application does on its way out may wait again.
        quit_ = QuitState::Ending;
        RequestCancel::cancelEveryWait();
        RequestCancel::waitsMayRunAgain();
        return;
    }
    // The code that waits is still on the stack: the window cannot go from under it. The person
    // sees it go at once, every request waited for ends as cancelled, on whatever thread and
    // whatever it watches (the process-wide flag, or the cancel of a wait of its own, as the
    // overlay's Cancel would end it), and the top-level loop ends the application once the waits
    // have returned.
    quit_ = QuitState::AskedDuringWait;
    if (window_) SDL_HideWindow(window_);
    requestCancelFlag.store(true);
    RequestCancel::cancelEveryWait();
}

// A nested run of the main run loop (code on the main thread waiting for a request, a worker or
// a pause in runUntil/runOnce) that has nothing due waits here instead of on the run loop's own
// signal, so the window stays live as in the top-level loop: what changed is drawn (when the
// redraw tracking says so, at this turn point of the loop, never in the middle of a block), and
// the window's events are taken and handled by the same handle() as at the top, with no longer
// a wait than until the loop's next date (the wake-up hook's event ends it earlier). Input
// handled here runs inside the waiting code: a click reaches the "Loading..." overlay, which
// covers the screen and takes the touches meant for what lies beneath, and its Cancel button,
// whose flag ends the wait. A resize updates the viewport and is drawn at the next turn. A
// close cannot tear the window down under the waiting code: see quitAsked(). Before the first
// frame the window stays hidden as at the top (its first frame comes from the top-level loop).
bool SdlWindowHost::serveNestedWait(double date) {
    if (!renderer_) return false;
    // While a close is pending every wait is cancelled as a request's would be: the one that was
    // under way, and any the code starts as it unwinds from it.
    if (quit_ == QuitState::AskedDuringWait) requestCancelFlag.store(true);
    if (shown_ && quit_ == QuitState::None && !drawing_ && session_.redraw().needsRedraw()) draw(true);
    ++nestedWaits_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{nestedWaits_};
    const double seconds = std::isinf(date) ? date : std::max(0.0, date - ns::now());
    return takeEvents(seconds);
}

void SdlWindowHost::draw(bool present) {
    Viewport& viewport = session_.viewport();
    double scale = viewport.scale();
    if (scale <= 0) return;
    // A wait inside the drawing (a layout that waits) takes events but does not draw again.
    drawing_ = true;
    std::uint64_t laidOut = 0;
    auto image = renderScreen(scale, &laidOut);
    drawing_ = false;
    session_.redraw().didDraw(laidOut);
    if (!image || !image->bitmap()) return;
    const auto& bitmap = *image->bitmap();
    Uint32 format = bitmap.format() == cg::PixelFormat::ARGB32 ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
    if (!texture_ || textureWidth_ != bitmap.width() || textureHeight_ != bitmap.height() || textureFormat_ != format) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, bitmap.width(), bitmap.height());
        textureWidth_ = bitmap.width();
        textureHeight_ = bitmap.height();
        textureFormat_ = format;
        if (!texture_) return;
    }
    SDL_UpdateTexture(texture_, nullptr, bitmap.data(), bitmap.stride());
    cg::Rect d = viewport.destination();
    SDL_Rect dest{static_cast<int>(std::lround(d.origin.x)), static_cast<int>(std::lround(d.origin.y)), bitmap.width(),
                  bitmap.height()};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    if (present) SDL_RenderPresent(renderer_);
}

void SdlWindowHost::reportFirstFrame() {
    // The start-up benchmark (bench/startup_bench.cpp): the moment the first frame is on screen,
    // on the clock its launcher reads, and the end of the run, which is not part of the launch.
    const char* probe = std::getenv("CC_STARTUP_PROBE");
    if (!probe || std::strcmp(probe, "1") != 0) return;
    SDL_RenderFlush(renderer_);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    std::_Exit(0);
}

void SdlWindowHost::update() {
    if (!renderer_) return;
    if (!shown_) {
        // The first frame is ready: the window appears with it.
        shown_ = true;
        SDL_ShowWindow(window_);
        draw(true);
        reportFirstFrame();
        return;
    }
    if (quit_ != QuitState::None || drawing_ || !session_.redraw().needsRedraw()) return;
    draw(true);
}

bool SdlWindowHost::writeWindowSnapshot(const std::string& path) {
    if (!renderer_) return false;
    // What the window shows, read back from the renderer before it is presented.
    draw(false);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    cg::Bitmap pixels(w, h, cg::PixelFormat::RGB24);
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), pixels.stride()) == 0;
    SDL_RenderPresent(renderer_);
    return ok && pixels.writePNG(path);
}

bool SdlWindowHost::writePresentedWindow(const std::string& path) {
    // The last frame drawn, copied to the renderer again and read back: what the window shows
    // now, whether or not the host has drawn what changed since.
    if (!renderer_ || !texture_) return false;
    const cg::Rect d = session_.viewport().destination();
    SDL_Rect dest{static_cast<int>(std::lround(d.origin.x)), static_cast<int>(std::lround(d.origin.y)), textureWidth_,
                  textureHeight_};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    cg::Bitmap pixels(w, h, cg::PixelFormat::RGB24);
    const bool ok =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), pixels.stride()) == 0;
    SDL_RenderPresent(renderer_);
    return ok && pixels.writePNG(path);
}

}  // namespace host
