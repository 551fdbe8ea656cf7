// storage-emulator: the storage and login server emulator as a program, for demo runs and for
// trying the client by hand. Serves on loopback until SIGINT or SIGTERM.

#include <chrono>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/emulator/BodyAdmission.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/RequestLog.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/DemoDayFiles.h"
#include "tools/emulator/DemoTabFiles.h"
#include "tools/emulator/UploadDelay.h"
#include "tools/emulator/DemoAlbumDays.h"
#include "tools/emulator/DemoPhotos.h"
#include "tools/emulator/DemoMemoChat.h"
#include "tools/emulator/DemoChatWriter.h"
#include "tools/emulator/DemoNetPrints.h"
#include "tools/emulator/DepartmentUsers.h"
#include "tools/emulator/GroupwareRecords.h"
#include "tools/emulator/PushRelay.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

#ifndef EMULATOR_DEMO_DIR
// The guard lets the build set its own folder on the compiler's command line. Arguments takes the
// value as the start value of demoDir, which --demo replaces at run time.
#define EMULATOR_DEMO_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

// Printed on standard output for --help and on standard error after a wrong option. The limits and
// defaults in this text are written out by hand, while parseArguments and Arguments hold their own
// numbers (600 seconds, 3600 seconds, 100000 pages), so a change there has to be made here as
// well.
const char* const kUsage =
    "usage: storage-emulator --data DIR [options]\n"
    "  --data DIR             data folder (created if missing)\n"
    "  --seed-demo            copy the demo data into DIR when DIR is missing or empty\n"
    "  --demo DIR             demo data to copy (default: the demo folder of the source tree)\n"
    "  --accounts FILE        accounts file (default: DIR/accounts.json)\n"
    "  --host ADDRESS         address to listen on (default 127.0.0.1; loopback only)\n"
    "  --allow-non-loopback   allow --host to be an address other than loopback\n"
    "  --port N               port (default 0: a free port)\n"
    "  --https                serve HTTPS; without --cert/--key, test certificates are made in DIR/tls\n"
    "  --cert FILE --key FILE PEM certificate chain and private key for --https\n"
    "  --threads N            server threads (default 2)\n"
    "  --log FILE             append every request to FILE as one JSON line\n"
    "  --brand FILE           brand settings (default: $CC_BRAND_SETTINGS, else the sample of the source "
    "tree)\n"
    "  --notice TEXT          the server notice (version 1) announced to the client\n"
    "  --lie-self-listing PATH          the folder's listing names the folder itself\n"
    "  --lie-endless-depth PATH         the folder nests one more folder \"deeper\" at every level\n"
    "  --lie-listed-size KEY=BYTES      the listing gives the file (\"/FILE/<id>\") this size\n"
    "  --lie-served-size KEY=BYTES|endless  the file is served as that many filler bytes\n"
    "  --lie-bulk-files PATH=COUNT      the folder's listing names COUNT more small files\n"
    "  --lie-listing-size PATH=BYTES|endless  the folder's listing is that long (made-up entries\n"
    "                                   after its own, streamed; endless: it never ends)\n"
    "  --lie-listing-gzip PATH          that long listing goes gzip-compressed (BYTES inflated)\n"
    "  (the lies may repeat; see \"Faults and lies\" in tools/emulator/README.md)\n"
    "  --idle-sign-out SECONDS  tell every client to sign its user out after SECONDS without a\n"
    "                         request (the idle policy headers on every answer)\n"
    "  --upload-delay SECONDS answer each upload chunk only after SECONDS (decimals allowed, at most\n"
    "                         600), so that queued uploads show in the client's upload-queue tab\n"
    "  --answer-late [METHOD:]PATH=SECONDS  answer every request whose path begins with PATH (a\n"
    "                         folder's listing: /SHAREFOLDER/Sales) only after SECONDS (at most 600), so\n"
    "                         that the client's wait, its overlay and its Cancel can be tried (may\n"
    "                         repeat); with METHOD only those requests (POST:/PHONEBOOK/ holds a new\n"
    "                         contact's save, not the phone book's reads, which begin alike); a write\n"
    "                         is made when it is answered\n"
    "  --demo-chat SECONDS    alice writes into the demo's room \"Projects\" every SECONDS (at most 3600;\n"
    "                         0: never) and now and then deletes an earlier message of hers\n"
    "  --net-print-pages FILE=COUNT  with --seed-demo: the demo user has one more net-print\n"
    "                         registration, \"large-pages.pdf\" of COUNT pages (at most 100,000), every\n"
    "                         page image answered with FILE (a PNG or JPEG of at most 64 MiB)\n"
    "  --write-demo-voice FILE  write a voice-like WAV sound (for cloud-client --microphone) and end\n"
    "  --api-version V        the server version the client reads (\"x-qvr-accept-api-version\"; default\n"
    "                         2.2.0, the demo company's 2.2.1). The client looks for texts inside it:\n"
    "                         \"2.1\" the chat tab, \"2.2\" the newer password change, \"2.5\" the font\n"
    "                         of note texts, \"2.6\" restoring from the trash, \"2.7\" slide lists (for a\n"
    "                         brand that follows the server version). So 2.7.0 has slide lists but\n"
    "                         neither Restore nor the chat tab, 2.6.0 Restore but no chat tab, 2.2.1\n"
    "                         the chat tab alone; 2.7.0/2.6/2.5/2.2.1 shows every one\n"
    "Policy of one account alone (such as allowing the client to keep the password): the user's\n"
    "\"policy\" object in the accounts file (see tools/emulator/README.md).\n";

