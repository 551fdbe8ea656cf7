/*
 * Adds a memo and a recording for each given day, checking the two folders separately, so that a
 * missing one is made even when the other is there.
 */
#include "tools/emulator/DemoTabFiles.h"

#include "tools/emulator/DemoDayFiles.h"

namespace emu {

int seedDemoTabFiles(FolderTree& tree, const UserRef& user, const std::vector<std::string>& days) {
    int made = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::string memoFolder = "/FOLDER/Memo/" + days[i];
        if (!tree.find(user, memoFolder)) {
            // The number is the day's position in the list, so the second day gets
            // meeting-notes-2.txt.
            tree.addFile(user, memoFolder + "/meeting-notes-" + std::to_string(i + 1) + ".txt",
                         "Weekly meeting\nBudget review moved to Friday.\nOrder the new name cards.\n");
            ++made;
        }
        const std::string recorderFolder = "/FOLDER/Recorder/" + days[i];
        if (!tree.find(user, recorderFolder)) {
            tree.addFile(user, recorderFolder + "/interview-" + std::to_string(i + 1) + ".caf", demoRecordingCaf());
            ++made;
        }
    }
    return made;
}

}  // namespace emu
