// A zip package from anywhere (an electronic form downloaded from the server): any bytes unpack
// without crash or hang, and nothing is written outside the destination folder: not beside
// it, not through a symbolic link standing in it, and not over the package itself.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "Classes/viewers/Kolbrand.h"
#include "fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

CC_FUZZ_TARGET(zip_unpack) {
    fuzz::setUpSandbox();
    const fs::path work = fs::path(fuzz::sandboxHome()) / "zip_unpack";
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work / "out", error);
    fs::create_directories(work / "beside", error);
    const std::string package(reinterpret_cast<const char*>(data), size);
    writeAll(work / "package.zip", package);
    writeAll(work / "beside.txt", "beside");
    // A link in the destination that an entry named "link/..." would follow.
    fs::create_directory_symlink(work / "beside", work / "out" / "link", error);
    fs::create_symlink(work / "beside.txt", work / "out" / "file-link", error);

    Kolbrand zip;
    zip.setUnpackLimits(8u << 20, 512);
    if (zip.UnzipOpenFile((work / "package.zip").string())) {
        zip.UnzipFileTo((work / "out").string(), true);
        zip.UnzipCloseFile();
    }

    std::size_t besideCount = 0;
    for (const auto& item : fs::directory_iterator(work)) {
        const std::string name = item.path().filename().string();
        FUZZ_CHECK(name == "out" || name == "beside" || name == "beside.txt" || name == "package.zip",
                   "something appeared beside the destination: " + fuzz::shown(name));
        ++besideCount;
    }
    FUZZ_CHECK(besideCount == 4, "a file beside the destination went away");
    FUZZ_CHECK(fs::is_empty(work / "beside"), "an entry was written through a symbolic link");
    FUZZ_CHECK(readAll(work / "beside.txt") == "beside", "a file beside the destination was changed");
    FUZZ_CHECK(readAll(work / "package.zip") == package, "the package itself was changed");
    for (auto it = fs::recursive_directory_iterator(work / "out"); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) {
            const std::string name = it->path().filename().string();
            FUZZ_CHECK(it.depth() == 0 && (name == "link" || name == "file-link"), "the unpack made a symbolic link");
        }
    }
    fs::remove_all(work, error);
    return 0;
}
