#pragma once
// Bookkeeping shared by the controllers: how many animated transitions (presentations,
// dismissals, pushes, pops, rotations) are still running, and the warnings the platform
// would log (a presentation that cannot happen, a dismissal during another transition ...).

#include <string>
#include <vector>

namespace ui {

class ViewController;

class Transitions {
public:
    static void begin();
    static void end();
    static int inProgress();
    // Runs the main run loop until no transition is running, at most `timeout` seconds of real time.
    // True when none is left.
    static bool settle(double timeout = 10);

    // Records a warning (and writes it to stderr, as the platform logs it).
    static void warn(const std::string& message);
    static const std::vector<std::string>& warnings();
    static void clearWarnings();
    // Forgets running transitions and warnings (tests).
    static void reset();

    // "<ClassName "title">" for warnings and screen descriptions.
    static std::string describe(const ViewController* controller);
};

}  // namespace ui
