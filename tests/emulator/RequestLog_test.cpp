#include "tools/emulator/RequestLog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

TEST(RequestLog, WritesOneJsonLineWithHeadersInOrderAndSecretsHidden) {
    emu::Request request;
    request.method = "GET";
    request.target = "/Storage9/JOVPrivateStorage/account/demo";
    request.headers = {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                       {"Authorization", "QVR 0123"},
                       {"KigyoCode", "DEMO"},
                       {"UserPassWord", "secret"},
                       {"x-zym-newpassword", "new-secret"},
                       {"X-ZYM-PASSWORD", "old-secret"},
                       {"x-qvr-admin-password", "other-secret"}};
    request.body = "\xff\xfe body that is not text";

    std::string line = emu::requestLogLine(request);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find("secret"), std::string::npos);
    auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["target"], request.target);
    EXPECT_EQ(json["bodyLength"], request.body.size());
    EXPECT_EQ(json["headers"], nlohmann::json::parse(R"([["Date", "Mon, 01 Jan 2024 00:00:00 GMT"],
        ["Authorization", "***"], ["KigyoCode", "DEMO"], ["UserPassWord", "***"], ["x-zym-newpassword", "***"],
        ["X-ZYM-PASSWORD", "***"], ["x-qvr-admin-password", "***"]])"));
}

TEST(RequestLog, MasksPushTokensUserKeysAndQueryValuesInTheTarget) {
    const std::string token = "8f3a9c0e11d2b4a7c6e5f40312ab9cd08f3a9c0e11d2b4a7c6e5f40312ab9cd0";
    struct Case {
        std::string target;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"/TOKENREGIST/iPad/" + token, "/TOKENREGIST/iPad/********"},
        {"/UNTOKENREGIST/iPhone/" + token + "/x", "/UNTOKENREGIST/iPhone/********"},
        {"/push/poll/" + token, "/push/poll/********"},
        {"/Storage9/JOVPrivateStorage/changepassword/" + token, "/Storage9/JOVPrivateStorage/changepassword/********"},
        {"/WEBLINK/abc?password=" + token + "&x", "/WEBLINK/abc?password=********&x"},
        {"/FOLDER/Plans", "/FOLDER/Plans"},
    };
    for (const auto& c : cases) {
        emu::Request request;
        request.method = "POST";
        request.target = c.target;
        const std::string line = emu::requestLogLine(request);
        EXPECT_EQ(line.find(token), std::string::npos) << c.target;
        EXPECT_EQ(nlohmann::json::parse(line)["target"], c.logged);
    }
}

}  // namespace
