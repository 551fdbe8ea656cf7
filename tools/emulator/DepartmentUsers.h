#pragma once
// The department user-list route of the storage endpoint:
//
//   GET /Varnholt/KemServlet/Manager/Organize/<kigyoID>/<folderid>
//
// It answers only with "Authorization" equal to the brand's department-list token and
// "Organize-Type: OJVWY-CDVJSV" (else 401), for the kigyoID of a served company and the folder id
// of one of its first-level shared folders (else 404). The body, in the protocol namespace, holds
// one "ResultInfo" per member of that folder's access list (every user of the company when none is
// set) with user_id, user_nm and user_key, and one "ResultGroupInfo" per membership whose user_id
// is "<id>|<folderid>". The token is never logged.
#include <memory>
#include <string>
#include <vector>

#include "tools/emulator/FolderTree.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"

namespace emu {

class DepartmentUsers {
public:
    static constexpr const char* kPath = "/Varnholt/KemServlet/Manager/Organize/";
    static constexpr const char* kOrganizeType = "OJVWY-CDVJSV";

    // companyCodes: the companies served; token: the brand's department-list token (an empty
    // token answers every request with 401).
    DepartmentUsers(Server& server, StorageService& service, FolderTree& tree, std::string token,
                    std::vector<std::string> companyCodes);
    // The brand file's "departmentListToken" ("" when the file has none).
    static std::string tokenFromBrandFile(const std::string& file);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace emu
