/*
 * Turns a list of button titles into blocks that each report their own index to one shared object,
 * which passes it on to the completion.
 */
#include "Classes/frame/AlertViewSync.h"

#include "Classes/frame/AlertView.h"

void AlertViewSync::createNewSyncAlertView(const std::optional<std::string>& title,
                                           const std::optional<std::string>& message, Completion completion,
                                           const std::vector<std::string>& buttonTitles) {
    auto sync = std::make_shared<AlertViewSync>();
    std::vector<AlertView::Block> blocks;
    for (std::size_t i = 0; i < buttonTitles.size(); ++i) {
        // The index is captured by value, so the third button reports 2. The default button of an
        // empty list has no such block, so tapping it leaves the completion uncalled.
        blocks.push_back([sync, i] { sync->alertViewTag(0, static_cast<std::int64_t>(i)); });
    }
    sync->completion = std::move(completion);
    AlertView::alertWithTitle(title, message, buttonTitles, blocks, std::nullopt, nullptr);
}

void AlertViewSync::alertViewTag(std::int64_t tag, std::int64_t didDismissWithButtonIndex) {
    (void)tag;
    res = didDismissWithButtonIndex;
    if (completion) completion(didDismissWithButtonIndex);
}