// The command line after parsing; a field whose option is not given keeps the value set here. main
// passes options to emu::Server, after filling in the canonical data folder and, for --https
// without --cert, the paths of the test certificates. The other fields are applied to the server's
// parts one by one before the server starts, except demoChatSeconds, which is used just after.
struct Arguments {
    emu::Options options;
    bool seedDemo = false;
    std::string demoDir = EMULATOR_DEMO_DIR;
    std::string logFile;
    std::string brandFile;
    std::string notice = "Welcome to the storage emulator.";
    emu::Lies lies;
    int idleSignOutSeconds = 0;  // 0: no idle policy
    double uploadDelaySeconds = 0;  // 0: upload chunks answered at once
    // One --answer-late option. The order of the fields matters: parseArguments fills them by
    // position in a braced list and main takes them apart by position in a structured binding, so
    // a field moved or inserted here has to be moved in both places.
    struct LateAnswer {
        std::string prefix;
        double seconds = 0;
        std::string method;  // "" any
    };
    std::vector<LateAnswer> lateAnswers;
    std::optional<std::string> apiVersion;  // nothing: the service's own
    int demoChatSeconds = 0;  // 0: nobody chats
    // Set together with netPrintPages by --net-print-pages, so a file name here comes with a count
    // from 1 to 100000. main tests the file name alone.
    std::string netPrintPageFile;  // "": no registration of large pages
    int netPrintPages = 0;
};

// Ends the process with status 2, which tells a wrong command line from a failed start (status 1
// from main). Because it does not return, the checks in parseArguments need no else branch: the
// code after a check can rely on what was checked.
[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "storage-emulator: " << message << "\n" << kUsage;
    std::exit(2);
}

