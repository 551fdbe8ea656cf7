#include "app/DesktopOutbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unicode/uidna.h>

#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"

extern char** environ;

namespace host {

namespace {

enum class CopyResult { Copied, NameTaken, Failed };

// Writes the bytes of `from` into a new file `to` (never over an existing one), mode 0600.
CopyResult copyNew(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return CopyResult::Failed;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == EEXIST ? CopyResult::NameTaken : CopyResult::Failed;
    char buffer[1 << 16];
    bool ok = true;
    while (ok && in) {
        in.read(buffer, sizeof buffer);
        std::streamsize left = in.gcount();
        const char* at = buffer;
        while (left > 0) {
            const ssize_t written = ::write(fd, at, static_cast<std::size_t>(left));
            if (written < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            at += written;
            left -= written;
        }
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok ? CopyResult::Copied : CopyResult::Failed;
}

}  // namespace

DesktopOutbox::DesktopOutbox(std::string outboxFolder, std::string xdgOpen)
    : outbox_(std::move(outboxFolder)), xdgOpen_(std::move(xdgOpen)) {}

std::string DesktopOutbox::defaultOutbox(const std::optional<std::string>& xdgDataHome,
                                         const std::optional<std::string>& home) {
    std::string base;
    if (xdgDataHome && !xdgDataHome->empty() && (*xdgDataHome)[0] == '/') {
        base = *xdgDataHome;
    } else if (home && !home->empty()) {
        base = *home + "/.local/share";
    } else {
        base = ".";
    }
    return base + "/cloud-client/outbox";
}

std::optional<std::string> DesktopOutbox::findOnPath(const std::string& program,
                                                     const std::optional<std::string>& path) {
    if (!path || program.empty() || program.find('/') != std::string::npos) return std::nullopt;
    std::size_t start = 0;
    while (start <= path->size()) {
        const auto end = path->find(':', start);
        const std::string folder = path->substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + program;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

bool DesktopOutbox::hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

void DesktopOutbox::registerApplications() const {
    ui::DocumentInteractionController::registerHandlerApplication(
        {kOutboxApplication, ns::localizedString("handover_save_to_outbox"), {"*"}});
    if (!xdgOpen_.empty()) {
        ui::DocumentInteractionController::registerHandlerApplication(
            {kDesktopApplication, ns::localizedString("handover_open_on_desktop"), {"*"}});
    }
}

std::optional<std::string> DesktopOutbox::copyToOutbox(const std::string& path) const {
    if (!makeOutbox()) return std::nullopt;
    const std::string name = ns::lastPathComponent(path);
    if (name.empty() || name == "/" || name == "." || name == "..") return std::nullopt;
    const std::string extension = ns::pathExtension(name);
    const std::string base = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate =
            n == 0 ? name : base + " (" + std::to_string(n) + ")" + (extension.empty() ? "" : "." + extension);
        const std::string target = ns::appendingPathComponent(outbox_, candidate);
        const CopyResult result = copyNew(path, target);
        if (result == CopyResult::Copied) return target;
        if (result == CopyResult::Failed) return std::nullopt;
    }
    return std::nullopt;
}

bool DesktopOutbox::makeOutbox() const {
    std::error_code error;
    std::filesystem::create_directories(outbox_, error);
    return !error && ::chmod(outbox_.c_str(), 0700) == 0;
}

bool DesktopOutbox::spawnXdgOpen(const std::string& argument) const {
    if (xdgOpen_.empty()) return false;
    std::vector<char*> argv = {const_cast<char*>(xdgOpen_.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, xdgOpen_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cloud-client: could not start %s\n", xdgOpen_.c_str());
        return false;
    }
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool DesktopOutbox::openFile(const std::string& path, const std::string& applicationIdentifier) {
    const auto copy = copyToOutbox(path);
    if (!copy) {
        std::fprintf(stderr, "cloud-client: could not copy %s into %s\n", path.c_str(), outbox_.c_str());
        return false;
    }
    std::printf("cloud-client: saved %s\n", copy->c_str());
    std::fflush(stdout);
    if (applicationIdentifier != kDesktopApplication || xdgOpen_.empty()) return true;
    return spawnXdgOpen(*copy);
}

// ---------------------------------------------------------------- mail

namespace {

bool hasControl(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

std::string base64(std::string_view bytes, bool wrap) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
        const std::uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const std::uint32_t n = (b0 << 16) | (b1 << 8) | b2;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
        column += 4;
        if (wrap && column >= 76 && i + 3 < bytes.size()) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

// The longest header text written as it stands: with its header's name and its frame, the line
// stays far below the 998 bytes a mail line may hold.
constexpr std::size_t kLongestPlainHeaderText = 900;

// A text a reader would decode as an encoded word of its own ("=?charset?B?...?=") is never
// written as it stands.
bool looksEncoded(const std::string& text) { return text.find("=?") != std::string::npos; }

// A header text as RFC 2047 encoded words (UTF-8, base64), each holding whole characters and
// short enough for a folded line of its own. Bytes that are not UTF-8 are written as U+FFFD (a
// reader would decode them so, or refuse them); a word is cut at its length in any case.
std::string encodedWords(const std::string& typed) {
    const std::string text = ns::isValidUTF8(typed) ? typed : ns::fromUtf16(ns::toUtf16(typed));
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        // 45 bytes give 60 base64 characters: the word stays under 76 with its frame.
        while (end < text.size()) {
            std::size_t next = end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            if (next - at > 45) break;
            end = next;
        }
        if (end == at) end = std::min(text.size(), at + 45);
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(std::string_view(text).substr(at, end - at), false) + "?=";
        at = end;
    }
    return out;
}

// An unstructured header text (the subject): as it stands when that is read back as typed (ASCII,
// nothing like an encoded word, short), else encoded words.
std::string outboxHeaderText(const std::string& text) {
    if (isAscii(text) && !looksEncoded(text) && text.size() <= kLongestPlainHeaderText) return text;
    return encodedWords(text);
}

std::string trimmedOfSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The longest local part (before the @) a mail address may have, in bytes.
constexpr std::size_t kLongestLocalPart = 64;

// An internationalized domain as its ASCII form (A-labels, UTS #46 processing); an ASCII domain
// as it is. None when it is no valid domain name.
std::optional<std::string> outboxAsciiDomain(const std::string& domain) {
    if (isAscii(domain)) return domain;
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    if (U_FAILURE(status) || idna == nullptr) return std::nullopt;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    char out[512];
    const std::int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                                                        out, static_cast<std::int32_t>(sizeof out), &info, &status);
    uidna_close(idna);
    if (U_FAILURE(status) || info.errors != 0 || length <= 0 || length >= static_cast<std::int32_t>(sizeof out))
        return std::nullopt;
    return std::string(out, static_cast<std::size_t>(length));
}

// A recipient as the person typed it: "local@domain" or "Name <local@domain>" (the name may be
// quoted, with backslash escapes). The address as a mail file writes it: the domain in ASCII.
struct OutboxMailbox {
    std::string displayName;
    std::string address;
};
struct OutboxMailboxReading {
    std::optional<OutboxMailbox> mailbox;
    std::string refusal;  // why not, when there is no mailbox
};

// An address as a mail reader takes it alone: local@domain, neither part empty, no blank, no
// character that starts another address, a group, a comment or a quoted part, no dot at either
// end of a part and no empty dot-step; the local part in ASCII and of 64 bytes at most (a mail
// file cannot declare an address of other characters), the domain converted to ASCII.
OutboxMailboxReading readOutboxAddrSpec(const std::string& typed, const std::string& address) {
    OutboxMailboxReading reading;
    reading.refusal = "\u201c" + typed + "\u201d is not a mail address.";
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size()) return reading;
    if (address.find('@', at + 1) != std::string::npos) return reading;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f || std::strchr("()<>[]:;,\\\"", c) != nullptr) return reading;
    }
    const std::string local = address.substr(0, at);
    const std::optional<std::string> domain = outboxAsciiDomain(address.substr(at + 1));
    // A domain name of 253 bytes at most, in labels of 63 at most.
    if (!domain || domain->empty() || domain->size() > 253) return reading;
    for (std::size_t from = 0; from <= domain->size();) {
        const std::size_t dot = std::min(domain->find('.', from), domain->size());
        if (dot - from > 63) return reading;
        from = dot + 1;
    }
    for (const std::string* part : {&local, &*domain}) {
        if (part->front() == '.' || part->back() == '.' || part->find("..") != std::string::npos) return reading;
    }
    if (!isAscii(local)) {
        reading.refusal = "\u201c" + typed +
                          "\u201d has letters outside ASCII before its @: a mail file cannot carry such an address.";
        return reading;
    }
    if (local.size() > kLongestLocalPart) {
        reading.refusal = "\u201c" + typed + "\u201d is too long before its @ (64 characters at most).";
        return reading;
    }
    reading.mailbox = OutboxMailbox{{}, local + "@" + *domain};
    return reading;
}

OutboxMailboxReading readOutboxMailbox(const std::string& text) {
    const std::string whole = trimmedOfSpaces(text);
    OutboxMailboxReading notOne;
    notOne.refusal = "\u201c" + whole + "\u201d is not a mail address.";
    std::string name;
    std::string address = whole;
    if (!whole.empty() && whole.back() == '>') {
        const auto open = whole.rfind('<');
        if (open == std::string::npos) return notOne;
        address = whole.substr(open + 1, whole.size() - open - 2);
        const std::string typedName = trimmedOfSpaces(whole.substr(0, open));
        if (typedName.size() >= 2 && typedName.front() == '"' && typedName.back() == '"') {
            // A quoted name: a backslash takes the next character as it is; a bare quote inside
            // would end it early.
            for (std::size_t i = 1; i + 1 < typedName.size(); ++i) {
                char c = typedName[i];
                if (c == '"') return notOne;
                if (c == '\\') {
                    if (i + 2 >= typedName.size()) return notOne;
                    c = typedName[++i];
                }
                name += c;
            }
        } else {
            if (typedName.find_first_of("<>\"") != std::string::npos) return notOne;
            name = typedName;
        }
    }
    OutboxMailboxReading reading = readOutboxAddrSpec(whole, address);
    if (reading.mailbox) reading.mailbox->displayName = name;
    return reading;
}

// A mailbox as a header writes it: a name is a quoted string (backslash and quote escaped) when a
// reader reads it back as typed that way, else RFC 2047 encoded words.
std::string formattedOutboxMailbox(const OutboxMailbox& mailbox) {
    if (mailbox.displayName.empty()) return mailbox.address;
    std::string name;
    if (isAscii(mailbox.displayName) && !looksEncoded(mailbox.displayName)) {
        name = "\"";
        for (char c : mailbox.displayName) {
            if (c == '"' || c == '\\') name += '\\';
            name += c;
        }
        name += "\"";
    }
    if (name.empty() || name.size() + mailbox.address.size() > kLongestPlainHeaderText) {
        name = encodedWords(mailbox.displayName);
    }
    return name + " <" + mailbox.address + ">";
}

std::string addressList(const std::vector<std::string>& addresses) {
    std::string out;
    for (const auto& address : addresses) {
        if (!out.empty()) out += ",\r\n ";
        out += formattedOutboxMailbox(readOutboxMailbox(address).mailbox.value_or(OutboxMailbox{{}, address}));
    }
    return out;
}

// An attachment's name as RFC 2231 writes it (UTF-8, percent-escaped: "%" itself too), first, so
// that a reader taking the first name takes this one; in pieces of a line each ("filename*0*",
// "filename*1*", ...) when long. Then an ASCII fallback for readers without RFC 2231 (every
// other character an underscore, quote and backslash escaped), unless the name would read as
// an encoded word there or would not fit a line.
std::string attachmentNameParameters(const std::string& name) {
    std::vector<std::string> pieces(1);
    std::string fallback;
    static const char* hex = "0123456789ABCDEF";
    constexpr std::size_t kPieceLength = 60;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        std::string escaped;
        if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr) {
            escaped = static_cast<char>(c);
        } else {
            escaped = {'%', hex[c >> 4], hex[c & 15]};
        }
        // A piece ends between escapes, never inside one.
        if (pieces.back().size() + escaped.size() > kPieceLength) pieces.emplace_back();
        pieces.back() += escaped;
        if (c >= 0x80) {
            if ((c & 0xC0) != 0x80) fallback += '_';  // one for each character, not each byte
        } else {
            if (c == '"' || c == '\\') fallback += '\\';
            fallback += static_cast<char>(c);
        }
    }
    std::string out;
    if (pieces.size() == 1) {
        out = "filename*=UTF-8''" + pieces[0];
    } else {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) out += ";\r\n ";
            out += "filename*" + std::to_string(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i];
        }
    }
    if (!looksEncoded(name) && fallback.size() <= kLongestPlainHeaderText) out += ";\r\n filename=\"" + fallback + "\"";
    return out;
}

