#pragma once
// ui::DesktopHandover: where files, mail, previews and web addresses leave the application in a
// window build (xdg-open, the desktop mail program, the outbox). Headless, no hand-over is installed and the document
// interaction, preview and mail composer only record what they would hand over.
//
// Main thread only; the installed object is shared.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace ui {

struct MailAttachment {
    ns::Data data;
    std::string mimeType;
    std::string fileName;
    bool operator==(const MailAttachment&) const = default;
};

// What a mail composer would send.
struct MailDraft {
    std::vector<std::string> toRecipients;
    std::vector<std::string> ccRecipients;
    std::vector<std::string> bccRecipients;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;
};

class DesktopHandover {
public:
    virtual ~DesktopHandover() = default;
    // Opens a local file with the desktop application `applicationIdentifier` (empty: the
    // default one). Answers whether it was handed over.
    virtual bool openFile(const std::string& path, const std::string& applicationIdentifier) = 0;
    // Why a draft would not be handed over, in words for the person (a recipient that is not an
    // address ...); none when it would be. The composer asks before it sends and stays open.
    virtual std::optional<std::string> mailRefusal(const MailDraft& draft) const {
        (void)draft;
        return std::nullopt;
    }
    // Hands a finished mail to the desktop's mail program.
    virtual bool sendMail(const MailDraft& draft) = 0;
    // Opens an address (a web or map page) on the desktop. Answers whether it was handed over;
    // canOpenURL whether it would be. A hand-over that opens no addresses answers no to both.
    virtual bool openURL(const std::string& url) {
        (void)url;
        return false;
    }
    virtual bool canOpenURL(const std::string& url) const {
        (void)url;
        return false;
    }

    // The installed hand-over (nullptr headless).
    static std::shared_ptr<DesktopHandover> current();
    static void setCurrent(std::shared_ptr<DesktopHandover> handover);
};

}  // namespace ui
