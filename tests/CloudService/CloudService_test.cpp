// The command engine over a fake adaptor: the three modes, the state rules of every kind, the
// network check, the delegate on the main thread, the repeat of a memory upload answered "gone",
// and the engine's own small services.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/support/TempDir.h"

namespace {

namespace R = CloudServiceResult;
using Command = std::shared_ptr<CloudServiceCommand>;
using Text = std::optional<std::string>;
using Options = StorageServiceAdaptor::Options;
using OptionsPtr = StorageServiceAdaptor::OptionsPtr;

// Turns an optional text into a plain one for the recorded arguments. The marker keeps an unset
// value apart from an empty text, so a test can tell which of the two the engine passed.
std::string show(const Text& t) {
    return t ? *t : "<unset>";
}

// An adaptor that records each call with its arguments and the engine state seen during the call,
// and answers what the test set (1 unless told otherwise).
class FakeAdaptor : public StorageServiceAdaptor {
public:
    // One adaptor call as the engine made it. statusDuring stays 0 when no engine has been set,
    // and thread shows which thread the engine chose for the operation.
    struct Call {
        std::string op;
        std::map<std::string, std::string> args;
        std::int32_t statusDuring = 0;
        std::thread::id thread;
    };

    // The base class gets a null configuration. The overridden operations below answer from memory
    // and don't need one.
    FakeAdaptor() : StorageServiceAdaptor(nullptr) {}

    // Under the lock: a worker may be inside a call (reading the engine's state) meanwhile.
    void setEngine(const CloudService* engine) {
        std::lock_guard g(m_);
        engine_ = engine;
    }
    // The answer stays in force for each later call of the same operation until it is replaced.
    // Operations without an entry answer kSuccess.
    void answer(const std::string& op, std::int64_t result) {
        std::lock_guard g(m_);
        answers_[op] = result;
    }
    // Runs inside every call, before it answers (on the calling thread).
    void setHook(std::function<void(const std::string&)> hook) { hook_ = std::move(hook); }
    // Hands out a copy, because a worker in mode 2 may append to the original while the test looks
    // at it.
    std::vector<Call> calls() const {
        std::lock_guard g(m_);
        return calls_;
    }

    std::int64_t connect() override { return record("connect", {}); }
    // Writes a key into the information map to show that what the adaptor fills in reaches the
    // command's output. Reading the user name with operator[] inserts an empty entry in the
    // caller's input map when the name is missing.
    std::int64_t login(const Text& a, const OptionsPtr& information, const OptionsPtr& input) override {
        if (information) (*information)["UserKey"] = "key-1";
        return record("login", {{"auth", show(a)}, {"user", input ? (*input)["userName"] : "<none>"}});
    }
    std::int64_t changePassword(const Text& a, const OptionsPtr&, const OptionsPtr&) override {
        return record("changePassword", {{"auth", show(a)}});
    }
    std::int64_t logout() override { return record("logout", {}); }
    std::int64_t cd(const Text& p) override { return record("cd", {{"path", show(p)}}); }
    // Adds one entry so that a test can see the list arrive in the command's output. The entry is
    // added whatever result has been set for "ls".
    std::int64_t ls(const Text& p, const FileInfoListPtr& list, const OptionsPtr&) override {
        if (list) list->push_back(std::make_shared<fileInformation>());
        return record("ls", {{"path", show(p)}});
    }
    std::int64_t mkdir(const Text& p) override { return record("mkdir", {{"path", show(p)}}); }
    std::int64_t rm(const Text& p, const Text& type, const OptionsPtr&) override {
        return record("rm", {{"path", show(p)}, {"type", show(type)}});
    }
    // Recorded under "cp", the name used in kServerKinds. Flags and numbers are turned into text
    // so that one map type serves for the arguments of each operation.
    std::int64_t cpOverwriteFlag(const Text& p, const Text& src, const Text& type, bool post,
                                 std::int64_t flag, bool overwrite, const OptionsPtr&) override {
        return record("cp", {{"path", show(p)},
                             {"source", show(src)},
                             {"type", show(type)},
                             {"post", post ? "1" : "0"},
                             {"flag", std::to_string(flag)},
                             {"overwrite", overwrite ? "1" : "0"}});
    }
    std::int64_t mvOption(const Text& p, const Text& src, const Text&, bool post,
                          const OptionsPtr&) override {
        return record("mv", {{"path", show(p)}, {"source", show(src)}, {"post", post ? "1" : "0"}});
    }
    std::int64_t chmod(const Text& p, const Text&, bool, std::int64_t flag) override {
        return record("chmod", {{"path", show(p)}, {"flag", std::to_string(flag)}});
    }
    // Replaces the contents of the buffer the command supplied. A test that keeps a pointer to the
    // same buffer can read the text there.
    std::int64_t publish(const Text& p, const Text&, const OptionsPtr&, const DataPtr& data) override {
        if (data) data->assign({'u', 'r', 'l'});
        return record("publish", {{"path", show(p)}});
    }
    std::int64_t search(const Text& p, const FileInfoListPtr&, const OptionsPtr&) override {
        return record("search", {{"path", show(p)}});
    }
    // Both output texts come from the public fields below, so a test decides for each of them
    // whether it is unset, empty or filled.
    std::int64_t netPrint(const Text& p, const Text& password, const Text& day, Text& out1,
                          Text& out2) override {
        out1 = netPrintOut1;
        out2 = netPrintOut2;
        return record("netPrint", {{"path", show(p)}, {"password", show(password)}, {"day", show(day)}});
    }
    std::int64_t change(const Text& p, const Text& src, const Text&, bool, const OptionsPtr&) override {
        return record("change", {{"path", show(p)}, {"source", show(src)}});
    }
    std::int64_t update(const Text& p, const Text&, bool, const OptionsPtr&) override {
        return record("update", {{"path", show(p)}});
    }
    std::int64_t regist(const Text& p, const OptionsPtr&) override {
        return record("regist", {{"token", show(p)}});
    }
    std::int64_t unregist(const Text& p, const OptionsPtr&) override {
        return record("unregist", {{"token", show(p)}});
    }