// Walks the arguments once from left to right. An option with a single value that is given twice
// keeps the later value, while --answer-late and the lies collect their entries. Checks that
// involve two options wait until after the loop, so the order on the command line does not matter
// to them.
Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    // Requests are written out through the listener that main installs for --log, which does not
    // depend on this setting.
    args.options.keepRequestLog = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves the loop's own index past it, so the value is not read
        // as an option in the next round. It has to be called exactly once per value: a second
        // call would swallow the following argument. The value is taken as it stands, even when it
        // begins with dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        // Reads a whole number from 0 to max. The empty text needs its own test, because strtol
        // then stops at the terminating zero just as it does after a good number. Trailing
        // characters are refused ("80x" stops at the x), and a number too large for long comes
        // back as LONG_MAX, which is above every max used here.
        auto number = [&](int max) {
            std::string text = value();
            char* end = nullptr;
            long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < 0 || n > max)
                usageError("bad number for " + arg + ": " + text);
            return static_cast<int>(n);
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--write-demo-voice") {
            // The demo's microphone: a voice-like WAV, written, and nothing served.
            const std::string path = value();
            // Done as soon as the option is met, so --data is not needed for it. The explicit
            // flush below both reports a failed open or write and brings the bytes to the file:
            // std::exit does not run the destructors of local objects, so the stream would not be
            // flushed by its own.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << emu::demoVoiceWav(16000, 6.0);
            if (!out.flush()) usageError("cannot write " + path);
            std::exit(0);
        } else if (arg == "--data") {
            args.options.dataDir = value();
        } else if (arg == "--seed-demo") {
            args.seedDemo = true;
        } else if (arg == "--demo") {
            args.demoDir = value();
        } else if (arg == "--accounts") {
            args.options.accountsFile = value();
        } else if (arg == "--host") {
            args.options.host = value();
        } else if (arg == "--allow-non-loopback") {
            args.options.allowNonLoopback = true;
        } else if (arg == "--port") {
            // The bound of 65535 is what makes the cast to 16 bits lossless. 0 is let through and
            // asks for a free port.
            args.options.port = static_cast<std::uint16_t>(number(65535));
        } else if (arg == "--https") {
            args.options.https = true;
        } else if (arg == "--cert") {
            args.options.certFile = value();
        } else if (arg == "--key") {
            args.options.keyFile = value();
        } else if (arg == "--threads") {
            // 0 passes the number check and is raised to 1, so the server gets from 1 to 64
            // threads.
            args.options.threads = std::max(1, number(64));
        } else if (arg == "--log") {
            args.logFile = value();
        } else if (arg == "--brand") {
            args.brandFile = value();
        } else if (arg == "--notice") {
            args.notice = value();
        } else if (arg == "--api-version") {
            args.apiVersion = value();
            // The version is sent as a header value, where a carriage return or line feed would
            // end the header line early and turn the rest of the text into something else.
            if (args.apiVersion->empty() || args.apiVersion->find_first_of("\r\n") != std::string::npos)
                usageError("bad version for --api-version");
        } else if (arg == "--lie-self-listing") {
            args.lies.selfListing.insert(value());
        } else if (arg == "--lie-endless-depth") {
            args.lies.endlessDepth.insert(value());
        } else if (arg == "--lie-listing-gzip") {
            args.lies.gzipListing.insert(value());
        } else if (arg == "--lie-listed-size" || arg == "--lie-served-size" || arg == "--lie-bulk-files" ||
                   arg == "--lie-listing-size") {
            // The four options share the form PATH=NUMBER. The split is at the last equals sign,
            // so the path may contain some itself: "/FILE/a=b=100" gives the key "/FILE/a=b" and
            // the number 100. An equals sign at the very start would leave an empty key and is
            // refused.
            const std::string text = value();
            const auto eq = text.rfind('=');
            if (eq == std::string::npos || eq == 0) usageError(arg + " needs PATH=NUMBER");
            const std::string count = text.substr(eq + 1);
            std::uint64_t n = emu::Lies::kEndless;
            // The word "endless" keeps the start value kEndless, but just for the two options that
            // can stream without end. For the other two it goes on to strtoull, which stops at its
            // first letter, and so ends as a bad number.
            if (!((arg == "--lie-served-size" || arg == "--lie-listing-size") && count == "endless")) {
                char* end = nullptr;
                n = std::strtoull(count.c_str(), &end, 10);
                if (count.empty() || *end != '\0') usageError("bad number for " + arg + ": " + count);
            }
            // Binds a reference to the table the option belongs to, so the assignment below
            // changes args itself. This works because the four tables have the same type; with a
            // different type in one branch the expression could not give a reference to the
            // others. The same path given twice for one option keeps the later number.
            auto& table = arg == "--lie-listed-size"    ? args.lies.listedSize
                          : arg == "--lie-served-size"  ? args.lies.servedSize
                          : arg == "--lie-listing-size" ? args.lies.listingBytes
                                                        : args.lies.bulkFiles;
            table[text.substr(0, eq)] = n;
        } else if (arg == "--idle-sign-out") {
            // number lets 0 through, but 0 in this field stands for no idle policy. Without the
            // check below, "--idle-sign-out 0" would be accepted and then silently do nothing.
            args.idleSignOutSeconds = number(24 * 3600);
            if (args.idleSignOutSeconds < 1) usageError("--idle-sign-out needs at least 1 second");
        } else if (arg == "--demo-chat") {
            args.demoChatSeconds = number(3600);
        } else if (arg == "--upload-delay") {
            const std::string text = value();
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            // The range is tested in the positive and then negated because strtod also accepts
            // "nan": every comparison with NaN is false, so this form refuses it, whereas "seconds
            // < 0 || seconds > 600" would let it pass. "inf" fails the upper bound. Fractions such
            // as "1.5" are fine.
            if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600))
                usageError("bad number of seconds for --upload-delay: " + text);
            args.uploadDelaySeconds = seconds;
        } else if (arg == "--answer-late") {
            std::string text = value();
            // A method before the path ("PUT:/PHONEBOOK/"): a path always begins with '/'.
            std::string method;
            const auto colon = text.find(':');
            // A colon marks a method only when the text does not begin with a slash, so a path
            // with a colon in it stays whole. "POST:/PHONEBOOK/=5" becomes the method POST, the
            // prefix "/PHONEBOOK/" and 5 seconds; "/FILE/a:b=5" has no method and applies to any.
            if (colon != std::string::npos && colon > 0 && text[0] != '/') {
                method = text.substr(0, colon);
                text = text.substr(colon + 1);
                const bool known = method == "GET" || method == "HEAD" || method == "PUT" || method == "POST" ||
                                   method == "DELETE";
                if (!known) usageError("unknown method for --answer-late: " + method);
            }
            const auto eq = text.rfind('=');
            // After a method has been cut off the text can be empty ("GET:"). The search for the
            // equals sign then fails first, and the test of the first character is not reached.
            if (eq == std::string::npos || eq == 0 || text[0] != '/') usageError(arg + " needs [METHOD:]PATH=SECONDS");
            const std::string count = text.substr(eq + 1);
            char* end = nullptr;
            const double seconds = std::strtod(count.c_str(), &end);
            if (count.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600))
                usageError("bad number of seconds for --answer-late: " + count);
            args.lateAnswers.push_back({text.substr(0, eq), seconds, method});
        } else if (arg == "--net-print-pages") {
            const std::string text = value();
            const auto eq = text.rfind('=');
            if (eq == std::string::npos || eq == 0) usageError(arg + " needs FILE=COUNT");
            const std::string count = text.substr(eq + 1);
            char* end = nullptr;
            // Parsed apart from number because the count is only the part after the last equals
            // sign, and because its lower bound is 1: a registration needs at least one page.
            const long pages = std::strtol(count.c_str(), &end, 10);
            if (count.empty() || *end != '\0' || pages < 1 || pages > 100000)
                usageError("bad number of pages for " + arg + ": " + count);
            args.netPrintPageFile = text.substr(0, eq);
            args.netPrintPages = static_cast<int>(pages);
        } else {
            usageError("unknown option " + arg);
        }
    }
    if (args.options.dataDir.empty()) usageError("--data is required");
    // Compression applies to the made-up long listing, so the path needs a size as well, and a
    // finite one. Checked here rather than at the option, since --lie-listing-size may come after
    // --lie-listing-gzip.
    for (const auto& path : args.lies.gzipListing) {
        const auto size = args.lies.listingBytes.find(path);
        if (size == args.lies.listingBytes.end() || size->second == emu::Lies::kEndless)
            usageError("--lie-listing-gzip " + path + " needs a --lie-listing-size of a number of bytes for it");
    }
    if (!args.netPrintPageFile.empty() && !args.seedDemo) usageError("--net-print-pages goes with --seed-demo");
    // True when exactly one of the two is given. main relies on this: it looks at certFile alone
    // to decide whether test certificates are needed, and would otherwise overwrite a key given
    // without a certificate.
    if (args.options.certFile.empty() != args.options.keyFile.empty())
        usageError("--cert and --key go together");
    return args;
}

