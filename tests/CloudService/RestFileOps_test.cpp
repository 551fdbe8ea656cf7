// The simple file operations of the REST adaptor (delete, copy, move, permission change, folder
// rename, folder time, web link, net print, push token) against the emulator on loopback: the
// requests as they reach the server, and how each answer is judged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Localization.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tools/emulator/FolderTree.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace R = CloudServiceResult;
using Adaptor = RestStorageServiceAdaptor;
using Options = StorageServiceAdaptor::Options;
using OptionsPtr = StorageServiceAdaptor::OptionsPtr;
using Text = std::optional<std::string>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Stands in an expected header list for a value that can't be known in advance, such as a date or
// the device id. expectHeaders then checks only the header's name and position.
constexpr const char* kAny = "<any>";

std::string lower(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The headers the client chose, in order: without those the transfer adds itself.
Headers chosenHeaders(const emu::HeaderList& headers) {
    Headers out;
    for (const auto& [name, value] : headers) {
        // Header names are compared without regard to case, but the original spelling goes into
        // the result, so the tests still notice a change of case in a name.
        const std::string l = lower(name);
        if (l == "host" || l == "accept-encoding" || l == "content-length" || l == "content-type") continue;
        out.emplace_back(name, value);
    }
    return out;
}

OptionsPtr options(Options values) {
    return std::make_shared<Options>(std::move(values));
}

// Builds an error answer around a code. For a 409 this code can decide the result; the message "m"
// turns up again in the alert test for web links.
std::string restFileOpsErrorBody(const std::string& code) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code +
           "</Code><Message>m</Message><RequestId>r-1</RequestId></Error>";
}

// Gives the adaptor a server whose one catch-all route returns the answer set last. A test calls
// answer(), runs an operation, then looks at the result, at the recorded request and at whether a
// policy notification came.
class FileOpsTest : public resttest::RestFixture {
protected:
    void SetUp() override {
        RestFixture::SetUp();
        NeighbourServices::reset();
        server().addRoute("", "/", [this](const emu::Request&) {
            // The handler reads the answer while a request is served and answer() writes it from
            // the test, so both take the same lock.
            std::lock_guard lock(mutex_);
            return answer_;
        });
        // A test that sets no answer of its own gets a plain 200.
        answer(200);
    }
    void TearDown() override {
        NeighbourServices::reset();
        RestFixture::TearDown();
    }

    // Every request is answered so from now on, with a policy header to show whether the
    // client reads the policy of this answer.
    void answer(int status, const std::string& body = "",
                const std::string& contentType = "text/xml; charset=utf-8") {
        emu::Response response = emu::Response::text(status, body, contentType);
        response.setHeader("X-Qvr-Storage", "10/100");
        // The response is built before the lock is taken; only the assignment has to be guarded.
        std::lock_guard lock(mutex_);
        answer_ = response;
    }

    // Returns the single recorded request. A test that sends several has to call clearRequests()
    // in between. If none arrived the check fails and an empty request comes back, since back() on
    // an empty vector is undefined.
    emu::Request onlyRequest() {
        auto requests = server().requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? emu::Request{} : requests.back();
    }

    // The common headers this fixture's client sends (before any sign-in), with an app type.
    static Headers common(const Text& appType = std::string("file")) {
        // The order of these entries matters, as expectHeaders compares by position. Passing
        // nullopt leaves out the app type, which is what the push token requests need.
        Headers h{{"Date", kAny}};
        if (appType) h.emplace_back("x-qvr-app-type", *appType);
        h.emplace_back("Authorization", "(null):(null):(null):(null)");
        h.emplace_back("X-Device-Id", kAny);
        return h;
    }

    static void expectHeaders(const Headers& actual, const Headers& expected) {
        // A fatal check, because the loop indexes both lists by the expected length and would run
        // past a shorter actual one. ASSERT_EQ can only be used in a function returning void.
        ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i].first, expected[i].first) << "header " << i;
            if (expected[i].second != kAny) {
                EXPECT_EQ(actual[i].second, expected[i].second) << expected[i].first;
            }
        }
    }

    std::mutex mutex_;
    emu::Response answer_;
    // Records the notification that follows when the X-Qvr-Storage header of an answer has been
    // read, so the tests can tell whether an operation looked at the policy.
    resttest::NotificationRecorder policy_{{"STORAGE_SIZE_CHANGE"}};
};

