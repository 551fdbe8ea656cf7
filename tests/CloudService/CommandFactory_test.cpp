#include "CloudServiceSDK/CloudService/CommandFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Command = std::shared_ptr<CloudServiceCommand>;
using Options = CommandParameter::OptionDictionary;
using std::nullopt;
using std::optional;
using std::string;

// What a constructor leaves in the two parameters.
struct Expected {
    const char* name;
    std::function<Command()> make;
    std::int64_t kind;
    optional<string> authString, pathName, localFileName, remoteFileName;
    bool inputData = false;
    optional<Options> inputOptions;
    bool outputOptions = false;
    bool outputList = false;
    bool outputData = false;
};

TEST(CommandFactoryTest, EachConstructorFillsItsKindsFields) {
    const auto buffer = std::make_shared<ns::Data>();
    const auto upload = std::make_shared<ns::Data>(ns::Data{1, 2, 3});
    using F = CommandFactory;
    const Expected table[] = {
        {.name = "connect", .make = [] { return F::makeConnectCommand(); }, .kind = 1},
        {.name = "login",
         .make = [] { return F::makeLoginCommand("sign-in"); },
         .kind = 2,
         .authString = "sign-in",
         .outputOptions = true},
        {.name = "logout", .make = [] { return F::makeLogoutCommand(); }, .kind = 3},
        {.name = "ls",
         .make = [] { return F::makeLsCommand("/FOLDER/a"); },
         .kind = 5,
         .pathName = "/FOLDER/a",
         .outputList = true},
        {.name = "mkdir",
         .make = [] { return F::makeMakeDirCommand("/FOLDER/n"); },
         .kind = 6,
         .pathName = "/FOLDER/n"},
        {.name = "put",
         .make = [&] { return F::makePutCommand("/l/f.jpg", "/FILE/f.jpg", upload); },
         .kind = 7,
         .localFileName = "/l/f.jpg",
         .remoteFileName = "/FILE/f.jpg",
         .inputData = true},
        {.name = "put from memory",
         .make = [] { return F::makePutCommand(nullopt, "/FILE/m.txt", nullptr); },
         .kind = 7,
         .remoteFileName = "/FILE/m.txt"},
        {.name = "get",
         .make = [&] { return F::makeGetCommand("/l/g.pdf", "/FILE/g.pdf", buffer); },
         .kind = 8,
         .localFileName = "/l/g.pdf",
         .remoteFileName = "/FILE/g.pdf",
         .outputData = true},
        {.name = "user list",
         .make = [&] { return F::makeGetUserListCommand("K0001", "B-22", buffer); },
         .kind = 8,
         .remoteFileName = "/Varnholt/KemServlet/Manager/Organize/K0001/B-22",
         .outputData = true},
        {.name = "rm",
         .make = [] { return F::makeRmCommand(nullopt, "/FILE/r.txt"); },
         .kind = 9,
         .remoteFileName = "/FILE/r.txt"},
        {.name = "cp",
         .make =
             [] {
                 return F::makeCpCommand("/FILE/s", "/FILE/d",
                                         std::make_shared<Options>(Options{{"a", "1"}}));
             },
         .kind = 10,
         .localFileName = "/FILE/s",
         .remoteFileName = "/FILE/d",
         .inputOptions = Options{{"a", "1"}}},
        {.name = "mv",
         .make = [] { return F::makeMvCommand("/FILE/s", "/FILE/d"); },
         .kind = 11,
         .localFileName = "/FILE/s",
         .remoteFileName = "/FILE/d"},
        {.name = "chmod",
         .make =
             [] {
                 return F::makeChmodCommand("/FILE/c",
                                            std::make_shared<Options>(Options{{"accessFlag", "2"}}));
             },
         .kind = 12,
         .remoteFileName = "/FILE/c",
         .inputOptions = Options{{"accessFlag", "2"}}},
        {.name = "change password",
         .make = [] { return F::makeChangePasswordCommand("pw"); },
         .kind = 13,
         .authString = "pw",
         .outputOptions = true},
        {.name = "publish",
         .make = [] { return F::makePublishCommand(nullopt, "/FILE/p"); },
         .kind = 14,
         .remoteFileName = "/FILE/p",
         .outputData = true},
        {.name = "search",
         .make = [] { return F::makeSearchCommand("/FOLDER?q=x"); },
         .kind = 15,
         .pathName = "/FOLDER?q=x",
         .outputList = true},
        {.name = "net print",
         .make = [] { return F::makeNetPrintCommand("/FILE/n.pdf", "1234", "7"); },
         .kind = 16,
         .pathName = "/FILE/n.pdf",
         .inputOptions = Options{{"password", "1234"}, {"day", "7"}},
         .outputOptions = true},
        {.name = "net print without password",
         .make = [] { return F::makeNetPrintCommand("/FILE/n.pdf", nullopt, "7"); },
         .kind = 16,
         .pathName = "/FILE/n.pdf",
         .inputOptions = Options{{"day", "7"}},
         .outputOptions = true},
        {.name = "folder rename",
         .make = [] { return F::makeChangeFolderName("/FOLDER/old", "/FOLDER/new"); },
         .kind = 17,
         .localFileName = "/FOLDER/old",
         .remoteFileName = "/FOLDER/new",
         .outputOptions = true},
        {.name = "folder time",
         .make = [] { return F::makeupdateFolderTimeStateCommand("/FOLDER/t"); },
         .kind = 18,
         .remoteFileName = "/FOLDER/t",
         .outputOptions = true},
        {.name = "token",
         .make = [] { return F::makeRegTokenCommand("tok"); },
         .kind = 19,
         .authString = "tok",
         .outputOptions = true},
        {.name = "token removal",
         .make = [] { return F::makeDeleteTokenCommand("tok"); },
         .kind = 20,
         .authString = "tok",
         .outputOptions = true},
    };
    for (const auto& e : table) {
        SCOPED_TRACE(e.name);
        const Command c = e.make();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->commandType(), e.kind);
        EXPECT_EQ(c->commandRes(), 0);
        EXPECT_EQ(c->commandErr(), nullopt);
        EXPECT_TRUE(c->isCanUseCache());
        EXPECT_GT(c->commandId(), 0u);
        EXPECT_EQ(c->applicationType(), nullopt);
        EXPECT_EQ(c->postOrPut(), 0);

        const auto in = c->inputParameter();
        const auto out = c->outputParameter();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, out);
        EXPECT_EQ(in->authString(), e.authString);
        EXPECT_EQ(in->pathName(), e.pathName);
        EXPECT_EQ(in->localFileName(), e.localFileName);
        EXPECT_EQ(in->remoteFileName(), e.remoteFileName);
        EXPECT_EQ(in->memoryData() != nullptr, e.inputData);
        EXPECT_EQ(in->fileInfo(), nullptr);
        EXPECT_EQ(in->displayName(), nullopt);
        if (e.inputOptions) {
            ASSERT_NE(in->cmdOption(), nullptr);
            EXPECT_EQ(*in->cmdOption(), *e.inputOptions);
        } else {
            EXPECT_EQ(in->cmdOption(), nullptr);
        }

        EXPECT_EQ(out->authString(), nullopt);
        EXPECT_EQ(out->pathName(), nullopt);
        EXPECT_EQ(out->localFileName(), nullopt);
        EXPECT_EQ(out->remoteFileName(), nullopt);
        EXPECT_EQ(out->cmdOption() != nullptr, e.outputOptions);
        if (out->cmdOption()) {
            EXPECT_TRUE(out->cmdOption()->empty());
        }
        EXPECT_EQ(out->fileInfo() != nullptr, e.outputList);
        if (out->fileInfo()) {
            EXPECT_TRUE(out->fileInfo()->empty());
        }
        EXPECT_EQ(out->memoryData() != nullptr, e.outputData);
    }
}