const char* const kRootText =
    "storage-emulator: the storage and login server emulator. It answers the storage protocol only\n"
    "(sign-in, folder listings, downloads, uploads, file operations): see tools/emulator/README.md.\n"
    "The start-up text shows a sign-in and a listing with curl.\n";

// What a newcomer needs to try the server by hand: where it listens, the demo account, where its
// password and the client token are (their values are not printed), and a sign-in and a listing
// with curl in three lines.
void printStartUp(std::ostream& out, const emu::Server& server, const Arguments& args,
                  const std::string& brandFile, const std::string& caFile) {
    const std::string base = server.baseUrl();
    out << "storage-emulator listening on " << base << " (loopback only)\n";
    out << "  data folder:  " << args.options.dataDir << "\n";
    out << "  brand file:   " << brandFile << "\n";
    if (!caFile.empty()) out << "  CA certificate to trust: " << caFile << "\n";
    if (!args.logFile.empty()) out << "  request log:  " << args.logFile << "\n";
    // The demo account is preferred; with another accounts file the first account stands in for
    // it. The pointer refers to an element of the server's own list and is used only within this
    // function.
    const emu::Account* demo = server.findAccount("DEMO", "demo");
    if (demo == nullptr && !server.accounts().empty()) demo = &server.accounts().front();
    if (demo == nullptr) {
        out << "  account:      none (no accounts file; see --accounts or --seed-demo)\n";
        return;
    }
    // The same default as the usage text gives for --accounts. dataDir is already absolute here,
    // because main makes it canonical before the server is built, so the printed path can be used
    // from any folder.
    const std::string accounts = args.options.accountsFile.empty()
                                     ? (fs::path(args.options.dataDir) / "accounts.json").string()
                                     : args.options.accountsFile;
    out << "  account:      company code " << demo->companyCode << ", user id " << demo->userId << "\n";
    // Said so that no one takes a key's name for the value: the values stay in their files.
    out << "  password:     not printed; it is the value of the \"password\" key of user \"" << demo->userId
        << "\" in the accounts file " << accounts << "\n";
    out << "  client token: not printed; it is the value of the \"clientToken\" key in the brand file\n";
    // The certificate path is put in single quotes so that a data folder with spaces in its name
    // still works when the line is pasted into a shell. caFile is set only for test certificates,
    // so with --cert the commands carry no --cacert.
    const std::string curl = caFile.empty() ? "curl -s" : "curl -s --cacert '" + caFile + "'";
    // $PASSWORD, $TOKEN, $ANSWER and $AUTH are printed literally for the reader's shell to fill
    // in; the address, company code and user id are inserted now. The AUTH line takes four
    // elements out of the sign-in answer and joins them with colons, so values a, b, c and d give
    // "a:b:c:d". sed uses the colon as its delimiter because the closing tags contain a slash.
    out << "Sign in and list the personal folder (first set PASSWORD and TOKEN to the values in the files named "
           "above):\n"
        << "  ANSWER=$(" << curl << " -H \"Authorization: QVR $TOKEN\" -H \"KigyoCode: " << demo->companyCode
        << "\" -H \"UserPassWord: $PASSWORD\" " << base << "/Storage9/JOVPrivateStorage/account/"
        << demo->userId << ")\n"
        << "  AUTH=$(for k in JovID VarID KigyoID UserKey; do printf '%s\\n' \"$ANSWER\" | "
           "sed -n \"s:.*<$k>\\([^<]*\\)</$k>.*:\\1:p\"; done | paste -sd:)\n"
        << "  " << curl << " -H \"Authorization: $AUTH\" " << base << "/FOLDER/\n";
    out << "The calendar's month and today's events:\n"
        << "  " << curl << " -H \"Authorization: $AUTH\" " << base << "/SCHEDULE/$(date +%Y/%m)\n"
        << "  " << curl << " -H \"Authorization: $AUTH\" " << base << "/SCHEDULE/$(date +%Y/%m/%d)\n";
}

