/*
 * Brings an outside document into the application in a fixed order: the inbox folder is made, a
 * free name found and the file copied, and only a finished copy's path becomes the URL that is
 * opened.
 */
#include "app/DocumentHandover.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/uikit/controllers/ApplicationDriver.h"

namespace fs = std::filesystem;

namespace host {

std::optional<std::string> copyIntoInbox(const std::string& source, const std::string& inbox, std::string& error) {
    std::error_code ec;
    const fs::path from(source);
    if (!fs::is_regular_file(from, ec)) {
        error = "cannot open " + source + ": not a readable file";
        return std::nullopt;
    }
    fs::create_directories(inbox, ec);
    // symlink_status does not follow links, so an inbox path that is itself a symbolic link is
    // refused even when it leads to a folder.
    if (ec || !fs::is_directory(fs::symlink_status(inbox, ec))) {
        error = "cannot make the inbox folder " + inbox;
        return std::nullopt;
    }
    ::chmod(inbox.c_str(), 0700);
    const std::string stem = from.stem().string();
    const std::string extension = from.extension().string();
    // For "report.pdf" the names tried are "report.pdf", "report-1.pdf" and so on up to
    // "report-9999.pdf"; "a.tar.gz" gives "a.tar-1.gz", since only the last extension is split
    // off.
    for (int n = 0; n < 10000; ++n) {
        const std::string name = n == 0 ? from.filename().string() : stem + "-" + std::to_string(n) + extension;
        const fs::path to = fs::path(inbox) / name;
        // A dangling link counts as a taken name too.
        if (fs::exists(fs::symlink_status(to, ec))) continue;
        // With copy_options::none a file that appeared since the check makes the copy fail instead
        // of being overwritten.
        if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
            error = "cannot copy " + source + " into " + inbox + ": " + ec.message();
            return std::nullopt;
        }
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, ec);
        return to.string();
    }
    error = "no free name for " + from.filename().string() + " in " + inbox;
    return std::nullopt;
}

std::string fileURLOfPath(const std::string& path) {
    return "file://" + ns::percentEncode(path, ns::CharacterSet::URLPathAllowed());
}

bool handOverDocument(const std::string& source, std::string& error) {
    const std::string inbox = (fs::path(ns::FileManager::documentsDirectory()) / "Inbox").string();
    auto copy = copyIntoInbox(source, inbox, error);
    if (!copy) return false;
    ui::ApplicationDriver::openURL(fileURLOfPath(*copy));
    return true;
}

}  // namespace host