// Joins two header lists, keeping their order; the left one is taken by value and extended. Both
// operands are standard library types, so argument-dependent lookup doesn't find this operator. It
// has to be visible where it is used, as it is inside this namespace.
Headers operator+(Headers a, const Headers& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ------------------------------------------------------------------------------------------------
// Request shapes

struct Shape {
    // A row pairs a call with the request it has to produce. The target is compared as it stands
    // in the request line, so percent-encoding counts.
    const char* name;
    std::function<std::int64_t(Adaptor&)> run;
    const char* method;
    const char* target;
    std::function<Headers()> headers;
};

TEST_F(FileOpsTest, EachOperationSendsItsMethodPathAndHeadersInOrder) {
    // The lambdas in the table capture these two by reference, which is fine because the table is
    // also run inside this test body.
    const Text file = std::string("file");
    const Text folder = std::string("folder");
    // The position of the extra headers differs by operation. Move, folder rename, folder time
    // update and token registration put the author headers, or the upload type and date, ahead of
    // the common ones. Delete, copy, permission change, web link, net print and token removal
    // start with the common headers. A new row has to follow the order the operation really uses.
    const std::vector<Shape> shapes = {
        {"delete",
         [&](Adaptor& a) {
             // The path is already percent-encoded when it is passed in. It must go out unchanged;
             // encoding it again would turn %20 into %2520.
             return a.rm(std::string("/FILE/docs/a%20b.txt"), file, options({{"x-qvr-api-version", "2.0"}}));
         },
         "DELETE", "/FILE/docs/a%20b.txt",
         [] {
             return common() + Headers{{"x-qvr-api-version", "2.0"}};
         }},
        {"delete, empty api version",
         [&](Adaptor& a) {
             // An empty version must lead to no header at all, not to a header with an empty
             // value.
             return a.rm(std::string("/FILE/a.txt"), file, options({{"x-qvr-api-version", ""}}));
         },
         "DELETE", "/FILE/a.txt", [] { return common(); }},
        {"copy without options, overwriting",
         [&](Adaptor& a) {
             // The destination is tidied before it is sent: "." drops out and "x/.." cancels
             // itself, so /FILE/dst/./x/../a.txt is requested as /FILE/dst/a.txt.
             return a.cpOverwriteFlag(std::string("/FILE/dst/./x/../a.txt"), std::string("/FILE/src/a.txt"),
                                      file, true, 1, true, nullptr);
         },
         "PUT", "/FILE/dst/a.txt",
         [] {
             // The upload type carries the overwrite choice: 0 when the destination may be
             // overwritten, as here, and 1 when it may not, as in the short form below.
             return common() + Headers{{"x-qvr-copy-src", "/FILE/src/a.txt"},
                                       {"x-qvr-editpermission", "1"},
                                       {"x-qvr-uptype", "0"},
                                       {"x-qvr-modifydate", kAny}};
         }},
        {"copy with options: names encoded, pass-through replaces in place",
         [&](Adaptor& a) {
             // Overwriting alone would give upload type 0, but the option sets it to 1 and wins.
             // The option "unrelated" must not appear in the request.
             return a.cpOverwriteFlag(std::string("/FILE/dst/a.txt"), std::string("/FILE/a.txt"), file, true,
                                      0, true,
                                      options({{"ownername", "Lee/Ann"},
                                               {"creationdate", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                               {"owner", "u0"},
                                               {"author", "u1"},
                                               {"authorname", "J\xc3\xb6rg-1"},
                                               {"x-qvr-userid", "u2"},
                                               {"x-qvr-uptype", "1"},
                                               {"unrelated", "x"}}));
         },
         "PUT", "/FILE/dst/a.txt",
         [] {
             // Display names are percent-encoded byte by byte: the slash becomes %2F, the hyphen
             // %2D and the two UTF-8 bytes of the umlaut %C3%B6. The creation date keeps its
             // spaces, comma and colons.
             return common() + Headers{{"x-qvr-copy-src", "/FILE/a.txt"},
                                       {"x-qvr-editpermission", "0"},
                                       {"x-qvr-uptype", "1"},
                                       {"x-qvr-ownername", "Lee%2FAnn"},
                                       {"x-qvr-creationdate", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                       {"x-qvr-owner", "u0"},
                                       {"x-qvr-author", "u1"},
                                       {"x-qvr-authorname", "J%C3%B6rg%2D1"},
                                       {"x-qvr-userid", "u2"},
                                       {"x-qvr-modifydate", kAny}};
         }},
        {"copy, short form does not overwrite",
         [&](Adaptor& a) {
             return a.cp(std::string("/FILE/b.txt"), std::string("/FILE/a.txt"), file, true, 2, nullptr);
         },
         "PUT", "/FILE/b.txt",
         [] {
             return common() + Headers{{"x-qvr-copy-src", "/FILE/a.txt"},
                                       {"x-qvr-editpermission", "2"},
                                       {"x-qvr-uptype", "1"},
                                       {"x-qvr-modifydate", kAny}};
         }},
        {"move",
         [&](Adaptor& a) {
             return a.mvOption(std::string("/FILE/b/a.txt"), std::string("/FILE/a/a.txt"), file, false,
                               options({{"author", "u1"},
                                        {"authorname", "Ann"},
                                        {"x-qvr-api-version", "2.0"},
                                        {"x-qvr-editpermission", "1"},
                                        {"x-qvr-username", "Ann:B"}}));
         },
         "PUT", "/FILE/b/a.txt",
         [] {
             // The author headers lead, then come the common ones, the move source and the options
             // passed through under their own names. A passed-through name isn't encoded: "Ann:B"
             // keeps its colon.
             return Headers{{"x-qvr-author", "u1"},
                            {"x-qvr-authorname", "Ann"},
                            {"x-qvr-uptype", "1"},
                            {"x-qvr-modifydate", kAny}} +
                    common() +
                    Headers{{"x-qvr-move-src", "/FILE/a/a.txt"},
                            {"x-qvr-api-version", "2.0"},
                            {"x-qvr-editpermission", "1"},
                            {"x-qvr-username", "Ann:B"}};
         }},
        {"move carrying a rename source, own uptype and modify date",
         [&](Adaptor& a) {
             // When the options carry a rename source, it takes the place of the move source. The
             // second argument, /FOLDER/ignored, then appears nowhere in the request.
             return a.mvOption(std::string("/FOLDER/new"), std::string("/FOLDER/ignored"), folder, false,
                               options({{"x-qvr-folder-rename-src", "/FOLDER/old"},
                                        {"x-qvr-uptype", "0"},
                                        {"x-qvr-modifydate", "Mon, 07 Nov 1994 08:00:00 GMT"}}));
         },
         "PUT", "/FOLDER/new",
         [] {
             // The caller's upload type and date replace the defaults, upload type 1 and a
             // generated date, without changing their place before the common headers.
             return Headers{{"x-qvr-uptype", "0"}, {"x-qvr-modifydate", "Mon, 07 Nov 1994 08:00:00 GMT"}} +
                    common(std::string("folder")) + Headers{{"x-qvr-folder-rename-src", "/FOLDER/old"}};
         }},
        {"permission change", [&](Adaptor& a) { return a.chmod(std::string("/FILE/a.txt"), file, false, 0); },
         "PUT", "/FILE/a.txt",
         [] {
             // Nothing is sent beyond the common headers and the permission itself: no upload type
             // and no modify date.
             return common() + Headers{{"x-qvr-editpermission", "0"}};
         }},
        {"folder rename",
         [&](Adaptor& a) {
             return a.change(std::string("/FOLDER/memo/new"), std::string("/FOLDER/memo/old"), folder, false,
                             options({{"author", "u1"}, {"x-qvr-api-version", "2.1"}}));
         },
         "PUT", "/FOLDER/memo/new",
         [] {
             // Built like a move, except that the source travels as x-qvr-folder-rename-src.
             return Headers{{"x-qvr-author", "u1"}, {"x-qvr-uptype", "1"}, {"x-qvr-modifydate", kAny}} +
                    common(std::string("folder")) +
                    Headers{{"x-qvr-folder-rename-src", "/FOLDER/memo/old"}, {"x-qvr-api-version", "2.1"}};
         }},
        {"folder time update",
         [&](Adaptor& a) {
             return a.update(std::string("/FOLDER/memo"), folder, true,
                             options({{"authorname", "A=B"}, {"dateType", "2"}}));
         },
         "POST", "/FOLDER/memo",
         [] {
             // The option dateType is sent under another name, x-modify-datetype, and the equals
             // sign in the author name is encoded as %3D.
             return Headers{{"x-qvr-authorname", "A%3DB"},
                            {"x-modify-datetype", "2"},
                            {"x-qvr-uptype", "1"},
                            {"x-qvr-modifydate", kAny}} +
                    common(std::string("folder"));
         }},
        {"folder time update with an unknown date type",
         [&](Adaptor& a) {
             // An unknown date type isn't an error: its header is left out and the update is sent
             // all the same.
             return a.update(std::string("/FOLDER/memo"), folder, true, options({{"dateType", "4"}}));
         },
         "POST", "/FOLDER/memo",
         [] {
             return Headers{{"x-qvr-uptype", "1"}, {"x-qvr-modifydate", kAny}} +
                    common(std::string("folder"));
         }},
        {"web link",
         [&](Adaptor& a) {
             // The request goes to a fixed address; the file to be linked is named in a header
             // instead of the path.
             return a.publish(std::string("/FILE/a.txt"), file,
                              options({{"period", "7"}, {"times", "3"}, {"needPassword", "1"}}), nullptr);
         },
         "POST", "/MAKEURL",
         [] {
             // For a file the folder header is still sent, with an empty value.
             return common() + Headers{{"x-qvr-makeurl-valid-day", "7"},
                                       {"x-qvr-makeurl-download-limit", "3"},
                                       {"x-qvr-makeurl-needpass", "1"},
                                       {"x-qvr-makeurl-folder", ""},
                                       {"x-qvr-makeurl-file", "/FILE/a.txt"}};
         }},
        {"net print",
         [&](Adaptor& a) {
             // The two message outputs are required by the signature but not looked at here; a
             // later test covers them.
             Text m1, m2;
             return a.netPrint(std::string("/FILE/a.pdf"), std::string("pw"), std::string("5"), m1, m2);
         },
         "POST", "/NETPRINT",
         [] {
             return common() + Headers{{"x-qvr-netprint-file", "/FILE/a.pdf"},
                                       {"x-qvr-netprint-password", "pw"},
                                       {"x-qvr-netprint-keepday", "5"}};
         }},
        {"token registration",
         [&](Adaptor& a) {
             return a.regist(std::string("ab12"), options({{"author", "u1"}, {"authorname", "Ann"}}));
         },
         "POST", "/TOKENREGIST/iPad/ab12",
         [] {
             // Registration sends no app type, but adds the client type and a fixed API version
             // that the caller didn't pass.
             return Headers{
                        {"x-qvr-author", "u1"}, {"x-qvr-authorname", "Ann"}, {"x-qvr-clienttype", "IOS"}} +
                    common(std::nullopt) + Headers{{"x-qvr-api-version", "2.1"}};
         }},
        {"token removal, current form",
         [&](Adaptor& a) {
             // An empty Url counts as no saved request, so the address is built from the token.
             // With a saved Url the removal takes another path, shown in the replay test below.
             return a.unregist(std::string("ab12"), options({{"Url", ""}}));
         },
         "DELETE", "/UNTOKENREGIST/iPad/ab12",
         [] {
             return common(std::nullopt) + Headers{{"x-qvr-api-version", "2.1"}};
         }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Without this the requests of earlier rows would still be there and onlyRequest would
        // fail.
        server().clearRequests();
        // One answer has to suit all operations. The status is 200 because web link and net print
        // accept no other success status.
        answer(200, "<?xml version=\"1.0\"?><Result/>");
        EXPECT_EQ(shape.run(adaptor()), R::kSuccess);
        const emu::Request request = onlyRequest();
        EXPECT_EQ(request.method, shape.method);
        EXPECT_EQ(request.target, shape.target);
        // All the information travels in the path and the headers, so the body must stay empty.
        EXPECT_TRUE(request.body.empty());
        expectHeaders(chosenHeaders(request.headers), shape.headers());
    }
}

TEST_F(FileOpsTest, CopyIntoAVirtualSharedFolderGoesToTheGrandparentUnderTheFolderOwner) {
    // Names the owner of the virtual folder /Team/V. The call is static and so isn't tied to this
    // fixture's adaptor.
    Adaptor::setUserID({{"owner", ns::Value("boss")}, {"ownername", ns::Value("Big Boss")}},
                       std::string("/Team/V"));
    EXPECT_EQ(adaptor().cpOverwriteFlag(std::string("/SHAREFILE/Team/V/a.txt"), std::string("/FILE/a.txt"),
                                        std::string("file"), true, 1, false,
                                        options({{"owner", "me"}, {"ownername", "Me"}})),
              R::kSuccess);
    const emu::Request request = onlyRequest();
    EXPECT_EQ(request.target, "/SHAREFILE/Team");
    EXPECT_EQ(request.header("x-qvr-owner"), "boss");
    EXPECT_EQ(request.header("x-qvr-ownername"), "Big Boss");

    // Outside the virtual folder the options' owner goes along.
    server().clearRequests();
    EXPECT_EQ(adaptor().cpOverwriteFlag(std::string("/SHAREFILE/Team/a.txt"), std::string("/FILE/a.txt"),
                                        std::string("file"), true, 1, false, options({{"owner", "me"}})),
              R::kSuccess);
    // onlyRequest returns a copy and removes nothing, so it can be called twice for the same
    // request.
    EXPECT_EQ(onlyRequest().target, "/SHAREFILE/Team/a.txt");
    EXPECT_EQ(onlyRequest().header("x-qvr-owner"), "me");
}

TEST_F(FileOpsTest, OptionValuesThatWouldBreakTheHeaderLineAreNotSent) {
    // A line break inside a value would start a header line of its own. The second value has only
    // a trailing line feed, which shows that such a value is dropped whole instead of being
    // trimmed.
    EXPECT_EQ(adaptor().mvOption(std::string("/FILE/b"), std::string("/FILE/a"), std::string("file"), false,
                                 options({{"author", "u1\r\nX-Evil: 1"}, {"x-qvr-userid", "u2\n"}})),
              R::kSuccess);
    const emu::Request request = onlyRequest();
    EXPECT_FALSE(request.header("x-qvr-author"));
    EXPECT_FALSE(request.header("x-qvr-userid"));
    EXPECT_FALSE(request.header("X-Evil"));
    // Losing an option doesn't stop the operation: the move still goes out with its source.
    EXPECT_EQ(request.header("x-qvr-move-src"), "/FILE/a");
}

// ------------------------------------------------------------------------------------------------
// Answer judging

enum class Op { Delete, Copy, Move, Chmod, Rename, Update, Regist, Unregist, Publish, NetPrint };

// Calls an operation with plain arguments that stay the same, so that in the tables below only the
// server's answer decides the result.
std::int64_t run(Adaptor& a, Op op) {
    const Text file = std::string("file");
    const Text path = std::string("/FILE/a.txt");
    switch (op) {
        case Op::Delete:
            return a.rm(path, file, nullptr);
        case Op::Copy:
            return a.cp(path, std::string("/FILE/b.txt"), file, true, 1, nullptr);
        case Op::Move:
            return a.mvOption(path, std::string("/FILE/b.txt"), file, false, nullptr);
        case Op::Chmod:
            return a.chmod(path, file, false, 1);
        case Op::Rename:
            return a.change(std::string("/FOLDER/n"), std::string("/FOLDER/o"), file, false, nullptr);
        case Op::Update:
            return a.update(std::string("/FOLDER/n"), file, true, nullptr);
        case Op::Regist:
            return a.regist(std::string("tok"), nullptr);
        case Op::Unregist:
            return a.unregist(std::string("tok"), nullptr);
        case Op::Publish:
            return a.publish(path, file, nullptr, nullptr);
        case Op::NetPrint: {
            Text m1, m2;
            return a.netPrint(path, std::string(""), std::string("1"), m1, m2);
        }
    }
    // All values of Op return inside the switch; this line satisfies compilers that see a path to
    // the end of the function. Leaving out a default case lets them warn when a new Op isn't
    // handled.
    return -1;
}

struct Judging {
    // policyRead says whether the storage header sent with the answer must lead to a notification.
    Op op;
    int status;
    std::string body;
    std::int64_t result;
    bool policyRead;
};

TEST_F(FileOpsTest, AnswersAreJudgedPerOperation) {
    const std::string xml = "<?xml version=\"1.0\"?><Result/>";
    // The four codes a 409 can carry in this table. ResourceExists stands for any code without a
    // meaning of its own.
    const std::string changed = restFileOpsErrorBody("ResourceChanged");
    const std::string source = restFileOpsErrorBody("FileStatusError_isCopySource");
    const std::string dest = restFileOpsErrorBody("FileStatusError_isCopyDest");
    const std::string other = restFileOpsErrorBody("ResourceExists");
    // The same 409 means different things to different operations. With ResourceChanged a delete
    // succeeds, a copy reports kResourceChanged and a folder time update fails. Where an operation
    // reads the policy at all, it does so only on success. Keep both patterns in mind when adding
    // a row.
    const std::vector<Judging> cases = {
        // delete: a 409 other than a running copy means the item is already changed or gone
        {Op::Delete, 200, "", R::kSuccess, true},
        {Op::Delete, 204, "", R::kSuccess, true},
        {Op::Delete, 409, changed, R::kSuccess, true},
        {Op::Delete, 409, "", R::kSuccess, true},
        {Op::Delete, 409, source, R::kCopySourceBusy, false},
        {Op::Delete, 409, dest, R::kCopyDestBusy, false},
        {Op::Delete, 405, "", R::kFailure, false},
        {Op::Delete, 418, "", R::kFailure, false},
        {Op::Delete, 503, "", R::kFailure, false},
        {Op::Delete, 500, "", R::kServerError, false},
        {Op::Delete, 404, "", R::kNotFound, false},
        {Op::Delete, 507, "", R::kStorageFull, false},
        // copy, move and folder rename
        {Op::Copy, 201, "", R::kSuccess, true},
        {Op::Copy, 409, changed, R::kResourceChanged, false},
        {Op::Copy, 409, source, R::kCopySourceBusy, false},
        {Op::Copy, 409, dest, R::kCopyDestBusy, false},
        {Op::Copy, 409, other, R::kRenameConflict, false},
        {Op::Copy, 409, "", R::kRenameConflict, false},
        {Op::Copy, 409, "<Code>ResourceChanged", R::kRenameConflict, false},
        {Op::Copy, 412, "", R::kFailure, false},
        {Op::Move, 200, "", R::kSuccess, true},
        {Op::Move, 409, changed, R::kResourceChanged, false},
        {Op::Move, 409, other, R::kRenameConflict, false},
        {Op::Move, 406, "", R::kFailure, false},
        {Op::Rename, 200, "", R::kSuccess, true},
        {Op::Rename, 409, changed, R::kResourceChanged, false},
        {Op::Rename, 409, dest, R::kCopyDestBusy, false},
        {Op::Rename, 502, "", R::kFailure, false},
        // permission change: done on 2xx and on a 409 without a running copy; no policy
        {Op::Chmod, 200, "", R::kSuccess, false},
        {Op::Chmod, 409, other, R::kSuccess, false},
        {Op::Chmod, 409, source, R::kCopySourceBusy, false},
        {Op::Chmod, 405, "", R::kFailure, false},
        // folder time update and token registration: every 409 fails
        {Op::Update, 200, "", R::kSuccess, true},
        {Op::Update, 409, source, R::kFailure, false},
        {Op::Update, 409, changed, R::kFailure, false},
        {Op::Update, 405, "", R::kFailure, false},
        {Op::Regist, 201, "", R::kSuccess, true},
        {Op::Regist, 409, "", R::kFailure, false},
        {Op::Regist, 405, "", R::kFailure, false},
        {Op::Unregist, 200, "", R::kSuccess, false},
        {Op::Unregist, 409, dest, R::kFailure, false},
        {Op::Unregist, 405, "", R::kFailure, false},
        // web link: only 200
        {Op::Publish, 200, xml, R::kSuccess, true},
        {Op::Publish, 201, xml, R::kFailure, false},
        {Op::Publish, 409, source, R::kCopySourceBusy, false},
        {Op::Publish, 409, dest, R::kCopyDestBusy, false},
        {Op::Publish, 409, changed, R::kFailure, false},
        {Op::Publish, 403, restFileOpsErrorBody("PE001"), R::kForbidden, false},
        // net print: decided by the status alone (the body only adds messages); no policy
        {Op::NetPrint, 200, xml, R::kSuccess, false},
        {Op::NetPrint, 200, "done", R::kSuccess, false},
        {Op::NetPrint, 200, "", R::kSuccess, false},
        {Op::NetPrint, 204, xml, R::kFailure, false},
        {Op::NetPrint, 409, other, R::kConflict, false},
        {Op::NetPrint, 409, source, R::kCopySourceBusy, false},
        {Op::NetPrint, 409, dest, R::kCopyDestBusy, false},
        {Op::NetPrint, 409, "busy", R::kConflict, false},
        {Op::NetPrint, 503, xml, R::kFailure, false},
    };
    for (const auto& c : cases) {
        // The operation is printed as its position in Op, counted from 0: Delete is 0 and NetPrint
        // is 9.
        SCOPED_TRACE("op " + std::to_string(static_cast<int>(c.op)) + " status " + std::to_string(c.status) +
                     " body " + c.body);
        // The recorder collects across requests, so it is emptied to make the count below belong
        // to this row alone.
        policy_.clear();
        answer(c.status, c.body);
        EXPECT_EQ(run(adaptor(), c.op), c.result);
        // A success must give exactly one notification where the policy is read, so reading it
        // twice for one answer would fail too.
        EXPECT_EQ(policy_.named("STORAGE_SIZE_CHANGE").size(), c.policyRead ? 1u : 0u);
    }
}

TEST_F(FileOpsTest, NoAnswerFailsAndCancelEndsTheWaitWithoutAlert) {
    emu::Fault drop;
    drop.dropConnection = true;
    // The fault on "/" covers the paths of all the operations below, so none of them gets an
    // answer.
    server().setFault("/", drop);
    for (Op op : {Op::Delete, Op::Copy, Op::Chmod, Op::Regist, Op::NetPrint}) {
        // A lost connection gives the same kFailure as many refused requests; the caller can't
        // tell them apart by the result.
        EXPECT_EQ(run(adaptor(), op), R::kFailure) << static_cast<int>(op);
    }
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());

    // The web link tells the user about any failure.
    EXPECT_EQ(run(adaptor(), Op::Publish), R::kFailure);
    EXPECT_EQ(NeighbourServices::recordedAlerts(),
              (std::vector<NeighbourServices::Alert>{
                  {std::nullopt, ns::localizedString("message_can_not_link_create")}}));

    NeighbourServices::clearRecordedAlerts();
    // The server could answer again from here on, so the next result comes from the cancel flag
    // and not from a dropped connection.
    server().clearFaults();
    requestCancelFlag.store(true);
    EXPECT_EQ(run(adaptor(), Op::Publish), R::kCancelled);
    // The cancelled call also clears the flag. Were it left set, it could end the next request as
    // well.
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// ------------------------------------------------------------------------------------------------
// Web link and net print answers

TEST_F(FileOpsTest, WebLinkHandsOverTheAnswerOrAlertsWithTheServersMessage) {
    const std::string link =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MakeUrlResult><valid-day>7</valid-day>"
        "<download-key>https://dl.example/k1</download-key><download-password>pw</download-password>"
        "</MakeUrlResult>";
    answer(200, link);
    // The buffer starts with two bytes of its own to show that the answer is appended and doesn't
    // replace what is there.
    auto data = std::make_shared<ns::Data>(ns::Data{'>', '>'});
    EXPECT_EQ(adaptor().publish(std::string("/FILE/a.txt"), std::string("file"), nullptr, data), R::kSuccess);
    EXPECT_EQ(std::string(data->begin() + 2, data->end()), link);
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());

    const std::string title = ns::localizedString("word_other_error");
    const std::string noLink = ns::localizedString("message_can_not_link_create");
    struct Case {
        int status;
        std::string body;
        NeighbourServices::Alert alert;
    };
    // An alert is a title and a message, and either may be missing. A 503 gets the title, and the
    // server's message if there is one. Other failures have no title and fall back to the "can not
    // create" text when the answer holds no message. In the 418 row the message directly under the
    // root wins over the nested one, although that comes first in the text. The 201 row fails even
    // though its body holds a complete link.
    const std::vector<Case> cases = {
        {503, "<Error><Code>Busy</Code><Message>Try later</Message></Error>", {title, "Try later"}},
        {503, "<Error><Code>Busy</Code></Error>", {title, std::nullopt}},
        {503, "", {title, std::nullopt}},
        {418,
         "<Error><Inner><Message>deep</Message></Inner><Message>Too many links</Message></Error>",
         {std::nullopt, "Too many links"}},
        {201, link, {std::nullopt, noLink}},
        {409, restFileOpsErrorBody("ResourceExists"), {std::nullopt, "m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        NeighbourServices::clearRecordedAlerts();
        answer(c.status, c.body);
        // A fresh buffer per row, so the check below shows that the body of a refused answer isn't
        // handed over.
        auto out = std::make_shared<ns::Data>();
        EXPECT_EQ(adaptor().publish(std::string("/FILE/a.txt"), std::string("file"), nullptr, out),
                  R::kFailure);
        EXPECT_TRUE(out->empty());
        EXPECT_EQ(NeighbourServices::recordedAlerts(), std::vector<NeighbourServices::Alert>{c.alert});
    }
}

TEST_F(FileOpsTest, NetPrintReadsItsMessagesFromTheResultInfo) {
    struct Case {
        int status;
        std::string body;
        std::int64_t result;
        // nullopt means the answer held no such message; an empty string means the element was
        // there but had no content.
        Text detail;
        Text fault;
    };
    // The first of several detail elements counts, so "Print id 42" is kept and "x" ignored, and a
    // detail outside ResultInfo isn't used. A cut-off document gives no message even where the
    // detail had begun. The copy code in the "busy" row is still found, as it is searched for in
    // the plain text and needs no valid XML.
    const std::vector<Case> cases = {
        {200,
         "<R><ResultInfo><detail>Print id "
         "42</detail><faultdetail>none</faultdetail><detail>x</detail></ResultInfo>"
         "</R>",
         R::kSuccess, "Print id 42", "none"},
        {200, "<R><detail>outside</detail></R>", R::kSuccess, std::nullopt, std::nullopt},
        {200, "<R><ResultInfo><faultdetail/></ResultInfo></R>", R::kSuccess, std::nullopt, ""},
        {409, "<R><Code>Locked</Code><ResultInfo><detail>locked</detail></ResultInfo></R>", R::kConflict,
         "locked", std::nullopt},
        {502, "<R><ResultInfo><faultdetail>down</faultdetail></ResultInfo></R>", R::kFailure, std::nullopt,
         "down"},
        // The status decides: a body that is empty or not XML adds no message and changes nothing.
        {200, "<R><ResultInfo><detail>cut", R::kSuccess, std::nullopt, std::nullopt},
        {200, "", R::kSuccess, std::nullopt, std::nullopt},
        {200, "OK", R::kSuccess, std::nullopt, std::nullopt},
        {409, "", R::kConflict, std::nullopt, std::nullopt},
        {409, "busy <Code>FileStatusError_isCopySource</Code>", R::kCopySourceBusy, std::nullopt, std::nullopt},
        {502, "", R::kFailure, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.status, c.body);
        // Both start without a value in each row, so a message can't be carried over from the row
        // before.
        Text detail, fault;
        EXPECT_EQ(
            adaptor().netPrint(std::string("/FILE/a.pdf"), std::string(""), std::string("3"), detail, fault),
            c.result);
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(fault, c.fault);
    }
}

TEST(FileOpsAnswerText, ConflictCodeNeedsBothMarkers) {
    EXPECT_EQ(Adaptor::conflictErrorCode("<Error><Code>ResourceChanged</Code></Error>"), "ResourceChanged");
    // With several codes in the text the first complete pair decides.
    EXPECT_EQ(Adaptor::conflictErrorCode("<Code>A</Code><Code>B</Code>"), "A");
    // An empty code is still a code: the result is an empty string and not nullopt, which stands
    // for a missing marker.
    EXPECT_EQ(Adaptor::conflictErrorCode("<Code></Code>"), "");
    EXPECT_EQ(Adaptor::conflictErrorCode("<Code>open"), std::nullopt);
    // An end marker ahead of the start marker doesn't close it, so both being present isn't
    // enough; their order counts.
    EXPECT_EQ(Adaptor::conflictErrorCode("</Code><Code>x"), std::nullopt);
    EXPECT_EQ(Adaptor::conflictErrorCode(""), std::nullopt);
}

// ------------------------------------------------------------------------------------------------
// Push token

TEST(FileOpsPushToken, TheTokenIsOnePathSegment) {
    // Characters that would end the segment or start a query, a fragment or an escape are encoded,
    // so "a/b?c#d%e" stays one segment. The dots of ".." are encoded as well, otherwise it could
    // be read as a step to the parent folder.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0a1b2c3d", "/TOKENREGIST/iPad/0a1b2c3d"},
        {"a/b?c#d%e", "/TOKENREGIST/iPad/a%2Fb%3Fc%23d%25e"},
        {"..", "/TOKENREGIST/iPad/%2E%2E"},
        {"t\xc3\xb6k en", "/TOKENREGIST/iPad/t%C3%B6k%20en"},
    };
    for (const auto& [token, path] : cases) EXPECT_EQ(Adaptor::pushTokenPath("TOKENREGIST", token), path);
}

TEST_F(FileOpsTest, RegistrationSavesWhatTheSavedRemovalReplaysExactly) {
    // The recorder has to exist before the registration, which posts the notification while it
    // runs.
    resttest::NotificationRecorder saved({Adaptor::kNotificationPushUnregistInfo});
    EXPECT_EQ(adaptor().regist(std::string("to/k"), options({{"author", "u1"}})), R::kSuccess);
    const emu::Request registration = onlyRequest();
    EXPECT_EQ(registration.target, "/TOKENREGIST/iPad/to%2Fk");

    ASSERT_EQ(saved.entries().size(), 1u);
    const auto entry = saved.entries().front();
    EXPECT_EQ(entry.object, nullptr);
    ASSERT_TRUE(entry.userInfo.isDictionary());
    const ns::Value::Dictionary info = *entry.userInfo.asDictionary();
    // The removal address is complete, with server and encoded token, so a later removal needs
    // neither the current configuration nor the token.
    EXPECT_EQ(info.at("Url").stringValue(), server().baseUrl() + "/UNTOKENREGIST/iPad/to%2Fk");
    Options replay;
    for (const auto& [name, value] : chosenHeaders(registration.headers)) {
        ASSERT_TRUE(info.count(name)) << name;
        EXPECT_EQ(info.at(name).stringValue(), value);
    }
    // The one extra entry is the Url. Together with the loop above this shows that the saved data
    // holds the registration's headers and nothing else.
    EXPECT_EQ(info.size(), chosenHeaders(registration.headers).size() + 1);
    for (const auto& [name, value] : info) replay[name] = value.stringValue();

    // The current sign-in has changed since: none of its headers may go out with the old token.
    config().setOsLanguage(std::string("ja-JP"));
    // Differs from what this fixture's client sends by itself, so finding it in the request proves
    // that it came from the saved data.
    replay["Authorization"] = "J0:V0:K0:U0";
    server().clearRequests();
    policy_.clear();
    // The token argument has no effect when a saved Url is given: the target below still carries
    // the registered token.
    EXPECT_EQ(adaptor().unregist(std::string("ignored"), options(replay)), R::kSuccess);
    const emu::Request removal = onlyRequest();
    EXPECT_EQ(removal.method, "DELETE");
    EXPECT_EQ(removal.target, "/UNTOKENREGIST/iPad/to%2Fk");
    const Headers removalHeaders = chosenHeaders(removal.headers);
    // Compared as maps because only the names and values have to match here, not their order.
    const std::map<std::string, std::string> sent(removalHeaders.begin(), removalHeaders.end());
    // The Url says where to send the request and isn't a header, so it must not be among those
    // sent.
    replay.erase("Url");
    EXPECT_EQ(sent, replay);
    EXPECT_TRUE(policy_.named("STORAGE_SIZE_CHANGE").empty());
}

TEST_F(FileOpsTest, TokenRequestsWithoutATokenOrWithAForeignSavedUrlSendNothing) {
    // A missing and an empty token are treated alike: the call fails before anything is sent.
    EXPECT_EQ(adaptor().regist(std::nullopt, nullptr), R::kFailure);
    EXPECT_EQ(adaptor().regist(std::string(""), nullptr), R::kFailure);
    EXPECT_EQ(adaptor().unregist(std::string(""), nullptr), R::kFailure);
    // A saved Url with a scheme such as file or ftp is refused. The valid token beside it doesn't
    // make the call fall back to the address it would build itself.
    EXPECT_EQ(adaptor().unregist(std::string("tok"), options({{"Url", "file:///etc/passwd"}})), R::kFailure);
    EXPECT_EQ(adaptor().unregist(std::string("tok"), options({{"Url", "ftp://127.0.0.1/x"}})), R::kFailure);
    EXPECT_TRUE(server().requests().empty());

    // A saved header that would break its line is left out, the rest goes.
    EXPECT_EQ(adaptor().unregist(std::string("tok"),
                                 options({{"Url", server().baseUrl() + "/UNTOKENREGIST/iPad/tok"},
                                          {"Authorization", "J:V:K:U"},
                                          {"x-bad", "a\r\nX-Evil: 1"},
                                          {"bad name", "v"}})),
              R::kSuccess);
    // Only the authorization is left: one entry has a line break in its value, the other a space
    // in its name. The common headers, such as the date and device id, aren't added to a replayed
    // request either.
    EXPECT_EQ(chosenHeaders(onlyRequest().headers), (Headers{{"Authorization", "J:V:K:U"}}));
}

// ------------------------------------------------------------------------------------------------
// End to end against the emulator's folder tree

class FileOpsTreeTest : public resttest::RestFixture {
protected:
    // Sets up a signed-in adaptor against a server that keeps a real folder tree, so the tests can
    // check the effect of an operation and not only its request.
    void SetUp() override {
        RestFixture::SetUp();
        NeighbourServices::reset();
        // A server of its own: the fixture's has no accounts and no tree.
        trees_ = std::make_unique<resttest::TreeServer>(home(), server().options());
        ASSERT_EQ(resttest::TreeServer::signIn(adaptor(), "ann", "pw-1"), R::kSuccess);
        // Shows that signing in has moved the adaptor to the tree server; the operations below
        // would otherwise go to the fixture's own server.
        ASSERT_EQ(config().connectUrl(), trees_->server().baseUrl());
    }
    void TearDown() override {
        // The tree server was started with this fixture's home folder, so it goes first, before
        // the base fixture is torn down.
        trees_.reset();
        NeighbourServices::reset();
        RestFixture::TearDown();
    }

    emu::FolderTree& tree() { return trees_->tree(); }

    // The tree is kept per user, so this must name the same account that signs in during SetUp.
    const emu::UserRef ann_{"ACME", "ann"};
    std::unique_ptr<resttest::TreeServer> trees_;
};

TEST_F(FileOpsTreeTest, CopyMoveRenameAndDeleteChangeTheServersTree) {
    const Text file = std::string("file");
    // The tree holds plain names while the adaptor takes encoded paths: "a b.txt" here is
    // "a%20b.txt" in the calls below.
    tree().addFile(ann_, "/FILE/docs/a b.txt", "hello");
    // The copy below goes into this folder. /FOLDER and /FILE paths address the same tree, so the
    // folder docs/sub can hold /FILE/docs/sub/c.txt.
    tree().addFolder(ann_, "/FOLDER/docs/sub");

    EXPECT_EQ(adaptor().cp(std::string("/FILE/docs/sub/c.txt"), std::string("/FILE/docs/a%20b.txt"), file,
                           true, 1, options({{"author", "ann"}})),
              R::kSuccess);
    EXPECT_EQ(tree().content(ann_, "/FILE/docs/sub/c.txt"), "hello");
    // The destination is taken now: without overwriting the server refuses.
    EXPECT_EQ(adaptor().cp(std::string("/FILE/docs/sub/c.txt"), std::string("/FILE/docs/a%20b.txt"), file,
                           true, 1, nullptr),
              R::kRenameConflict);

    EXPECT_EQ(adaptor().mvOption(std::string("/FILE/docs/moved.txt"), std::string("/FILE/docs/sub/c.txt"),
                                 file, false, nullptr),
              R::kSuccess);
    EXPECT_EQ(tree().content(ann_, "/FILE/docs/moved.txt"), "hello");
    // A move must leave nothing at the source, which is what sets it apart from the copy above.
    EXPECT_FALSE(tree().find(ann_, "/FILE/docs/sub/c.txt"));

    // The folder is empty by now, since c.txt has been moved out of it.
    EXPECT_EQ(adaptor().change(std::string("/FOLDER/docs/renamed"), std::string("/FOLDER/docs/sub"),
                               std::string("folder"), false, nullptr),
              R::kSuccess);
    EXPECT_TRUE(tree().find(ann_, "/FOLDER/docs/renamed"));

    EXPECT_EQ(adaptor().chmod(std::string("/FILE/docs/moved.txt"), file, false, 0), R::kSuccess);
    // Reads through the result of find without a check, so it relies on the move above having put
    // the file there.
    EXPECT_EQ(tree().find(ann_, "/FILE/docs/moved.txt")->attributes.editPermission, 0);

    EXPECT_EQ(adaptor().rm(std::string("/FILE/docs/moved.txt"), file, nullptr), R::kSuccess);
    EXPECT_FALSE(tree().find(ann_, "/FILE/docs/moved.txt"));
    // Deleting a second time gives 404, which is reported as kNotFound. Only a 409 without a
    // running copy is taken as "already gone".
    EXPECT_EQ(adaptor().rm(std::string("/FILE/docs/moved.txt"), file, nullptr), R::kNotFound);

    // A file taking part in a server-side copy refuses with the activity's code.
    tree().setActivity(ann_, "/FILE/docs/a b.txt", emu::CopyActivity{});
    EXPECT_EQ(adaptor().rm(std::string("/FILE/docs/a%20b.txt"), file, nullptr), R::kCopySourceBusy);
}

TEST_F(FileOpsTreeTest, WebLinkAndPushTokenRoundTrips) {
    tree().addFile(ann_, "/FILE/a.txt", "hello");
    // Starts empty, so the whole content is the server's answer when it is searched for the link's
    // key.
    auto data = std::make_shared<ns::Data>();
    EXPECT_EQ(adaptor().publish(std::string("/FILE/a.txt"), std::string("file"),
                                options({{"period", "3"}, {"times", "2"}, {"needPassword", "0"}}), data),
              R::kSuccess);
    ASSERT_EQ(tree().webLinks().size(), 1u);
    // The period from the options arrives as text, so it is compared as "3" and not as a number.
    EXPECT_EQ(tree().webLinks().front().validDays, "3");
    EXPECT_NE(std::string(data->begin(), data->end()).find(tree().webLinks().front().key), std::string::npos);

    resttest::NotificationRecorder saved({Adaptor::kNotificationPushUnregistInfo});
    EXPECT_EQ(adaptor().regist(std::string("f00d"), nullptr), R::kSuccess);
    ASSERT_EQ(tree().pushTokens(ann_).size(), 1u);
    // The device name was not passed by the test; it comes from the path the adaptor builds for a
    // token.
    EXPECT_EQ(tree().pushTokens(ann_).front().device, "iPad");
    EXPECT_EQ(tree().pushTokens(ann_).front().token, "f00d");

    // Removal with the saved request after the sign-in is gone.
    ASSERT_EQ(saved.entries().size(), 1u);
    Options replay;
    for (const auto& [name, value] : *saved.entries().front().userInfo.asDictionary()) {
        replay[name] = value.stringValue();
    }
    // A new adaptor with its own configuration has no sign-in, so the address and the
    // authorization can come only from the saved data.
    auto fresh = std::make_shared<RestStorageServiceAdaptor>(std::make_shared<StorageServiceConfig>());
    // No token is passed at all: a saved Url is enough for a removal, whereas a registration
    // without a token fails.
    EXPECT_EQ(fresh->unregist(std::nullopt, options(replay)), R::kSuccess);
    EXPECT_TRUE(tree().pushTokens(ann_).empty());
}

}  // namespace