TEST(CommandFactoryTest, BuffersAndDictionariesAreSharedWithTheCaller) {
    auto upload = std::make_shared<ns::Data>(ns::Data{9});
    EXPECT_EQ(CommandFactory::makePutCommand(nullopt, "/FILE/x", upload)->inputParameter()->memoryData(),
              upload);
    auto buffer = std::make_shared<ns::Data>();
    EXPECT_EQ(CommandFactory::makeGetCommand(nullopt, "/FILE/x", buffer)->outputParameter()->memoryData(),
              buffer);

    auto flags = std::make_shared<Options>(Options{{"accessFlag", "1"}});
    const auto chmod = CommandFactory::makeChmodCommand("/FILE/x", flags);
    (*flags)["accessFlag"] = "3";
    EXPECT_EQ(chmod->inputParameter()->cmdOption()->at("accessFlag"), "3");

    const auto cp = CommandFactory::makeCpCommand("/FILE/a", "/FILE/b", flags);
    EXPECT_EQ(cp->inputParameter()->cmdOption(), flags);
    EXPECT_EQ(CommandFactory::makeCpCommand("/FILE/a", "/FILE/b", nullptr)->inputParameter()->cmdOption(),
              nullptr);

    // Each command gets its own new output containers.
    const auto a = CommandFactory::makeLsCommand("/FOLDER");
    const auto b = CommandFactory::makeLsCommand("/FOLDER");
    EXPECT_NE(a->outputParameter()->fileInfo(), b->outputParameter()->fileInfo());
}

TEST(CommandFactoryTest, UserListPathKeepsEachValueOneSegment) {
    const auto buffer = std::make_shared<ns::Data>();
    const auto path = [&](optional<string> kigyo, optional<string> busyo) {
        return CommandFactory::makeGetUserListCommand(kigyo, busyo, buffer)
            ->inputParameter()
            ->remoteFileName();
    };
    EXPECT_EQ(path("C01", "D.2_x~y"), "/Varnholt/KemServlet/Manager/Organize/C01/D.2_x~y");
    EXPECT_EQ(path("C01", "../../Admin"), "/Varnholt/KemServlet/Manager/Organize/C01/..%2F..%2FAdmin");
    EXPECT_EQ(path("C01", ".."), "/Varnholt/KemServlet/Manager/Organize/C01/%2E%2E");
    EXPECT_EQ(path("C 1", "a?b#c"), "/Varnholt/KemServlet/Manager/Organize/C%201/a%3Fb%23c");
    EXPECT_EQ(path(nullopt, ""), "/Varnholt/KemServlet/Manager/Organize/(null)/");
}

TEST(CommandFactoryTest, IdsFollowEachOtherAndNeverRepeatAcrossThreads) {
    const std::uint64_t first = CommandFactory::initCommand(4)->commandId();
    EXPECT_EQ(CommandFactory::makeConnectCommand()->commandId(), first + 1);
    EXPECT_EQ(CommandFactory::getCommandId(), first + 2);
    EXPECT_EQ(CommandFactory::initCommand(4)->commandType(), 4);

    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<std::uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(CommandFactory::makeGetCommand(nullopt, "/FILE/x", nullptr)->commandId());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    for (const auto& list : ids) {
        for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_GT(*all.begin(), first + 2);
}

}  // namespace
