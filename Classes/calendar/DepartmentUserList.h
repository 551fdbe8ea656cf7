#pragma once
// The users of a department, as the user picker lists them: the storage client's department
// user-list request (GET "/Varnholt/KemServlet/Manager/Organize/<company id>/<department key>",
// sent with the brand's department-list token and "Organize-Type") and the merge of its answer's
// two kinds of records: "ResultInfo" (the users) and "ResultGroupInfo" (the department's
// memberships, whose user_id carries a suffix after "|"). The result lists, for each membership
// in order, every user whose user_id equals the membership's id cut at its first "|".
//
// Threading: fetchDepartmentUserList runs the request synchronously on the calling thread (the
// main thread in the pickers; the storage client keeps its run loop turning). The parse is
// stateless and may run on any thread.

#include <memory>
#include <string>
#include <vector>

class CompanionInfo;

using CompanionList = std::vector<std::shared_ptr<CompanionInfo>>;

// The merged users of an answer body; empty when the body is not XML in that namespace.
CompanionList parseDepartmentUserList(const std::string& body, const std::string& protocolNamespace);

// Downloads and merges the users of a department. Empty (and no request) without a signed-in
// user, a company id, a department key or a department-list token; empty for any result but 1,
// so a server's error body is never read as users.
CompanionList fetchDepartmentUserList(const std::string& kigyoId, const std::string& busyoKey);