// Tells whether seedDemoData may copy. A path that is a regular file gives false, so it is treated
// like a folder with content and left alone.
bool isEmptyOrMissing(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return true;
    return fs::is_directory(dir, ec) && fs::is_empty(dir, ec);
}

// Copies only into a missing or empty folder, so that a restart with the same command line keeps
// what earlier runs changed. A non-empty folder is no error: the function returns and the start
// goes on, and main still adds its dated demo files, as those depend on --seed-demo and not on
// this copy.
void seedDemoData(const Arguments& args) {
    fs::path data = args.options.dataDir;
    if (!isEmptyOrMissing(data)) {
        std::cout << "data folder is not empty, demo data not copied\n";
        return;
    }
    if (args.demoDir.empty() || !fs::is_directory(args.demoDir)) {
        throw std::runtime_error("demo data folder not found: " + args.demoDir + " (use --demo DIR)");
    }
    fs::create_directories(data);
    // With both sides being folders, the content of demoDir lands directly in data, not in a
    // subfolder. No overwrite option is given, so a file that already existed would make the copy
    // throw; the emptiness check above rules that out.
    fs::copy(args.demoDir, data, fs::copy_options::recursive);
    std::cout << "copied the demo data from " << fs::absolute(args.demoDir).string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args = parseArguments(argc, argv);
    // emu::Server itself refuses an address that is not loopback unless --allow-non-loopback.

    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, which is why this stands before
    // anything that may start one. A Ctrl+C during the start-up stays pending and is picked up by
    // sigwait at the end, so the program still stops in the orderly way.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        if (args.seedDemo) seedDemoData(args);
        // canonical fails on a path that does not exist, so the folder is made first. From here on
        // dataDir is absolute and free of symbolic links, and so are the paths derived from it:
        // the certificates, the data files and the printed accounts file.
        fs::create_directories(args.options.dataDir);
        args.options.dataDir = fs::canonical(args.options.dataDir).string();

        std::string caFile;
        if (args.options.https && args.options.certFile.empty()) {
            // Certificates made by an earlier start are kept: a client (or a second emulator
            // that cannot bind the port) must not see them change under a running one.
            const fs::path tls = fs::path(args.options.dataDir) / "tls";
            emu::TestCertificates certificates{(tls / "ca.pem").string(), (tls / "server-cert.pem").string(),
                                               (tls / "server-key.pem").string()};
            // An empty file counts as absent, as one left by an interrupted write would be of no
            // use. If one of the three is absent all three are made anew, because the server
            // certificate must match both its key and the CA that signed it.
            auto present = [](const std::string& file) {
                std::error_code error;
                const auto size = fs::file_size(file, error);
                return !error && size > 0;
            };
            if (!present(certificates.caFile) || !present(certificates.certFile) || !present(certificates.keyFile))
                certificates = emu::makeTestCertificates(tls.string(), "Storage Emulator Test CA");
            args.options.certFile = certificates.certFile;
            args.options.keyFile = certificates.keyFile;
            caFile = certificates.caFile;
        }

        // Kept by name as well as loaded, since the department user list reads its token from the
        // same file and printStartUp tells the reader where to find the client token.
        const std::string brandFile = args.brandFile.empty() ? emu::Brand::defaultFile() : args.brandFile;
        emu::Brand brand = emu::Brand::load(brandFile);

        // Declared before the server on purpose. Locals are destroyed in reverse order, so the
        // stream and the mutex outlive the server, whose request listener holds references to
        // both.
        std::ofstream log;
        std::mutex logMutex;
        // The order of construction follows the dependencies: the service is given the server, the
        // endpoint is given both, and the relay, the records and the departments below are given
        // those in turn. Destruction runs the other way round, so an object goes before the ones
        // it was built on.
        emu::Server server(args.options);
        emu::StorageService service(server, brand);
        emu::StorageEndpoint storage(server, service);  // the folder trees of the data folder
        storage.setLies(args.lies);
        emu::setUploadChunkDelay(args.uploadDelaySeconds);
        for (const auto& [prefix, seconds, method] : args.lateAnswers) {
            emu::Fault late;
            late.delaySeconds = seconds;  // the connection waits on a timer, no server thread
            late.method = method;
            server.setFault(prefix, late);
        }
        emu::PushRelay push(server, storage);            // payloads for signed-in clients
        emu::GroupwareRecords records(server, service, storage.tree());  // events, contacts, groups, log
        records.loadDataFiles(args.options.dataDir);  // each company's groupware.json
        service.loadCompanyPolicies(args.options.dataDir);  // each company's policy.json
        // The distinct company codes in the order they first appear: accounts of DEMO, DEMO and
        // ACME give DEMO, ACME. Without the search a company would be listed once per account.
        std::vector<std::string> companies;
        for (const auto& account : server.accounts()) {
            if (std::find(companies.begin(), companies.end(), account.companyCode) == companies.end())
                companies.push_back(account.companyCode);
        }
        // The department user list, with the brand's department-list token.
        emu::DepartmentUsers departments(server, service, storage.tree(),
                                         emu::DepartmentUsers::tokenFromBrandFile(brandFile), companies);
        // Runs at every start with --seed-demo, also when the folder copy was skipped, because
        // these files are placed relative to the current day or time and would otherwise age.
        if (args.seedDemo) {
            // The demo user's photo, memo and recording of today, for the calendar's day lists.
            emu::seedDemoDayFiles(storage.tree(), {"DEMO", "demo"}, emu::GroupwareRecords::today());
            // Memos and recordings of earlier days, for the memo and recorder tabs.
            emu::seedDemoTabFiles(storage.tree(), {"DEMO", "demo"},
                                  {emu::GroupwareRecords::localDay(-1), emu::GroupwareRecords::localDay(-8)});
            // Pictures for the picture viewer: JPEGs with and without a title and comment, a PNG, a GIF.
            emu::seedDemoPhotos(storage.tree(), {"DEMO", "demo"});
            // The album's pictures of the three days before today, with titles and comments.
            emu::seedDemoAlbumDays(storage.tree(), {"DEMO", "demo"},
                                   {emu::GroupwareRecords::localDay(-1), emu::GroupwareRecords::localDay(-2),
                                    emu::GroupwareRecords::localDay(-3)});
            // Binders, chat rooms and the memos and messages of this month and the one before.
            emu::seedDemoMemosAndChat(storage.tree(), "DEMO", std::time(nullptr));
            // The storage use the server reports on every answer ("used/total" bytes: what the
            // user's personal tree holds, of the account's space), shown by the tabs'
            // information area and the information tab.
            service.setReportsStorageUse(true);
            // The demo user's net-print registrations (printable, refused, not printable).
            emu::seedDemoNetPrints(storage.tree(), {"DEMO", "demo"},
                                   std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch()).count());
            if (!args.netPrintPageFile.empty()) {
                constexpr std::uintmax_t kMaxPageFileBytes = 64ULL * 1024 * 1024;
                std::error_code error;
                // The size is checked before anything is read, so a huge file is refused without
                // taking memory for it. Exactly 64 MiB still passes. The error code form keeps a
                // missing file from throwing its own message in place of the one below, which
                // names the option.
                const std::uintmax_t size = fs::file_size(args.netPrintPageFile, error);
                if (error || size > kMaxPageFileBytes)
                    throw std::runtime_error("--net-print-pages: " + args.netPrintPageFile +
                                             " is no readable file of at most 64 MiB");
                std::ifstream in(args.netPrintPageFile, std::ios::binary);
                auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
                // Fails when the file cannot be opened and also when it has become shorter than
                // the size measured above, so a partly filled buffer does not get any further. The
                // buffer is held by a shared pointer and handed over, which lets one copy serve a
                // large number of pages.
                if (!in.read(bytes->data(), static_cast<std::streamsize>(size)))
                    throw std::runtime_error("--net-print-pages: cannot read " + args.netPrintPageFile);
                if (!emu::seedLargePagesNetPrint(storage.tree(), {"DEMO", "demo"},
                                                 std::chrono::duration_cast<std::chrono::seconds>(
                                                     std::chrono::system_clock::now().time_since_epoch()).count(),
                                                 std::move(bytes), args.netPrintPages))
                    throw std::runtime_error("--net-print-pages: " + args.netPrintPageFile + " is no PNG or JPEG");
            }
        }
        // An empty text given with --notice switches the default notice off.
        if (!args.notice.empty()) service.setNotice("1", args.notice);
        if (args.apiVersion) service.setAcceptApiVersion(args.apiVersion);
        // The server only announces the policy; signing out is left to the client. With 900
        // seconds the second header reads "x-qvr-use-session-expiretime: 900".
        if (args.idleSignOutSeconds > 0) {
            service.setPolicyHeaders({{"x-qvr-auto-logout", "1"},
                                      {"x-qvr-use-session-expiretime", std::to_string(args.idleSignOutSeconds)}});
        }
        if (!args.logFile.empty()) {
            // Opened for appending, so the log of earlier runs is kept. A failure is reported
            // here, before the server starts, and not at the first request.
            log.open(args.logFile, std::ios::app | std::ios::binary);
            if (!log) throw std::runtime_error("cannot open the log file " + args.logFile);
            server.setRequestListener([&](const emu::Request& request) {
                // The line is built before the lock is taken, so server threads wait for each
                // other only while writing. The lock keeps the lines of simultaneous requests from
                // mixing, and the flush makes a line visible to someone following the file right
                // away.
                std::string line = emu::requestLogLine(request);
                std::lock_guard lock(logMutex);
                log << line << '\n';
                log.flush();
            });
        }

        // The root answers with a pointer to the protocol; every other unknown path stays 404.
        emu::installRootPage(server, kRootText);
        // The faults, demo data, policies and log listener are in place by now, so the first
        // request already meets the finished setup.
        server.start();
        // Started after the server, and declared last so that it is also destroyed first if
        // something below throws: it writes through storage, which has to be alive as long as the
        // writer is.
        std::unique_ptr<emu::DemoChatWriter> chatWriter;
        if (args.demoChatSeconds > 0) {
            chatWriter = std::make_unique<emu::DemoChatWriter>(storage, "DEMO");
            chatWriter->start(args.demoChatSeconds);
        }

        printStartUp(std::cout, server, args, brandFile, caFile);
        if (chatWriter) std::cout << "  alice writes into the room \"Projects\" every " << args.demoChatSeconds << " s\n";
        std::cout << "Stop with Ctrl+C." << std::endl;

        int signal = 0;
        // Blocks the main thread until one of the two signals arrives and takes it off the pending
        // set, without a signal handler. The signals stay blocked afterwards, so a second Ctrl+C
        // does not cut the shutdown short.
        sigwait(&stopSignals, &signal);
        std::cout << "stopping" << std::endl;
        // The writer goes before the server stops, so that no message is being written while the
        // server shuts down.
        chatWriter.reset();
        server.stop();
    } catch (const std::exception& e) {
        // Reached by failures of the setup, such as a missing demo folder or an unreadable page
        // file. The objects made inside the try block are already destroyed at this point, so only
        // the message and the exit status remain.
        std::cerr << "storage-emulator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