    // Set these before the command runs: netPrint reads them without taking the lock.
    Text netPrintOut1;
    Text netPrintOut2;

private:
    // Logs the call, runs the hook, then looks up the answer. The lock is released around the hook
    // because a hook may block while another thread makes a call. In the sign-out test a logout
    // has to be recorded while "ls" still waits inside its hook, and holding m_ there would stop
    // it.
    std::int64_t record(const std::string& op, std::map<std::string, std::string> args) {
        {
            std::lock_guard g(m_);
            // The engine's state is read in the middle of the call. This is how the tests see the
            // busy states 51, 52 and 53, which are gone again once doCommand returns.
            calls_.push_back(
                {op, std::move(args), engine_ ? engine_->status() : 0, std::this_thread::get_id()});
        }
        if (hook_) hook_(op);
        std::lock_guard g(m_);
        auto it = answers_.find(op);
        // Looked up after the hook, so an answer set while the hook was waiting still counts for
        // this call.
        const std::int64_t result = it == answers_.end() ? R::kSuccess : it->second;
        // A failure leaves a detail error derived from its result: 13 gives
        // cloudServiceError(113). A success leaves the old error in place, and
        // ErrorsAreCopiedExceptForLogoutAndShortcuts relies on that.
        if (result != R::kSuccess) setStorageDetailErr(cloudServiceError(100 + result));
        return result;
    }

    // Guards engine_, answers_ and calls_. hook_ is outside it, so a hook has to be set before any
    // command is started.
    mutable std::mutex m_;
    // A plain pointer that doesn't keep the engine alive. When the adaptor outlives the engine and
    // may still be called, setEngine(nullptr) has to come before the engine is released.
    const CloudService* engine_ = nullptr;
    std::map<std::string, std::int64_t> answers_;
    std::function<void(const std::string&)> hook_;
    std::vector<Call> calls_;
};

// Records requestFinished: the command, whether it came on the main thread, and whether the
// engine had already returned from running the command when the callback ran.
class RecordingDelegate : public CloudServiceDelegate {
public:
    // runnerReturned is false when the callback came while doCommand(command) was still running,
    // which shows that the runner waited for the delegate.
    struct Finish {
        Command command;
        bool onMainThread = false;
        bool runnerReturned = false;
    };

    void requestFinished(const Command& command) override {
        std::lock_guard g(m_);
        // The lookup is made at the time of the callback. A command marked as returned later
        // doesn't change an entry already stored.
        finishes_.push_back({command, ns::RunLoop::isMainThread(), returned_.count(command.get()) > 0});
    }
    // Called by TestEngine right after the base class's doCommand(command) has come back.
    void markReturned(const CloudServiceCommand* command) {
        std::lock_guard g(m_);
        returned_.insert(command);
    }
    std::vector<Finish> finishes() const {
        std::lock_guard g(m_);
        return finishes_;
    }

private:
    mutable std::mutex m_;
    std::vector<Finish> finishes_;
    // The pointers serve as keys for comparison and are not followed, so this set neither owns the
    // commands nor needs them alive.
    std::set<const CloudServiceCommand*> returned_;
};

// An engine that tells the delegate when doCommand(command) has returned, and plays the upload
// operations.
class TestEngine : public CloudService {
public:
    using CloudService::CloudService;
    using CloudService::doCommand;

    // The mark is set only after the base class has finished, including any wait for the callback.
    // The cast gives null for another kind of delegate, and nothing is marked then. The using
    // declaration above is needed because this override would otherwise hide the doCommand that
    // takes a mode.
    void doCommand(const Command& command) override {
        CloudService::doCommand(command);
        if (auto d = std::dynamic_pointer_cast<RecordingDelegate>(delegate())) d->markReturned(command.get());
    }

    // A snapshot of the command at the time of the upload. The options are copied because the
    // engine changes the same command before it repeats an upload, and a shared map would show the
    // later values in both entries.
    struct Upload {
        std::string kind;
        Text remote;
        Options options;
        std::int64_t postOrPut = 0;
    };
    // Both upload operations end in the same recorder and differ in the kind they note, so a test
    // can see which way the engine chose.
    void putByMemory(const Command& command) override { upload("memory", command); }
    void putByFile(const Command& command) override { upload("file", command); }
    // Has no lock. The tests that look at it upload in mode 1, on their own thread.
    std::vector<Upload> uploads;
    std::vector<std::int64_t> uploadAnswers;  // in order; 1 when exhausted

    std::vector<ns::Notification> reachabilityChanges;
    void reachabilityChanged(const ns::Notification& n) override { reachabilityChanges.push_back(n); }

private:
    // Records the upload and answers it by its position in the list. With two entries in
    // uploadAnswers the first upload gets the first one, the second the other, and a third gets
    // kSuccess. Emptying uploads starts the count again at the first answer.
    void upload(const std::string& kind, const Command& command) {
        auto in = command->inputParameter();
        // A command without options is recorded with an empty map, so the tests can read the
        // options without checking for null.
        uploads.push_back({kind, in->remoteFileName(), in->cmdOption() ? *in->cmdOption() : Options{},
                           command->postOrPut()});
        const std::size_t n = uploads.size() - 1;
        command->setCommandRes(n < uploadAnswers.size() ? uploadAnswers[n] : R::kSuccess);
    }
};

// Runs the main run loop in slices until pred holds (real time bound against hangs).
bool runMainUntil(const std::function<bool()>& pred, double seconds = 20) {
    // Measured with the steady clock, so neither a clock set by a test nor a change of the system
    // time moves the deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the loop is turned. If it already holds, no slice runs at
    // all, which is why some callers add a runOnce(0) to serve what is still waiting.
    while (!pred()) {
        // Gives the caller a false to assert on, so a callback that never comes fails the test
        // instead of blocking it.
        if (std::chrono::steady_clock::now() > end) return false;
        // Short slices make sure the condition is tested again even when nothing arrives on this
        // loop, for example when it depends on a worker letting go of the engine.
        ns::RunLoop::current().runOnce(0.01);
    }
    return true;
}

// Each test starts with a fresh fake adaptor, a TestEngine over it and a recording delegate, on a
// reachable network. Tests that walk through tables of states build their own engine for each case
// instead.
class CloudServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Declares the test's thread to be the main one. The delegate is told there, and
        // runMainUntil turns that thread's loop.
        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        CurrentNetworkStatus::setDebug(false);
        adaptor_ = std::make_shared<FakeAdaptor>();
        engine_ = std::make_shared<TestEngine>(adaptor_);
        // Lets the fake read the engine's state during a call. The link is a plain pointer in this
        // direction, while the engine was given the adaptor as a shared one.
        adaptor_->setEngine(engine_.get());
        delegate_ = std::make_shared<RecordingDelegate>();
        engine_->setDelegate(delegate_);
    }
    void TearDown() override {
        // The adaptor outlives the engine here, so its pointer is cleared first. A test that has
        // released the engine itself has already done this, and engine_ is null then.
        if (engine_) adaptor_->setEngine(nullptr);
        engine_.reset();
        // The override and the debug switch are static, so they are put back for the tests that
        // follow in the same process.
        ns::net::Reachability::setOverride(std::nullopt);
        CurrentNetworkStatus::setDebug(false);
        ns::FileManager::setHomeDirectory("");
    }

    testsupport::TempDir home_;
    std::shared_ptr<FakeAdaptor> adaptor_;
    std::shared_ptr<TestEngine> engine_;
    std::shared_ptr<RecordingDelegate> delegate_;
};

