#pragma once
// The question before an event is deleted, shared by the month page's day list and the week
// list: "message_question_event_delete" with "alert_yes" and "alert_no". Yes reports
// alertViewTag(tag, 0) to the screen while it still exists; no does nothing.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/AlertView.h"
#include "platform/foundation/Localization.h"

template <class Screen>
void askEventDelete(const std::weak_ptr<Screen>& screen, std::int64_t tag) {
    AlertView::alertWithTitle(ns::localizedString("message_question_event_delete"), std::nullopt,
                              std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
                              std::vector<AlertView::Block>{[screen, tag] {
                                                                if (auto self = screen.lock()) self->alertViewTag(tag, 0);
                                                            },
                                                            [] {}},
                              std::nullopt, nullptr);
}
