#pragma once
// EventEditViewController: the event editor as the month page opens it, here a recording
// stand-in until the editor itself is built: a real form sheet titled with the class name that
// lists what it was given (eventType: 0 new, 1 a tapped row, 2 show or edit from the option
// menu; the data manager's currentEventIndex when it was made) and closes with its button. Every
// editor made is recorded for tests.
//
// Main thread only; held by std::shared_ptr.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controls/Button.h"

class EventEditViewController : public ui::ViewController {
public:
    struct Opening {
        std::int64_t eventType = 0;
        std::int64_t currentEventIndex = 0;
    };

    // A new editor of that kind; reads currentEventIndex from the data manager and records both.
    static std::shared_ptr<EventEditViewController> create(std::int64_t eventType);

    std::int64_t eventType() const { return opening_.eventType; }
    std::int64_t currentEventIndex() const { return opening_.currentEventIndex; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }

    void loadView() override;

    // Every editor made since the last call, oldest first; clears the record.
    static std::vector<Opening> takeOpenings();

private:
    Opening opening_;
    std::shared_ptr<ui::Button> closeButton_;
};
