// The desktop hand-over of cloud-client: the --outbox option and its default, the copy into the
// outbox (modes, free names), xdg-open given the copy as one argument, never through a shell,
// mail written as message files and web addresses listed, only http and https.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/DesktopOutbox.h"
#include "app/HostOptions.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What Python's email package (default policy) reads from each mail file: the recipients (name,
// address), the subject, the attachments' names, the longest line and whether a byte is 8-bit.
nlohmann::json mailsReadBackByPython(const fs::path& dir, const std::vector<fs::path>& files) {
    const fs::path script = dir / "read.py";
    std::ofstream(script) << R"(import email, email.policy, json, sys
out = []
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    msg = email.message_from_bytes(data, policy=email.policy.default)
    out.append({
        'to': [[a.display_name, a.addr_spec] for a in msg['To'].addresses],
        'subject': str(msg['Subject']),
        'files': [part.get_filename() for part in msg.iter_attachments()],
        'longest': max(len(line) for line in data.split(b'\r\n')),
        'raw8bit': any(b >= 0x80 for b in data),
    })
print(json.dumps(out))
)";
    std::string command = "python3 " + script.string();
    for (const auto& file : files) command += " " + file.string();
    command += " > " + (dir / "read.json").string();
    if (std::system(command.c_str()) != 0) return nlohmann::json::array();
    try {
        return nlohmann::json::parse(readAll(dir / "read.json"));
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << "what the parser read is no JSON (bytes that are no UTF-8?): " << e.what();
        return nlohmann::json::array();
    }
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(DesktopOutbox, OptionAndDefaultFolder) {
    auto parsed = host::parseHostOptions({"--outbox", "/tmp/out box"}, std::nullopt, "/home/u");
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->outboxPath, "/tmp/out box");
    // A folder given relative to the working folder is kept absolute, as the home is.
    auto relative = host::parseHostOptions({"--outbox", "out/./box/"}, std::nullopt, "/home/u");
    ASSERT_TRUE(relative.options);
    EXPECT_EQ(relative.options->outboxPath, (std::filesystem::current_path() / "out" / "box").string());
    EXPECT_FALSE(host::parseHostOptions({"--outbox"}, std::nullopt, "/home/u").options);
    EXPECT_NE(host::usageText().find("--outbox"), std::string::npos);
    EXPECT_EQ(host::DesktopOutbox::defaultOutbox(std::string("/x/data"), std::string("/home/u")),
              "/x/data/cloud-client/outbox");
    EXPECT_EQ(host::DesktopOutbox::defaultOutbox(std::nullopt, std::string("/home/u")),
              "/home/u/.local/share/cloud-client/outbox");
    EXPECT_EQ(host::DesktopOutbox::defaultOutbox(std::string("relative"), std::string("/home/u")),
              "/home/u/.local/share/cloud-client/outbox");
}

TEST(DesktopOutbox, CopiesUnderFreeNamesWithPrivateModes) {
    testsupport::TempDir dir;
    const fs::path source = dir.path() / "report.pdf";
    std::ofstream(source, std::ios::binary) << "pdf bytes";
    const fs::path outbox = dir.path() / "share" / "outbox";
    host::DesktopOutbox handover(outbox.string(), "");
    EXPECT_TRUE(handover.openFile(source.string(), host::DesktopOutbox::kOutboxApplication));
    EXPECT_TRUE(handover.openFile(source.string(), host::DesktopOutbox::kOutboxApplication));
    EXPECT_EQ(readAll(outbox / "report.pdf"), "pdf bytes");
    EXPECT_EQ(readAll(outbox / "report (1).pdf"), "pdf bytes");
    EXPECT_EQ(modeOf(outbox), 0700u);
    EXPECT_EQ(modeOf(outbox / "report (1).pdf"), 0600u);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(handover.openFile((dir.path() / "missing.txt").string(), host::DesktopOutbox::kOutboxApplication));
}

TEST(DesktopOutbox, RegistersOutboxAlwaysAndDesktopOnlyWithXdgOpen) {
    ui::DocumentInteractionController::removeAllHandlerApplications();
    host::DesktopOutbox("/tmp/none", "").registerApplications();
    auto apps = ui::DocumentInteractionController::handlerApplicationsForFile("/x/a.xdw");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].identifier, "outbox");
    host::DesktopOutbox("/tmp/none", "/usr/bin/xdg-open").registerApplications();
    EXPECT_EQ(ui::DocumentInteractionController::handlerApplicationsForFile("/x/a.xdw").size(), 2u);
    ui::DocumentInteractionController::removeAllHandlerApplications();
}