// ------------------------------------------------------------------------------------------------
// State rules

constexpr std::int32_t kAllStates[] = {1, 2, 3, 51, 52, 53, 101, 102, 103};

// Pairs the number given to CommandFactory::initCommand with the name under which FakeAdaptor
// records the resulting call.
struct KindInfo {
    std::int64_t kind;
    const char* op;
};

// Kinds that need the signed-in state, with the adaptor operation each one calls.
constexpr KindInfo kServerKinds[] = {{4, "cd"},      {5, "ls"},        {6, "mkdir"},   {9, "rm"},
                                     {10, "cp"},     {11, "mv"},       {12, "chmod"},  {14, "publish"},
                                     {15, "search"}, {16, "netPrint"}, {17, "change"}, {18, "update"}};

// Tries 12 kinds in 9 states, 108 cases. The 24 cases in states 3 and 53 must reach the adaptor,
// and the other 84 must leave no trace apart from the result kNotRun.
TEST_F(CloudServiceTest, ServerKindsRunOnlyWhenSignedInWithTheStateBusyMeanwhile) {
    for (const auto& [kind, op] : kServerKinds) {
        for (std::int32_t state : kAllStates) {
            SCOPED_TRACE(std::string(op) + " in state " + std::to_string(state));
            // A new pair for each case keeps the list of calls and the detail error of one case
            // out of the next.
            auto adaptor = std::make_shared<FakeAdaptor>();
            auto engine = std::make_shared<CloudService>(adaptor);
            adaptor->setEngine(engine.get());
            // A failure is used on purpose: it differs from both the default kSuccess and kNotRun,
            // so the result on the command can only have come from this call.
            adaptor->answer(op, R::kNotFound);
            // Puts the engine straight into the state under test, without the connect and sign-in
            // that would normally lead there.
            engine->setStatus(state);
            auto command = CommandFactory::initCommand(kind);

            engine->doCommand(1, command);

            // State 53 counts as signed in as well, so a command may start while another one is
            // still running.
            const bool signedIn = state == 3 || state == 53;
            const auto calls = adaptor->calls();
            if (signedIn) {
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].op, op);
                EXPECT_EQ(calls[0].statusDuring, 53);
                // The engine ends in 3 whichever of the two states it started from, and also
                // although the operation failed.
                EXPECT_EQ(engine->status(), 3);
                EXPECT_EQ(command->commandRes(), R::kNotFound);
                EXPECT_EQ(command->commandErr(), cloudServiceError(100 + R::kNotFound));
            } else {
                EXPECT_TRUE(calls.empty());
                // A refused command leaves the state as it was and carries no error, so kNotRun
                // alone tells the caller that nothing was tried.
                EXPECT_EQ(engine->status(), state);
                EXPECT_EQ(command->commandRes(), R::kNotRun);
                EXPECT_FALSE(command->commandErr().has_value());
            }
        }
    }
}

// Covers the kinds that may run without a full sign-in, each with its own set of allowed states.
// One row is one command on a fresh engine.
TEST_F(CloudServiceTest, SignInKindsFollowTheirOwnStateRules) {
    // kind, state, adaptor answer -> adaptor called, result, state after, state during the call.
    struct Case {
        // One row of the table. When called is false, during is left at 0 and is not compared,
        // since there was no call to look into.
        std::int64_t kind;
        std::int32_t state;
        std::int64_t answer;
        bool called;
        std::int64_t result;
        std::int32_t after;
        std::int32_t during;
    };
    // Reading a row: {1, 1, 13, true, 13, 102, 51} sends a connect from state 1 to an adaptor that
    // answers 13. The adaptor is called and sees state 51, the command ends with 13 and the engine
    // stays in 102. In rows that are not called, the answer differs from the expected result, so
    // an unwanted call would show.
    const Case cases[] = {
        // connect: tries from 1, 51, 52 and 102; answers 1 at once when connected or further on.
        {1, 1, 1, true, 1, 2, 51},
        {1, 1, 13, true, 13, 102, 51},
        {1, 102, 1, true, 1, 2, 51},
        {1, 51, 1, true, 1, 2, 51},
        {1, 52, 13, true, 13, 102, 51},
        {1, 2, 13, false, 1, 2, 0},
        {1, 3, 13, false, 1, 3, 0},
        {1, 53, 13, false, 1, 53, 0},
        {1, 103, 13, false, 1, 103, 0},
        {1, 101, 1, false, 0, 101, 0},
        // login: tries from 1, 2, 51, 52 and 103; nothing after a failed connect.
        {2, 2, 1, true, 1, 3, 52},
        {2, 2, 16, true, 16, 103, 52},
        {2, 103, 1, true, 1, 3, 52},
        {2, 1, 1, true, 1, 3, 52},
        {2, 102, 1, false, 0, 102, 0},
        {2, 101, 1, false, 0, 101, 0},
        // logout: back to 1 without asking more than the adaptor's logout.
        {3, 3, 1, true, 1, 1, 1},
        {3, 53, 1, true, 1, 1, 1},
        {3, 103, 1, true, 1, 1, 1},
        {3, 102, 1, false, 0, 102, 0},
        {3, 101, 1, false, 0, 101, 0},
        // password change without "isLoginSuccess": the state is not touched.
        {13, 1, 1, true, 1, 1, 1},
        {13, 3, 2, true, 2, 3, 3},
        {13, 102, 1, false, 0, 102, 0},
        // push token registration and removal: any state but 101 and 102, untouched.
        {19, 1, 1, true, 1, 1, 1},
        {19, 53, 2, true, 2, 53, 53},
        {19, 102, 1, false, 0, 102, 0},
        {20, 103, 1, true, 1, 103, 103},
        {20, 101, 1, false, 0, 101, 0},
        // unknown kinds run nothing in any state.
        {0, 3, 1, false, 0, 3, 0},
        {21, 3, 1, false, 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " in state " + std::to_string(c.state) +
                     " answered " + std::to_string(c.answer));
        auto adaptor = std::make_shared<FakeAdaptor>();
        auto engine = std::make_shared<CloudService>(adaptor);
        adaptor->setEngine(engine.get());
        // The same answer is set for each of these operations, so a row needs just the kind and
        // not the operation's name.
        for (const char* op : {"connect", "login", "logout", "changePassword", "regist", "unregist"}) {
            adaptor->answer(op, c.answer);
        }
        engine->setStatus(c.state);
        auto command = CommandFactory::initCommand(c.kind);

        engine->doCommand(1, command);

        const auto calls = adaptor->calls();
        // Has to stop the case on a mismatch, because the next check reads calls[0].
        ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(calls[0].statusDuring, c.during);
        }
        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_EQ(engine->status(), c.after);
    }
}