std::string bodyPart(const ui::MailDraft& draft) {
    return std::string("Content-Type: ") + (draft.bodyIsHTML ? "text/html" : "text/plain") +
           "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(draft.body, true) + "\r\n";
}

}  // namespace

std::optional<std::string> DesktopOutbox::mailRefusal(const ui::MailDraft& draft) const {
    return refusalOfMail(draft);
}

std::optional<std::string> DesktopOutbox::refusalOfMail(const ui::MailDraft& draft) {
    for (const auto* list : {&draft.toRecipients, &draft.ccRecipients, &draft.bccRecipients}) {
        for (const auto& address : *list) {
            if (hasControl(address)) return "\u201c" + trimmedOfSpaces(address) + "\u201d is not a mail address.";
            const OutboxMailboxReading reading = readOutboxMailbox(address);
            if (!reading.mailbox) return reading.refusal;
        }
    }
    if (hasControl(draft.subject)) return std::string("The subject holds a line break or another control character.");
    for (const auto& attachment : draft.attachments) {
        if (hasControl(attachment.fileName))
            return std::string("An attachment's name holds a line break or another control character.");
        if (hasControl(attachment.mimeType) || attachment.mimeType.find_first_of("\";") != std::string::npos)
            return std::string("An attachment's type is not one a mail can name.");
    }
    return std::nullopt;
}

