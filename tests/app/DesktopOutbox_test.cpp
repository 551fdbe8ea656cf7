// The desktop hand-over of cloud-client: the --outbox option and its default, the copy into the
// outbox (modes, free names), xdg-open given the copy as one argument, never through a shell,
// mail written as message files and web addresses listed, only http and https.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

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
        {"a\"b\".txt", "filename=\"a\\\"b\\\".txt\";\r\n filename*=UTF-8''a%22b%22.txt\r\n"},
        {"back\\slash; x=1.txt", "filename=\"back\\\\slash; x=1.txt\";\r\n filename*=UTF-8''back%5Cslash%3B%20x%3D1.txt\r\n"},
        {"résumé.pdf", "filename=\"r_sum_.pdf\";\r\n filename*=UTF-8''r%C3%A9sum%C3%A9.pdf\r\n"},
        {"plan.txt", "filename=\"plan.txt\";\r\n filename*=UTF-8''plan.txt\r\n"},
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
    EXPECT_NE(text->find("Content-Disposition: attachment;\r\n filename=\"___.pdf\";\r\n "
                         "filename*=UTF-8''%E8%AD%B0%E4%BA%8B%E9%8C%B2.pdf\r\n"),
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
