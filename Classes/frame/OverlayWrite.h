#pragma once
// A change the person waits for under the main window's activity overlay (a folder made, a
// contact saved, an event deleted), which the overlay's Cancel ends as it ends the reads there
// (OverlayWait).
//
// A write the server may already have taken cannot be known undone, so a cancelled one is said,
// once, in an alert (stoppedText()); the caller then lists again what it changed, so that the
// screen shows what the server holds, keeps open whatever the person typed, and reports nothing
// as saved. Main thread only.
#include <functional>
#include <memory>
#include <string>

class OverlayWait;

namespace OverlayWrite {

// Runs write() on the calling (main) thread under a wait of its own, its requests watching the
// overlay's Cancel (the main run loop is served while they wait). Answers false when the Cancel
// ended it: the person has then been told (sayStopped(then)) and what write() got is to be
// dropped.
bool here(const std::function<void()>& write, std::function<void()> then = nullptr);
// The same with the overlay saying `text` ("Changing password...") in place of the loading text.
bool here(const std::string& text, const std::function<void()>& write, std::function<void()> then = nullptr);

// The write under `wait` (made elsewhere, on a worker) has ended: finish()es the wait and, when
// the Cancel ended it, says so. Answers whether the result may be applied.
bool finish(const std::shared_ptr<OverlayWait>& wait);

// The alert of a cancelled write; `then` runs once it is closed (the editor offered again).
void sayStopped(std::function<void()> then = nullptr);
std::string stoppedText();

}  // namespace OverlayWrite