std::optional<std::string> DesktopOutbox::formatMail(const ui::MailDraft& draft, const std::string& date,
                                                     const std::string& boundary) {
    if (refusalOfMail(draft) || hasControl(date) || hasControl(boundary)) return std::nullopt;
    std::string mail = "Date: " + date + "\r\n";
    if (!draft.toRecipients.empty()) mail += "To: " + addressList(draft.toRecipients) + "\r\n";
    if (!draft.ccRecipients.empty()) mail += "Cc: " + addressList(draft.ccRecipients) + "\r\n";
    if (!draft.bccRecipients.empty()) mail += "Bcc: " + addressList(draft.bccRecipients) + "\r\n";
    mail += "Subject: " + outboxHeaderText(draft.subject) + "\r\nMIME-Version: 1.0\r\n";
    if (draft.attachments.empty()) return mail + bodyPart(draft);
    mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    mail += "--" + boundary + "\r\n" + bodyPart(draft);
    for (const auto& attachment : draft.attachments) {
        mail += "--" + boundary + "\r\nContent-Type: " +
                (attachment.mimeType.empty() ? std::string("application/octet-stream") : attachment.mimeType) +
                "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n " +
                attachmentNameParameters(attachment.fileName) + "\r\n\r\n" +
                base64(std::string_view(reinterpret_cast<const char*>(attachment.data.data()), attachment.data.size()),
                       true) +
                "\r\n";
    }
    return mail + "--" + boundary + "--\r\n";
}

