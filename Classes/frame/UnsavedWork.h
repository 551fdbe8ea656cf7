#pragma once
// UnsavedWork: what a screen holds that the person typed or took and has not saved yet (a memo's
// text, a camera photo awaiting its save bar), kept for the account the screen was opened under
// when a sign-out nobody chose closes it, and opened again at that account's next sign-in.
//
// A screen that can hold such work derives from HoldsUnsavedWork: it records, when it is made,
// the account signed in then, and answers heldWork() with what it holds now. The forced sign-out
// asks every screen of the window (the presented ones and the tab screens) before any is closed
// and hands each answer to the keeper (PersonalItems::keepUnsavedWork), as the account's. At the
// account's next sign-in, once the main window shows nothing over itself, each kept work is handed
// to the reopener of its kind (set by the module of its screen), one after another, each said; the
// reopened screen lets go of the keep only when its save is known done or the person discards the
// work there (workSettled()).
//
// Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CloudServiceSDK/CloudService/QueueAccount.h"
#include "platform/foundation/Value.h"

namespace ui {
class ViewController;
}

// What one screen holds.
struct HeldWork {
    std::string kind;  // the screen's kind, the key of its reopener
    std::string name;  // the name the person knows it by
    ns::Value state;   // what reopening needs (a dictionary)
};

class HoldsUnsavedWork {
public:
    // Records the account signed in now (the settings' account in an offline session).
    HoldsUnsavedWork();
    virtual ~HoldsUnsavedWork() = default;

    // What the screen holds now; nullopt when nothing was typed or all is saved.
    virtual std::optional<HeldWork> heldWork() const = 0;

    const std::optional<QueueAccount>& openedBy() const { return openedBy_; }
    // The keep the screen holds the work of ("" when none).
    const std::string& keptPath() const { return keptPath_; }
    // The screen holds the work kept at path, of account (a reopened one, or one kept again).
    void holdKeptWork(const std::string& path, const QueueAccount& account);

protected:
    // The screen's save is known done, or the person discarded the work there: its keep goes.
    void workSettled();
    // New work begins on a screen that outlives a session (a tab screen): it is the account's
    // signed in now (the settings' in an offline session), as if the screen were made now. A keep
    // the screen held stays kept for its own account, never replaced by the new work.
    void workBegun();
    // The screen lets go of what it showed (a sign-out took it): its keep stays for its account.
    void workLeft() { keptPath_.clear(); }

private:
    std::optional<QueueAccount> openedBy_;
    std::string keptPath_;
};

class UnsavedWork {
public:
    UnsavedWork() = delete;

    // Reopens kept work of its kind over the window (presenting a screen, or handing it to a tab
    // screen); answers the screen that holds it now, nullptr when it cannot be reopened (it stays
    // kept).
    using Reopener = std::function<std::shared_ptr<HoldsUnsavedWork>(const HeldWork& work,
                                                                     const std::shared_ptr<ui::ViewController>& window)>;
    static void setReopener(const std::string& kind, Reopener reopener);

    // Keeps the held work of every screen of the window, each as the account it was opened under.
    // Answers how many the device refused (held in memory for this run).
    [[nodiscard]] static std::size_t keepWorkOfScreens(const std::shared_ptr<ui::ViewController>& window);
    // Says once that count works could not be kept on the device (nothing when 0).
    static void sayKeptInMemory(std::size_t count);
    // At a sign-in: the signed-in account's kept work, reopened over the window one after another
    // once it shows nothing over itself; stops when that account is no longer signed in.
    static void reopenKeptWork(const std::shared_ptr<ui::ViewController>& window);

    // The first line of a text, cut to one short line: the name a text is known by.
    static std::string nameOfText(const std::string& text, const std::string& otherwise);
};
