#pragma once
// A change the person waits for under the main window's activity overlay (a folder made, a
// contact saved, an event deleted), which the overlay's Cancel ends as it ends the reads there
// (OverlayWait).
//
// A write the server may already have taken is never left unknown. The Cancel frees the person
// at once: the wait ends, the write's transfer goes on by itself (within its own time-out), and
// its answer tells what became of it. That is said once it is known, where the person is: made
// after all (the screen then shows it: AfterStop::showMade, e.g. an editor closes), not made
// (the editor is offered again: AfterStop::offerAgain), or unknown (no answer came: the person is
// asked to look before making it again). Until it is known, no write that could make the same
// thing again is made here: one asked meanwhile with the same target (the same record, the same
// folder and name, the stopped write's retry) is refused and said, naming what is awaited, so that
// a stopped create cannot be made a second time; a write to another record or folder goes. A
// target is a path on the server (a folder and one inside it meet: a folder's create waits for its
// parent's rename) or a key of its own (a new record's form: draftTarget()); a write that names no
// target meets every one. The wait is bounded: an outcome not known kOutcomeAwaitedAtMostSeconds
// after the stop is said as unknown then, and writes to its target go again. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OverlayWait;

namespace OverlayWrite {

// What a screen does once a stopped write's outcome is known (after its alert is closed).
struct AfterStop {
    std::function<void()> offerAgain;  // not made: the person may make it again
    std::function<void()> showMade;    // made after all: the screen shows it (an editor closes)
    // Made (when showMade is not given) or unknown: the screen reads what the server holds.
    std::function<void()> relist;
    // What the write makes, as the person named it (a folder's name, a contact's): said when a
    // write is refused while this one's outcome is awaited. Empty: "the change you stopped".
    std::string what;
    // What the write changes (see above): a write is refused while a stopped write whose targets
    // meet its own is awaited. None: it meets every write (waits for all, and all wait for it).
    std::vector<std::string> targets;
};

// A target of its own for a record not made yet (a new contact's form), so that the form's Save
// again waits for its stopped save while other forms' saves go: `kind` is the records' folder.
std::string draftTarget(const std::string& kind);

// How long after a stop its outcome is awaited at most (above the requests' own time-out, which
// ends a transfer left without an answer first).
inline constexpr double kOutcomeAwaitedAtMostSeconds = 90;

// Runs write() on the calling (main) thread under a wait of its own, its requests watching the
// overlay's Cancel (the main run loop is served while they wait). Answers false when the Cancel
// ended it (what write() got is to be dropped; its outcome is said later, see above) or when
// an earlier stopped write's outcome is still awaited (said, write() not run).
[[nodiscard]] bool here(const std::function<void()>& write, AfterStop after = {});
// The same with the overlay saying `text` ("Changing password...") in place of the loading text.
[[nodiscard]] bool here(const std::string& text, const std::function<void()>& write, AfterStop after = {});

// Whether a stopped write's outcome is still awaited: any (no targets), or one whose targets meet
// these (a write to them would be refused).
bool outcomeAwaited(const std::vector<std::string>& targets = {});

// For a write whose requests are made elsewhere (on a worker, or in steps): a wait started as
// OverlayWait::start() does, its writes kept to be learned; nullptr, said, while a stopped
// write's outcome is awaited whose targets meet `targets` (finish() is then given the same).
std::shared_ptr<OverlayWait> start(const std::vector<std::string>& targets = {});
// Marks a wait started otherwise (a read that goes on into a write) as one whose writes are
// learned; before its writes are made.
void learnWritesOf(const std::shared_ptr<OverlayWait>& wait);
// The write under `wait` has ended: finish()es the wait and, when the Cancel ended it, learns and
// says its outcome as here() does. Answers whether the result may be applied.
[[nodiscard]] bool finish(const std::shared_ptr<OverlayWait>& wait, AfterStop after = {});

// The texts of a stopped write's outcomes.
std::string madeText();
std::string notMadeText();
std::string unknownText();
// The refusal while a stopped write's outcome is awaited: names the first one awaited whose targets
// meet `targets` (any, when none), if named.
std::string awaitedText(const std::vector<std::string>& targets = {});

}  // namespace OverlayWrite