// A signed-in engine answers the sign-in itself. The result is a success, and the option in the
// output is what tells the caller that the server wasn't asked.
TEST_F(CloudServiceTest, LoginWhileSignedInAnswersAlreadyLoggedIn) {
    engine_->setStatus(53);
    auto command = CommandFactory::makeLoginCommand(std::string("auth"));
    engine_->doCommand(1, command);
    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_EQ(command->outputParameter()->cmdOption()->at("isAlreadyLogin"), "1");
    EXPECT_TRUE(adaptor_->calls().empty());

    // Also for a hand-made command without an output parameter.
    auto bare = std::make_shared<CloudServiceCommand>();
    // Built without the factory, so nothing has prepared its output. The engine has to create the
    // output parameter and its options before it can write the key, and the check below reads
    // through both.
    bare->setCommandType(CloudServiceCommand::kCommandLogin);
    engine_->doCommand(1, bare);
    EXPECT_EQ(bare->outputParameter()->cmdOption()->at("isAlreadyLogin"), "1");
}

TEST_F(CloudServiceTest, ErrorsAreCopiedExceptForLogoutAndShortcuts) {
    // Placed on the adaptor by hand. The fake doesn't clear it on success, so whether it turns up
    // on a command depends only on whether the engine copies it.
    adaptor_->setStorageDetailErr(cloudServiceError(12));
    engine_->setStatus(3);
    auto logout = CommandFactory::makeLogoutCommand();
    engine_->doCommand(1, logout);
    // The logout did run, as its result shows, yet the error is not taken over.
    EXPECT_EQ(logout->commandRes(), R::kSuccess);
    EXPECT_FALSE(logout->commandErr().has_value());

    // In state 2 a connect is answered without calling the adaptor, so there is no operation whose
    // error could be copied.
    engine_->setStatus(2);
    auto connect = CommandFactory::makeConnectCommand();
    engine_->doCommand(1, connect);
    EXPECT_FALSE(connect->commandErr().has_value());

    // Operations that ran copy whatever detail error the adaptor holds, also on success.
    engine_->setStatus(3);
    auto mkdir = CommandFactory::makeMakeDirCommand(std::string("/FILE/a"));
    engine_->doCommand(1, mkdir);
    EXPECT_EQ(mkdir->commandRes(), R::kSuccess);
    // A command can therefore succeed and still carry an error left from earlier. Callers have to
    // go by the result, not by the presence of an error.
    EXPECT_EQ(mkdir->commandErr(), cloudServiceError(12));
}

// Runs the same command twice from state 103, once accepted and once refused. Both rounds pass
// through 53, and only the accepted one ends in 3.
TEST_F(CloudServiceTest, PasswordChangeAfterSignInMakesTheEngineUsableOnlyOnSuccess) {
    for (std::int64_t answer : {R::kSuccess, R::kPasswordChangeRefused}) {
        SCOPED_TRACE(answer);
        adaptor_->answer("changePassword", answer);
        engine_->setStatus(103);  // the sign-in asked for a new password
        auto command = CommandFactory::makeChangePasswordCommand(std::string("new"));
        // This option is what makes the engine change its state for a password change. Without it
        // the state stays untouched, as the kind 13 rows of the table above show.
        command->setInputOptionValue(std::string("1"), std::string("isLoginSuccess"));

        engine_->doCommand(1, command);

        // Both rounds use the same adaptor, so the latest call is the one that belongs to this
        // round.
        EXPECT_EQ(adaptor_->calls().back().statusDuring, 53);
        EXPECT_EQ(command->commandRes(), answer);
        // A refused change does not leave the engine signed in.
        EXPECT_EQ(engine_->status(), answer == R::kSuccess ? 3 : 103);
    }
}

// Holds a listing inside the adaptor, signs out meanwhile, and lets the listing end. The ending
// command must not put the state back to 3, as it would without the logout in between.
TEST_F(CloudServiceTest, SignOutDuringACommandIsNotUndoneWhenTheCommandEnds) {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool release = false;
    // Blocks the listing alone. The logout goes through the same hook on the main thread and would
    // otherwise wait for a release that comes later on that very thread.
    adaptor_->setHook([&](const std::string& op) {
        if (op != "ls") return;
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        // Limited to 20 seconds, so a failure elsewhere in the test doesn't leave the worker
        // blocked for good.
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    });
    engine_->setStatus(3);
    auto ls = CommandFactory::makeLsCommand(std::string("/FILE/"));
    // Mode 1 on a thread of its own: the command occupies the worker while the main thread stays
    // free to sign out.
    std::thread worker([&] { engine_->doCommand(1, ls); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return inside; }));
    }
    // Shows that the listing has really begun, so the logout below falls in the middle of it.
    EXPECT_EQ(engine_->status(), 53);
    engine_->doCommand(1, CommandFactory::makeLogoutCommand());
    EXPECT_EQ(engine_->status(), 1);
    {
        std::lock_guard lock(m);
        // Set under the mutex, so the hook can't miss the change between testing the flag and
        // going to sleep.
        release = true;
    }
    cv.notify_all();
    worker.join();

    // The listing keeps its own successful result. Only its effect on the state is dropped.
    EXPECT_EQ(ls->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), 1);
    // So the next sign-in really signs in.
    auto login = CommandFactory::makeLoginCommand(std::string("auth"));
    engine_->doCommand(1, login);
    // In state 3 or 53 the engine would have answered this sign-in itself, and the last recorded
    // call would not be "login".
    EXPECT_EQ(adaptor_->calls().back().op, "login");
}

TEST_F(CloudServiceTest, EngineWithoutAdaptorRunsNothing) {
    // Without an adaptor the engine starts in state 101, which none of the kinds tried below can
    // leave, not even a connect.
    auto engine = std::make_shared<CloudService>(nullptr);
    EXPECT_EQ(engine->status(), 101);
    for (std::int64_t kind = 1; kind <= 20; ++kind) {
        // These two kinds are left out here, as they are in the two state tables above.
        if (kind == 7 || kind == 8) continue;
        auto command = CommandFactory::initCommand(kind);
        engine->doCommand(1, command);
        EXPECT_EQ(command->commandRes(), R::kNotRun) << kind;
    }
    EXPECT_EQ(engine->status(), 101);
}

