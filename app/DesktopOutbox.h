#pragma once
// DesktopOutbox: the desktop hand-over of cloud-client. A file the user hands to another
// application is copied into the outbox folder (mode 0700; copies 0600; a name already there
// gets " (n)" before its extension) and the program prints where it went. The application
// "desktop" then also gives the copy to xdg-open, as one argument through posix_spawnp: no shell
// ever sees the name; the child is not waited for, a detached thread reaps it.
//
// Mail from the composer becomes one message file in the outbox; web addresses are listed in
// the outbox's links.txt and, with a display, given to xdg-open the same way.
//
// registerApplications() offers the two handler applications for every file: "outbox" always,
// "desktop" when a display exists and xdg-open was found.
//
// Main thread only (the hand-over's callers); the reaping threads touch nothing of this object.

#include <optional>
#include <string>

#include "platform/uikit/controllers/DesktopHandover.h"

namespace host {

class DesktopOutbox : public ui::DesktopHandover {
public:
    static constexpr const char* kOutboxApplication = "outbox";
    static constexpr const char* kDesktopApplication = "desktop";

    // xdgOpen: the program's path, empty when there is none (or no display).
    DesktopOutbox(std::string outboxFolder, std::string xdgOpen);

    // $XDG_DATA_HOME/cloud-client/outbox, else ~/.local/share/cloud-client/outbox.
    static std::string defaultOutbox(const std::optional<std::string>& xdgDataHome,
                                     const std::optional<std::string>& home);
    // The first executable file of that name in the PATH value's folders.
    static std::optional<std::string> findOnPath(const std::string& program, const std::optional<std::string>& path);
    // A display exists (DISPLAY or WAYLAND_DISPLAY set).
    static bool hasDisplay();

    void registerApplications() const;

    bool openFile(const std::string& path, const std::string& applicationIdentifier) override;
    // Writes the mail as one message file ("mail-<time>-<n>.eml", mode 0600) into the outbox
    // and prints where. Refuses (false, nothing written) a draft whose headers would hold a
    // control character.
    bool sendMail(const ui::MailDraft& draft) override;
    // Why the draft would not be written, in words for the person; none when it would be. Each
    // recipient must be one address ("local@domain" or "Name <local@domain>"): a pasted text that
    // holds two, or a header of its own, is refused, naming it.
    std::optional<std::string> mailRefusal(const ui::MailDraft& draft) const override;
    static std::optional<std::string> refusalOfMail(const ui::MailDraft& draft);
    // http and https addresses: appended to "links.txt" in the outbox (one a line) and, with
    // xdg-open, given to it as one argument. Any other address is refused.
    bool openURL(const std::string& url) override;
    bool canOpenURL(const std::string& url) const override;

    // The message text of a draft (RFC 5322; non-ASCII header texts and display names RFC
    // 2047-encoded; attachment names as RFC 2231 parameters with an ASCII fallback; body and
    // attachments as base64 MIME parts); none when refusalOfMail refuses the draft.
    // `date` is the RFC 5322 date text, `boundary` the multipart boundary.
    static std::optional<std::string> formatMail(const ui::MailDraft& draft, const std::string& date,
                                                 const std::string& boundary);

    // The copy of the file in the outbox; none when it cannot be made.
    std::optional<std::string> copyToOutbox(const std::string& path) const;
    const std::string& outboxFolder() const { return outbox_; }

private:
    bool makeOutbox() const;
    bool spawnXdgOpen(const std::string& argument) const;
    std::string outbox_;
    std::string xdgOpen_;
};

}  // namespace host