TEST(DesktopOutbox, XdgOpenGetsTheCopyAsOneArgument) {
    testsupport::TempDir dir;
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    const fs::path record = dir.path() / "args.txt";
    const fs::path script = bin / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".tmp'\nmv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const auto found = host::DesktopOutbox::findOnPath("xdg-open", bin.string() + ":/usr/bin:/bin");
    ASSERT_EQ(found, script.string());

    const std::string name = "a b 'q' \"d\" $(touch pwned) ; rm x.txt";
    const fs::path source = dir.path() / name;
    std::ofstream(source, std::ios::binary) << "body";
    const fs::path outbox = dir.path() / "outbox";
    host::DesktopOutbox handover(outbox.string(), *found);
    ASSERT_TRUE(handover.openFile(source.string(), host::DesktopOutbox::kDesktopApplication));
    // Awaited, with a time-out no busy machine reaches (the helper ends in a part of a second).
    for (int i = 0; i < 2400 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fs::exists(record));
    EXPECT_EQ(readAll(record), "1\n" + (outbox / name).string() + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// Attachment names as RFC 2231 parameters with an escaped ASCII fallback, and recipients: one
// address each, display names quoted or encoded, anything else refused by name.
TEST(DesktopOutbox, AttachmentNamesAndRecipientsAreWrittenAsReadersReadThem) {
    struct NameCase {
        std::string name;
        std::string written;
    } names[] = {
        {"a\"b\".txt", "filename*=UTF-8''a%22b%22.txt;\r\n filename=\"a\\\"b\\\".txt\"\r\n"},
        {"back\\slash; x=1.txt", "filename*=UTF-8''back%5Cslash%3B%20x%3D1.txt;\r\n filename=\"back\\\\slash; x=1.txt\"\r\n"},
        {"résumé.pdf", "filename*=UTF-8''r%C3%A9sum%C3%A9.pdf;\r\n filename=\"r_sum_.pdf\"\r\n"},
        {"plan.txt", "filename*=UTF-8''plan.txt;\r\n filename=\"plan.txt\"\r\n"},
        // A name that a reader without RFC 2231 would decode as an encoded word has no fallback.
        {"=?UTF-8?B?ZXZpbC5leGU=?=", "filename*=UTF-8''%3D%3FUTF-8%3FB%3FZXZpbC5leGU%3D%3F%3D\r\n"},
    };
    for (const auto& c : names) {
        ui::MailDraft draft;
        draft.toRecipients = {"mori@example.com"};
        draft.attachments.push_back({ns::Data{'x'}, "text/plain", c.name});
        const auto text = host::DesktopOutbox::formatMail(draft, "d", "b0");
        ASSERT_TRUE(text) << c.name;
        EXPECT_NE(text->find("Content-Disposition: attachment;\r\n " + c.written), std::string::npos) << *text;
        for (char ch : *text) EXPECT_TRUE(static_cast<unsigned char>(ch) < 0x80) << c.name;
    }

    struct RecipientCase {
        std::string typed;
        std::optional<std::string> written;  // none: refused, naming it
    } recipients[] = {
        {"ann@example.com", "ann@example.com"},
        {" Ann Lee <ann@example.com> ", "\"Ann Lee\" <ann@example.com>"},
        {"\"Lee, Ann\" <ann@example.com>", "\"Lee, Ann\" <ann@example.com>"},
        {"田中 <tanaka@example.com>", "=?UTF-8?B?55Sw5Lit?= <tanaka@example.com>"},
        {"<ann@example.com>", "ann@example.com"},
        {"ann@example.com Bcc: eve@example.com", std::nullopt},
        {"ann@example.com\nBcc: eve@example.com", std::nullopt},
        {"ann", std::nullopt},
        {"ann@", std::nullopt},
        {"@example.com", std::nullopt},
        {"a@b@example.com", std::nullopt},
        {"ann..lee@example.com", std::nullopt},
        {"ann@example.com>", std::nullopt},
        {"Eve <eve@example.com>, ann@example.com", std::nullopt},
        {"Group: ann@example.com;", std::nullopt},
    };
    for (const auto& c : recipients) {
        ui::MailDraft draft;
        draft.toRecipients = {c.typed};
        const auto text = host::DesktopOutbox::formatMail(draft, "d", "b0");
        const auto why = host::DesktopOutbox::refusalOfMail(draft);
        if (c.written) {
            ASSERT_TRUE(text) << c.typed << ": " << why.value_or("");
            EXPECT_NE(text->find("To: " + *c.written + "\r\n"), std::string::npos) << *text;
        } else {
            EXPECT_FALSE(text) << c.typed;
            ASSERT_TRUE(why) << c.typed;
            EXPECT_NE(why->find("is not a mail address"), std::string::npos) << *why;
        }
    }
}

// Each mail file is read back by a standard mail parser (Python's email package, default
// policy, run as a child on the written files): the recipients, the subject and the attachments'
// names come back as typed, whatever characters they hold (a backslash or a quote in a name, a
// "%", a name that looks like an encoded word, Japanese, an internationalized domain given in
// its ASCII form), and no line of the file is longer than 998 bytes. A local part of other
// characters than ASCII, or of more than 64, and one with a dot at either end are refused, each
// with its reason.
TEST(DesktopOutbox, MailFilesAreReadBackByAStandardParserAsTyped) {
    if (std::system("python3 -c 'import email.policy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3 with its email package here to read the mail files back";
    struct Recipient {
        std::string typed;
        std::string name;     // as a reader shows it
        std::string address;  // as a reader takes it
    };
    const std::vector<Recipient> recipients = {
        {"\"a\\\\b\" <ab@example.com>", "a\\b", "ab@example.com"},
        {"Back\\Slash <bs@example.com>", "Back\\Slash", "bs@example.com"},
        {"\"O\\\"Brien, Pat\" <pat@example.com>", "O\"Brien, Pat", "pat@example.com"},
        {"田中 太郎 <tanaka@例え.jp>", "田中 太郎", "tanaka@xn--r8jz45g.jp"},
        {"ann@bücher.example", "", "ann@xn--bcher-kva.example"},
        // Not the transitional form ("strasse.example", another domain).
        {"ann@straße.example", "", "ann@xn--strae-oqa.example"},
        {"=?UTF-8?B?ZXZpbC5leGU=?= <evil@example.com>", "=?UTF-8?B?ZXZpbC5leGU=?=", "evil@example.com"},
        {"100% <pc@example.com>", "100%", "pc@example.com"},
        {std::string(1200, 'n') + " <long@example.com>", std::string(1200, 'n'), "long@example.com"},
        {std::string(400, '\\') + " <slashes@example.com>", std::string(400, '\\'), "slashes@example.com"},
        {std::string(64, 'l') + "@example.com", "", std::string(64, 'l') + "@example.com"},
    };
    const std::vector<std::string> attachmentNames = {
        "報告書.pdf",
        "=?UTF-8?B?ZXZpbC5leGU=?=",
        "100% done.txt",
        "%E5%A0%B1.txt",
        "a\"b\\c.txt",
        [] {
            std::string kanji;  // 900 bytes of UTF-8: 2,700 once escaped
            for (int i = 0; i < 300; ++i) kanji += "長";
            return kanji + ".pdf";
        }(),
        std::string(1200, 'a') + ".txt",
    };
    // A plain subject just below the limit: its line with "Subject: " still within 998 bytes.
    const std::vector<std::string> subjects = {"=?UTF-8?B?ZXZpbC5leGU=?=", std::string(2000, 's'), "会議 / 100%",
                                               std::string(990, 's')};

    testsupport::TempDir dir;
    std::vector<fs::path> files;
    std::vector<ui::MailDraft> drafts;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        ui::MailDraft draft;
        draft.subject = subjects[i];
        for (const auto& r : recipients) draft.toRecipients.push_back(r.typed);
        for (const auto& name : attachmentNames) draft.attachments.push_back({ns::Data{'x'}, "text/plain", name});
        const auto why = host::DesktopOutbox::refusalOfMail(draft);
        ASSERT_FALSE(why) << *why;
        const auto text = host::DesktopOutbox::formatMail(draft, "Mon, 13 May 2024 09:00:00 +0000", "b0");
        ASSERT_TRUE(text);
        files.push_back(dir.path() / ("mail" + std::to_string(i) + ".eml"));
        std::ofstream(files.back(), std::ios::binary) << *text;
    }
    const auto read = mailsReadBackByPython(dir.path(), files);
    ASSERT_EQ(read.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const auto& mail = read[i];
        EXPECT_EQ(mail["subject"].get<std::string>(), subjects[i]);
        ASSERT_EQ(mail["to"].size(), recipients.size());
        for (std::size_t r = 0; r < recipients.size(); ++r) {
            std::string name = mail["to"][r][0].get<std::string>();
            // A name longer than one encoded word goes in several; RFC 2047 has readers join them
            // as they are, Python's address parser puts a space between them: the long name
            // of n's is compared without those spaces.
            if (recipients[r].name.size() > 900) std::erase(name, ' ');
            EXPECT_EQ(name, recipients[r].name) << recipients[r].typed;
            EXPECT_EQ(mail["to"][r][1].get<std::string>(), recipients[r].address) << recipients[r].typed;
        }
        ASSERT_EQ(mail["files"].size(), attachmentNames.size());
        for (std::size_t a = 0; a < attachmentNames.size(); ++a) {
            EXPECT_EQ(mail["files"][a].get<std::string>(), attachmentNames[a]);
        }
        EXPECT_LE(mail["longest"].get<std::size_t>(), 998u);
        EXPECT_FALSE(mail["raw8bit"].get<bool>());
    }

    struct Refused {
        std::string typed;
        std::string reason;  // a part of the refusal
    };
    const std::vector<Refused> refused = {
        {".ann@example.com", "is not a mail address"},
        {"ann.@example.com", "is not a mail address"},
        {"ann@example.com.", "is not a mail address"},
        {"ann@.example.com", "is not a mail address"},
        {"Ann <ann.@example.com>", "is not a mail address"},
        {"山田@example.com", "outside ASCII"},
        {"Yamada <山田@example.com>", "outside ASCII"},
        {std::string(65, 'l') + "@example.com", "too long"},
        {"ann@" + std::string(64, 'd') + ".example", "is not a mail address"},
        {"\"unclosed\\\" <a@example.com>", "is not a mail address"},
        {"\"a\"b\" <a@example.com>", "is not a mail address"},
    };
    for (const auto& c : refused) {
        ui::MailDraft draft;
        draft.toRecipients = {c.typed};
        const auto why = host::DesktopOutbox::refusalOfMail(draft);
        ASSERT_TRUE(why) << c.typed;
        EXPECT_NE(why->find(c.reason), std::string::npos) << c.typed << ": " << *why;
        EXPECT_FALSE(host::DesktopOutbox::formatMail(draft, "d", "b0")) << c.typed;
    }
}

// A name and a subject that are not UTF-8 (a lead byte and a long run of continuation bytes, bytes
// that never begin a character) are written within the 998-byte line limit, and a standard
// parser reads them back with each byte that is no character as U+FFFD, the rest as typed.
TEST(DesktopOutbox, TextThatIsNotUtf8IsWrittenWithinTheLineLimitAndReadBack) {
    if (std::system("python3 -c 'import email.policy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3 with its email package here to read the mail files back";
    struct Case {
        const char* name;
        std::string bad;  // put between "Head" and "Tail" in the name and in the subject
    };
    const std::vector<Case> cases = {
        {"a lead byte and 1,500 continuation bytes", "\xE0" + std::string(1500, '\x80')},
        {"2,700 continuation bytes", std::string(2700, '\xBF')},
        {"bytes that never begin a character", std::string(1200, '\xFF')},
        {"a character cut, then text", "\xE4\xBC" + std::string("会議")},
    };
    testsupport::TempDir dir;
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ui::MailDraft draft;
        draft.subject = "Head" + cases[i].bad + "Tail";
        draft.toRecipients = {"Head" + cases[i].bad + "Tail <name@example.com>"};
        const auto text = host::DesktopOutbox::formatMail(draft, "Mon, 13 May 2024 09:00:00 +0000", "b0");
        ASSERT_TRUE(text) << cases[i].name;
        files.push_back(dir.path() / ("mail" + std::to_string(i) + ".eml"));
        std::ofstream(files.back(), std::ios::binary) << *text;
    }
    const auto read = mailsReadBackByPython(dir.path(), files);
    ASSERT_EQ(read.size(), files.size());
    // Head, then U+FFFD at least once and nothing else but the valid characters typed, then Tail.
    auto expectRepaired = [](std::string text, const std::string& kept) {
        ASSERT_TRUE(text.starts_with("Head") && text.ends_with("Tail")) << text.substr(0, 40);
        text = text.substr(4, text.size() - 8);
        const std::string replacement = "\xEF\xBF\xBD";
        ASSERT_TRUE(text.starts_with(replacement)) << text.substr(0, 40);
        while (text.starts_with(replacement)) text.erase(0, replacement.size());
        EXPECT_EQ(text, kept);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& mail = read[i];
        EXPECT_LE(mail["longest"].get<std::size_t>(), 998u);
        EXPECT_FALSE(mail["raw8bit"].get<bool>());
        const std::string kept = i == 3 ? "会議" : "";
        expectRepaired(mail["subject"].get<std::string>(), kept);
        ASSERT_EQ(mail["to"].size(), 1u);
        // The name comes in several encoded words, which Python's address parser joins with a
        // space: compared without them.
        std::string name = mail["to"][0][0].get<std::string>();
        std::erase(name, ' ');
        expectRepaired(name, kept);
        EXPECT_EQ(mail["to"][0][1].get<std::string>(), "name@example.com");
    }
}

TEST(DesktopOutbox, MailBecomesOneMessageFileWithEncodedHeaders) {
    ui::MailDraft draft;
    draft.toRecipients = {"mori@example.com", "ono@example.com"};
    draft.subject = "会議の資料 / minutes";
    draft.body = "こんにちは\nline two";
    draft.attachments.push_back({ns::Data{'%', 'P', 'D', 'F'}, "application/pdf", "議事録.pdf"});
    const auto text = host::DesktopOutbox::formatMail(draft, "Mon, 13 May 2024 09:00:00 +0000", "b0");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("To: mori@example.com,\r\n ono@example.com\r\n"), std::string::npos);
    EXPECT_NE(text->find("Subject: =?UTF-8?B?5Lya6K2w44Gu6LOH5paZIC8gbWludXRlcw==?=\r\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("Content-Type: multipart/mixed; boundary=\"b0\""), std::string::npos);
    EXPECT_NE(text->find("Content-Disposition: attachment;\r\n filename*=UTF-8''%E8%AD%B0%E4%BA%8B%E9%8C%B2.pdf;\r\n "
                         "filename=\"___.pdf\"\r\n"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("JVBERg==\r\n--b0--\r\n"), std::string::npos);  // the attachment's bytes
    for (char c : *text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << "a raw non-ASCII byte";

    // A line break in any header would add headers of its own: the draft is refused.
    ui::MailDraft badSubject = draft;
    badSubject.subject = "x\r\nBcc: everyone@example.com";
    EXPECT_FALSE(host::DesktopOutbox::formatMail(badSubject, "d", "b0"));
    ui::MailDraft badRecipient = draft;
    badRecipient.toRecipients.push_back("a@example.com\nBcc: b@example.com");
    EXPECT_FALSE(host::DesktopOutbox::formatMail(badRecipient, "d", "b0"));
    ui::MailDraft badName = draft;
    badName.attachments[0].fileName = "a\r\n.pdf";
    EXPECT_FALSE(host::DesktopOutbox::formatMail(badName, "d", "b0"));

    testsupport::TempDir dir;
    host::DesktopOutbox handover((dir.path() / "outbox").string(), "");
    ASSERT_TRUE(handover.sendMail(draft));
    ASSERT_TRUE(handover.sendMail(draft));
    EXPECT_FALSE(handover.sendMail(badRecipient));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir.path() / "outbox")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        EXPECT_EQ(file.extension(), ".eml");
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_NE(readAll(file).find("Subject: =?UTF-8?B?"), std::string::npos);
    }
}

TEST(DesktopOutbox, OnlyHttpAddressesAreListedAndOpened) {
    testsupport::TempDir dir;
    host::DesktopOutbox handover((dir.path() / "outbox").string(), "");
    EXPECT_TRUE(handover.canOpenURL("https://example.com/a"));
    EXPECT_TRUE(handover.openURL("https://example.com/a"));
    EXPECT_TRUE(handover.openURL("HTTP://example.com/b"));
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "cloudclient-sample://x",
                                "https://example.com/\nx", "https://", "mailto:a@example.com"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(handover.canOpenURL(refused));
        EXPECT_FALSE(handover.openURL(refused));
    }
    EXPECT_EQ(readAll(dir.path() / "outbox" / "links.txt"), "https://example.com/a\nHTTP://example.com/b\n");
    EXPECT_EQ(modeOf(dir.path() / "outbox" / "links.txt"), 0600u);
}

}  // namespace