// ------------------------------------------------------------------------------------------------
// What the kind operations hand to the adaptor

TEST_F(CloudServiceTest, KindOperationsPassTheCommandsInputs) {
    engine_->setStatus(3);

    // The remote name becomes the adaptor's path and the local name its source. For a copy both
    // are paths on the server.
    auto cp = CommandFactory::initCommand(CloudServiceCommand::kCommandCp);
    cp->inputParameter()->setRemoteFileName(std::string("/FILE/dest"));
    cp->inputParameter()->setLocalFileName(std::string("/FILE/source"));
    cp->setApplicationType(std::string("file"));
    // Any value but 0 should count as post, so 7 is expected to arrive as "1".
    cp->setPostOrPut(7);
    // The flag is read as a number from the start of the text: the space is skipped and reading
    // stops at the first letter, so " 12abc" becomes 12.
    cp->setInputOptionValue(std::string(" 12abc"), std::string("accessFlag"));
    cp->setInputOptionValue(std::string("YES"), std::string("overwrite"));
    engine_->doCommand(1, cp);

    // Sets no options at all. The checks below expect 0 for the flag, the post choice and the
    // overwrite choice.
    auto cpNoOptions = CommandFactory::initCommand(CloudServiceCommand::kCommandCp);
    engine_->doCommand(1, cpNoOptions);

    auto cpOverwriteLower = CommandFactory::initCommand(CloudServiceCommand::kCommandCp);
    // The overwrite option is sensitive to case: "YES" switches it on, while "yes" is treated as
    // if it were missing.
    cpOverwriteLower->setInputOptionValue(std::string("yes"), std::string("overwrite"));
    engine_->doCommand(1, cpOverwriteLower);

    auto mv = CommandFactory::initCommand(CloudServiceCommand::kCommandMv);
    mv->inputParameter()->setRemoteFileName(std::string("/FILE/b"));
    mv->inputParameter()->setLocalFileName(std::string("/FILE/a"));
    engine_->doCommand(1, mv);

    auto login = CommandFactory::makeLoginCommand(std::string("secret"));
    login->setInputOptionValue(std::string("ann"), std::string("userName"));
    // Moved back to 2 because in state 3 the sign-in would be answered at once and never reach the
    // adaptor.
    engine_->setStatus(2);
    engine_->doCommand(1, login);

    const auto calls = adaptor_->calls();
    // Each command must have made exactly one call, since the checks below pick the calls by their
    // position.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].args, (std::map<std::string, std::string>{{"path", "/FILE/dest"},
                                                                 {"source", "/FILE/source"},
                                                                 {"type", "file"},
                                                                 {"post", "1"},
                                                                 {"flag", "12"},
                                                                 {"overwrite", "1"}}));
    EXPECT_EQ(calls[1].args.at("flag"), "0");
    EXPECT_EQ(calls[1].args.at("post"), "0");
    EXPECT_EQ(calls[1].args.at("overwrite"), "0");
    EXPECT_EQ(calls[2].args.at("overwrite"), "0");
    EXPECT_EQ(calls[3].args, (std::map<std::string, std::string>{
                                 {"path", "/FILE/b"}, {"source", "/FILE/a"}, {"post", "0"}}));
    EXPECT_EQ(calls[4].args, (std::map<std::string, std::string>{{"auth", "secret"}, {"user", "ann"}}));
    // The answer of the sign-in lands in the command's output options.
    EXPECT_EQ(login->outputParameter()->cmdOption()->at("UserKey"), "key-1");
}

TEST_F(CloudServiceTest, OutputsReachTheCommand) {
    engine_->setStatus(3);
    auto ls = CommandFactory::makeLsCommand(std::string("/FILE/"));
    engine_->doCommand(1, ls);
    // The one entry was added by the fake's ls, so the adaptor worked on the command's own list.
    EXPECT_EQ(ls->outputParameter()->fileInfo()->size(), 1u);

    auto buffer = std::make_shared<ns::Data>();
    auto publish = CommandFactory::initCommand(CloudServiceCommand::kCommandPublish);
    // The test keeps the same buffer and reads it afterwards, which shows that the adaptor wrote
    // into the caller's memory and not into a copy.
    publish->outputParameter()->setMemoryData(buffer);
    engine_->doCommand(1, publish);
    EXPECT_EQ(std::string(buffer->begin(), buffer->end()), "url");

    // Net print: the two answer texts are kept only when not empty.
    adaptor_->netPrintOut1 = std::string("ABC123");
    // Set but empty, in contrast to the first text. It must not lead to an entry in the output.
    adaptor_->netPrintOut2 = std::string("");
    auto print = CommandFactory::initCommand(CloudServiceCommand::kCommandNetPrint);
    // Net print takes its path from the path name, unlike the copy and move above, which use the
    // remote file name.
    print->inputParameter()->setPathName(std::string("/FILE/doc.pdf"));
    print->setInputOptionValue(std::string("pw"), std::string("password"));
    engine_->doCommand(1, print);
    EXPECT_EQ(adaptor_->calls().back().args,
              (std::map<std::string, std::string>{
                  {"path", "/FILE/doc.pdf"}, {"password", "pw"}, {"day", "<unset>"}}));
    const auto out = *print->outputParameter()->cmdOption();
    // Compares the whole map, so an extra entry for the empty second text would fail the test.
    EXPECT_EQ(out, (Options{{"outputMessage", "ABC123"}}));
}

// ------------------------------------------------------------------------------------------------
// Network check

TEST_F(CloudServiceTest, UnreachableNetworkEndsEveryCommandWithResult3) {
    struct Case {
        // Each row has to hold a value, because the trace text below reads the optional without
        // testing it.
        std::optional<ns::net::Reachability::Status> override;
        bool debug;
        bool reachable;
    };
    // The last row has a working network with the debug switch on. The switch alone is enough to
    // make the client count as offline.
    const Case cases[] = {{ns::net::Reachability::ReachableViaWiFi, false, true},
                          {ns::net::Reachability::ReachableViaWWAN, false, true},
                          {ns::net::Reachability::NotReachable, false, false},
                          {ns::net::Reachability::ReachableViaWiFi, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(*c.override)) + (c.debug ? " debug" : ""));
        ns::net::Reachability::setOverride(c.override);
        CurrentNetworkStatus::setDebug(c.debug);
        EXPECT_EQ(CurrentNetworkStatus::reachable(), c.reachable);

        engine_->setStatus(3);
        // The adaptor is shared by the four rows, so the number of calls is compared with the
        // count before the command.
        auto before = adaptor_->calls().size();
        auto command = CommandFactory::makeLsCommand(std::string("/FILE/"));
        engine_->doCommand(1, command);
        if (c.reachable) {
            EXPECT_EQ(command->commandRes(), R::kSuccess);
            EXPECT_EQ(adaptor_->calls().size(), before + 1);
        } else {
            EXPECT_EQ(command->commandRes(), R::kNetworkUnreachable);
            // Spells the error out instead of calling cloudServiceError, which pins down the
            // domain and the code that callers compare with.
            EXPECT_EQ(command->commandErr(), (ns::Error{"CloudServiceErrorDomain", 1, ns::Value()}));
            EXPECT_EQ(adaptor_->calls().size(), before);
            // The check comes before any change of state, so a signed-in engine is still signed in
            // when the network returns.
            EXPECT_EQ(engine_->status(), 3);
        }
    }
}