bool DesktopOutbox::sendMail(const ui::MailDraft& draft) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %z", &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string boundary = std::string("=_cloud-client_") + stamp + "_" + std::to_string(::getpid());
    const auto text = formatMail(draft, date, boundary);
    if (!text) {
        std::fprintf(stderr, "cloud-client: the mail was not written: %s\n",
                     refusalOfMail(draft).value_or("a header holds a control character").c_str());
        return false;
    }
    if (!makeOutbox()) return false;
    for (int n = 0; n < 10000; ++n) {
        const std::string name = std::string("mail-") + stamp + (n == 0 ? "" : "-" + std::to_string(n)) + ".eml";
        const std::string target = ns::appendingPathComponent(outbox_, name);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        std::size_t written = 0;
        bool ok = true;
        while (written < text->size()) {
            const ssize_t w = ::write(fd, text->data() + written, text->size() - written);
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            written += static_cast<std::size_t>(w);
        }
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(target.c_str());
            return false;
        }
        std::printf("cloud-client: mail written to %s\n", target.c_str());
        std::fflush(stdout);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- web addresses

bool DesktopOutbox::canOpenURL(const std::string& url) const {
    const auto colon = url.find("://");
    if (colon == std::string::npos || hasControl(url) || url.find(' ') != std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (scheme == "http" || scheme == "https") && colon + 3 < url.size();
}

bool DesktopOutbox::openURL(const std::string& url) {
    if (!canOpenURL(url) || !makeOutbox()) return false;
    const std::string list = ns::appendingPathComponent(outbox_, "links.txt");
    const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const std::string line = url + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!ok) return false;
    std::printf("cloud-client: link listed in %s\n", list.c_str());
    std::fflush(stdout);
    if (!xdgOpen_.empty()) spawnXdgOpen(url);
    return true;
}

}  // namespace host