// An unreachable network in mode 2 ends with a result on the command but without a callback, so a
// caller has to look at the command itself.
TEST_F(CloudServiceTest, UnreachableCommandInMode2IsNeverReportedToTheDelegate) {
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    engine_->setStatus(3);
    auto command = CommandFactory::makeLsCommand(std::string("/FILE/"));
    engine_->doCommand(2, command);

    // The queued operation holds the engine until it has ended: once the engine is gone every
    // callback it might have sent to the main thread has been served by these slices.
    std::weak_ptr<TestEngine> weak = engine_;
    // The adaptor's plain pointer is cleared before the engine is released, as the engine may now
    // end at any moment on a worker.
    adaptor_->setEngine(nullptr);
    engine_.reset();
    ASSERT_TRUE(runMainUntil([&] { return weak.expired(); }));
    // The wait above may have ended without turning the loop once more. This slice serves a
    // callback that was already waiting, so the empty list below means that none was sent.
    ns::RunLoop::current().runOnce(0);

    EXPECT_EQ(command->commandRes(), R::kNetworkUnreachable);
    EXPECT_TRUE(adaptor_->calls().empty());
    EXPECT_TRUE(delegate_->finishes().empty());
}

// ------------------------------------------------------------------------------------------------
// Modes

TEST_F(CloudServiceTest, Mode1RunsOnTheCallingThreadWithoutTellingTheDelegate) {
    engine_->setStatus(3);
    auto onMain = CommandFactory::makeLsCommand(std::string("/FILE/a"));
    engine_->doCommand(1, onMain);
    EXPECT_EQ(onMain->commandRes(), R::kSuccess);
    EXPECT_EQ(onMain->executeMode(), 1);

    auto onWorker = CommandFactory::makeLsCommand(std::string("/FILE/b"));
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        engine_->doCommand(1, onWorker);
    });
    // The join makes the worker's id and the command's result readable here without a lock.
    worker.join();
    EXPECT_EQ(onWorker->commandRes(), R::kSuccess);

    const auto calls = adaptor_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[1].thread, workerId);
    // Gives a callback sent by mistake the chance to arrive before the list is checked.
    ns::RunLoop::current().runOnce(0);
    EXPECT_TRUE(delegate_->finishes().empty());
}

// Five listings are queued while the adaptor blocks each one that enters. Three get in and two
// wait. After the release the callbacks come in on the main thread, with each worker held until
// its own has been served.
TEST_F(CloudServiceTest, Mode2RunsAtMostThreeAtOnceAndReportsOnTheMainThreadWhileTheWorkerWaits) {
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    int maxInside = 0;
    bool release = false;
    // Counts the calls that are inside the adaptor at the same time. Waiting on the condition
    // gives the mutex up, so further calls can enter and be counted.
    adaptor_->setHook([&](const std::string&) {
        std::unique_lock lock(m);
        ++inside;
        // Keeps the highest count over the whole test, which also catches a fourth call that
        // enters after the first check.
        maxInside = std::max(maxInside, inside);
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        --inside;
    });
    engine_->setStatus(3);

    std::vector<Command> commands;
    for (int i = 0; i < 5; ++i) {
        commands.push_back(CommandFactory::makeLsCommand("/FILE/" + std::to_string(i)));
        engine_->doCommand(2, commands.back());  // returns while the adaptor is blocked
    }
    {
        std::unique_lock lock(m);
        // Waits until three calls are inside, which also fails the test if the engine ran them one
        // after another.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return inside == 3; }));
    }
    EXPECT_EQ(adaptor_->calls().size(), 3u);
    // The result is written after the adaptor has answered, so the running commands look the same
    // as the waiting ones here.
    for (const auto& c : commands) EXPECT_EQ(c->commandRes(), R::kNotRun);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();

    // The main thread has to turn its loop at this point, since each worker waits for its callback
    // and the last two commands need a free worker.
    ASSERT_TRUE(runMainUntil([&] { return delegate_->finishes().size() == commands.size(); }));
    EXPECT_EQ(maxInside, 3);
    std::set<const CloudServiceCommand*> reported;
    for (const auto& f : delegate_->finishes()) {
        EXPECT_TRUE(f.onMainThread);
        EXPECT_FALSE(f.runnerReturned);  // the worker was still waiting for the callback
        EXPECT_EQ(f.command->commandRes(), R::kSuccess);
        EXPECT_EQ(f.command->executeMode(), 2);
        reported.insert(f.command.get());
    }
    // The number of callbacks was already five, so five different commands mean that each was
    // reported exactly once.
    EXPECT_EQ(reported.size(), commands.size());
    for (const auto& call : adaptor_->calls()) EXPECT_NE(call.thread, std::this_thread::get_id());
}

// Differs from the unreachable case: a command refused for its state, or of an unknown kind, is
// still reported in mode 2.
TEST_F(CloudServiceTest, Mode2ReportsEveryResultAndHonoursTheSelector) {
    engine_->setStatus(1);  // a listing is not allowed: result 0, still reported
    auto refused = CommandFactory::makeLsCommand(std::string("/FILE/"));
    auto unknown = CommandFactory::initCommand(21);
    engine_->doCommand(2, refused);
    engine_->doCommand(2, unknown);
    ASSERT_TRUE(runMainUntil([&] { return delegate_->finishes().size() == 2; }));
    for (const auto& f : delegate_->finishes()) EXPECT_EQ(f.command->commandRes(), R::kNotRun);

    // Without the finish selector nothing is reported.
    engine_->setDidFinishSelector(nullptr);
    auto silent = CommandFactory::makeConnectCommand();
    // State 1 allows a connect, so this command really runs and the missing callback can't be
    // explained by a refusal.
    engine_->doCommand(2, silent);
    std::weak_ptr<TestEngine> weak = engine_;
    adaptor_->setEngine(nullptr);
    engine_.reset();
    // The engine is held by the queued operation, so its end shows that the command is through.
    // The delegate can't signal that here, as it isn't called.
    ASSERT_TRUE(runMainUntil([&] { return weak.expired(); }));
    ns::RunLoop::current().runOnce(0);
    EXPECT_EQ(silent->commandRes(), R::kSuccess);
    // The two callbacks are those from the first half of the test.
    EXPECT_EQ(delegate_->finishes().size(), 2u);
}

TEST_F(CloudServiceTest, OtherModesQueueTheCommandAndReportWhenItRuns) {
    engine_->setStatus(3);
    engine_->setForceStopFlag(true);  // the queue's own thread is tested with the queue
    auto command = CommandFactory::makeMakeDirCommand(std::string("/FILE/new"));
    engine_->doCommand(3, command);
    // Mode 7 has no meaning of its own and is treated like mode 3, so it adds to the same queue.
    engine_->doCommand(7, CommandFactory::makeMakeDirCommand(std::string("/FILE/other")));

    EXPECT_EQ(command->executeMode(), 3);
    // Being queued is not a result: until something runs the command it looks just as it did when
    // it was made.
    EXPECT_EQ(command->commandRes(), R::kNotRun);
    EXPECT_TRUE(adaptor_->calls().empty());
    EXPECT_EQ(engine_->getBatchCount(), 2u);
    // The entry takes its file name from the command's local path, and the command queued first
    // stands at the front.
    EXPECT_EQ(engine_->batchQueue()->front()->fileName(), command->localpath());

    // The queue's thread runs it with doCommand(command); a queued command is reported (here the
    // runner is the main thread itself, so the callback runs at once).
    engine_->doCommand(command);
    // The command keeps mode 3 from when it was queued, and that is why running it here is
    // reported while a mode 1 command is not.
    ASSERT_EQ(delegate_->finishes().size(), 1u);
    EXPECT_EQ(delegate_->finishes()[0].command, command);
    EXPECT_EQ(command->commandRes(), R::kSuccess);
}

// ------------------------------------------------------------------------------------------------
// Uploads

TEST_F(CloudServiceTest, MemoryUploadAnsweredGoneIsSentOnceMoreAsANewItem) {
    engine_->setStatus(3);
    auto data = std::make_shared<ns::Data>(ns::Data{'x'});
    // No local file but data in memory, so the engine takes the memory upload.
    auto command = CommandFactory::makePutCommand(std::nullopt, std::string("/SHAREFILE/old"), data);
    // Options with this prefix hold the values for the repeat. The first upload still goes to the
    // old path, and this text becomes the remote name of the second.
    command->setInputOptionValue(std::string("/FILE/new.txt"), std::string("for_post_remoteFileName"));
    command->setInputOptionValue(std::string("2024-01-02"), std::string("for_post_creationdate"));
    command->setInputOptionValue(std::string("u1"), std::string("for_post_owner"));
    // Replaced in the repeat by the value of "for_post_owner", so "old-owner" becomes "u1". The
    // owner's name below has no such counterpart and is dropped, so that the old one isn't sent
    // with the new item.
    command->setInputOptionValue(std::string("old-owner"), std::string("owner"));
    command->setInputOptionValue(std::string("old-name"), std::string("ownername"));
    command->setInputOptionValue(std::string("1700000000000"), std::string("timestamp"));
    // The second answer is the same as the first, to show that the repeat happens once and doesn't
    // turn into a loop.
    engine_->uploadAnswers = {R::kGone, R::kGone};

    engine_->doCommand(1, command);

    ASSERT_EQ(engine_->uploads.size(), 2u);
    EXPECT_EQ(engine_->uploads[0].kind, "memory");
    EXPECT_EQ(engine_->uploads[0].remote, std::string("/SHAREFILE/old"));
    // The first try is sent with 0 and the repeat with 1, which marks it as a new item and not as
    // a change to an existing one.
    EXPECT_EQ(engine_->uploads[0].postOrPut, 0);
    EXPECT_EQ(engine_->uploads[1].remote, std::string("/FILE/new.txt"));
    EXPECT_EQ(engine_->uploads[1].postOrPut, 1);
    const Options& second = engine_->uploads[1].options;
    EXPECT_EQ(second.at("creationdate"), "2024-01-02");
    EXPECT_EQ(second.at("owner"), "u1");
    EXPECT_EQ(second.count("ownername"), 0u);  // no "for_post_ownername": removed
    EXPECT_EQ(second.count("timestamp"), 0u);
    EXPECT_EQ(command->commandRes(), R::kGone);  // the second answer is final
}

TEST_F(CloudServiceTest, UploadsPickMemoryOrFileAndRepeatOnlyAfterGone) {
    engine_->setStatus(3);
    engine_->uploadAnswers = {R::kFailure};
    engine_->doCommand(1, CommandFactory::makePutCommand(std::string(""), std::string("/FILE/a"), nullptr));
    engine_->uploadAnswers = {R::kGone};
    // Emptied so that the answers are counted from the first one again and the size check below
    // covers the next command alone.
    engine_->uploads.clear();
    engine_->doCommand(
        1, CommandFactory::makePutCommand(std::string("/tmp/local.bin"), std::string("/FILE/b"), nullptr));
    // One entry for a command that was answered "gone": the repeat applies to uploads from memory,
    // not to those from a file.
    ASSERT_EQ(engine_->uploads.size(), 1u);
    EXPECT_EQ(engine_->uploads[0].kind, "file");  // a file upload answered 22 is not repeated
}

// ------------------------------------------------------------------------------------------------
// The engine's own services

TEST_F(CloudServiceTest, NewEngineLowersTheFlagsAndPreparesItsFiles) {
    // Raised beforehand, so the check below shows that building an engine lowers the flag again.
    requestCancelFlag.store(true);
    // Raises the stop flag of the first engine's queue. The new engine must start with a flag of
    // its own that is not raised.
    engine_->batch()->stopBatch();
    auto engine = std::make_shared<CloudService>(adaptor_);
    EXPECT_FALSE(requestCancelFlag.load());
    // The adaptor's uploads watch the new engine's queue; the earlier engine's stop stays its own.
    EXPECT_EQ(adaptor_->batchStopFlag(), engine->batch()->sharedStopFlag());
    EXPECT_FALSE(engine->batch()->stopFlag().load());
    EXPECT_TRUE(engine_->batch()->stopFlag().load());
    EXPECT_EQ(engine->status(), 1);
    EXPECT_NE(engine->historyBuffer(), nullptr);
    // Asking twice must give the same object, so callers share one buffer and don't get a new one
    // with each call.
    EXPECT_EQ(engine->historyBuffer(), engine->historyBuffer());

    // The documents directory follows the home directory, which the fixture has set to a temporary
    // one.
    const std::filesystem::path documents = ns::FileManager::documentsDirectory();
    EXPECT_EQ(engine->cacheDataFilePath(), (documents / "tmp/cmd_cache/cache.data").string());
    EXPECT_EQ(engine->commandDataFilePath(), (documents / "tmp/do_not_delete_command/command.data").string());
    EXPECT_TRUE(std::filesystem::is_directory(documents / "tmp/cmd_cache"));
    EXPECT_TRUE(std::filesystem::is_directory(documents / "tmp/do_not_delete_command"));
    // The engine prepares the directories but not the file, so a reader has to expect that it is
    // missing.
    EXPECT_FALSE(std::filesystem::exists(engine->cacheDataFilePath()));
}

TEST_F(CloudServiceTest, CopySharesTheUploadQueue) {
    engine_->addCommand(CommandFactory::makeConnectCommand());
    auto copy = engine_->copy();
    // The copy is in the same state as an engine built without an adaptor, so it can fill the
    // queue but can't run commands itself.
    EXPECT_EQ(copy->status(), 101);
    EXPECT_EQ(copy->storage(), nullptr);
    // Both engines hold the same queue object. A command added to the copy therefore counts for
    // the first engine too: one from each gives 2 below.
    EXPECT_EQ(copy->batchQueue(), engine_->batchQueue());
    EXPECT_EQ(copy->batchResult(), engine_->batchResult());
    copy->addCommand(CommandFactory::makeConnectCommand());
    EXPECT_EQ(engine_->getBatchCount(), 2u);
}

TEST_F(CloudServiceTest, AccessTimeReadsMillisecondsOrAnswersNow) {
    // Puts a clock with a set time in place for the length of this test. The fallback to the
    // current time can then be compared exactly.
    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(1'750'000'000.5, false));
    auto command = CommandFactory::makeGetCommand(std::string("/tmp/x"), std::string("/FILE/x"), nullptr);
    EXPECT_EQ(CloudService::accessTime(command).secondsSince1970, 1'750'000'000.5);  // no option

    command->setInputOptionValue(std::string("1700000000123"), std::string("timestamp"));
    const double first = CloudService::accessTime(command).secondsSince1970;
    // The text holds milliseconds, so 1700000000123 divided by 1000 gives 1700000000.123 seconds.
    // A reading in whole seconds would lose the last three digits.
    EXPECT_DOUBLE_EQ(first, 1'700'000'000.123);
    command->setInputOptionValue(std::string("1700000001123"), std::string("timestamp"));
    EXPECT_DOUBLE_EQ(CloudService::accessTime(command).secondsSince1970 - first, 1.0);

    (*command->inputParameter()->cmdOption())["timestamp"] = "";
    // An empty text counts as no option, so the clock's time comes back and not the start of 1970.
    EXPECT_EQ(CloudService::accessTime(command).secondsSince1970, 1'750'000'000.5);
}

TEST_F(CloudServiceTest, LocalFileMapsIgnoreEmptyTextsAndServeEveryThread) {
    // The value comes first and the key second, the reverse of the usual order: the map below has
    // the target path as its key and the work path as its value.
    engine_->setDicLocalFileUK1Value(std::string("/tmp/work.pdf"), std::string("/tmp/target.pdf"));
    // This and the next two calls each have an empty or unset text, once as the key and twice as
    // the value. None of them may leave an entry.
    engine_->setDicLocalFileUK1Value(std::string(""), std::string("/tmp/a"));
    engine_->setDicLocalFileUK1Value(std::string("/tmp/b"), std::nullopt);
    engine_->setDicLocalFileUK2Value(std::nullopt, std::string("/FILE/x"));
    EXPECT_EQ(engine_->dicLocalFileUK1(), (CloudService::LocalFileMap{{"/tmp/target.pdf", "/tmp/work.pdf"}}));
    EXPECT_TRUE(engine_->dicLocalFileUK2().empty());

    // Writers and readers on several threads at once (the sanitizer checks the locking).
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The thread's number is part of the key, so no two threads write the same entry
                // and each can expect to read back its own value.
                const std::string key = "/FILE/" + std::to_string(t) + "/" + std::to_string(i);
                engine_->setDicLocalFileUK2Value("/tmp/" + std::to_string(i), key);
                EXPECT_EQ(engine_->dicLocalFileUK2Value(key), "/tmp/" + std::to_string(i));
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 threads with 200 keys each make 800. A smaller number would mean that a write was lost.
    EXPECT_EQ(engine_->dicLocalFileUK2().size(), 800u);
    // A key that was never set gives an unset value and not an empty text.
    EXPECT_EQ(engine_->dicLocalFileUK1Value("/tmp/missing"), std::nullopt);
}

TEST_F(CloudServiceTest, ReachabilityChangesReachTheEngine) {
    engine_->setReachabilityHostName("localhost");
    engine_->registerForNetworkReachabilityNotifications();
    ASSERT_NE(engine_->hostReach(), nullptr);
    EXPECT_TRUE(engine_->hostReach()->isNotifierRunning());

    // The change is delivered before this call returns, since the next line looks for it without
    // turning the run loop.
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    ASSERT_FALSE(engine_->reachabilityChanges.empty());
    // The notification carries the engine's own watcher as its sender, which ties the change to
    // the host this engine observes.
    EXPECT_EQ(engine_->reachabilityChanges.back().object, engine_->hostReach().get());

    // The observation ends with the engine: a later change must not reach it (the sanitizer
    // would report the use of the freed engine).
    adaptor_->setEngine(nullptr);
    // The fixture held the only lasting reference, so the engine ends here, and its registration
    // has to end with it.
    engine_.reset();
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
}

TEST_F(CloudServiceTest, FailWithErrorKeepsTheLastError) {
    // A new engine has no error, so a caller can tell "nothing failed yet" from any stored one.
    EXPECT_FALSE(engine_->error().has_value());
    engine_->failWithError(cloudServiceError(2));
    engine_->failWithError(cloudServiceError(3));
    // The second error replaces the first. They are not collected, so a caller who needs the
    // earlier one has to read it in time.
    EXPECT_EQ(engine_->error(), cloudServiceError(3));
    // Unset, not zero, when no count is known.
    EXPECT_EQ(engine_->getPDFFileCountUseCaChe(), std::nullopt);
}

}  // namespace
