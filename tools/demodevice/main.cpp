// demo-device FOLDER: writes the demo device's camera and photo library folders (see
// DemoDevice.h) for cloud-client --camera-folder FOLDER/camera --photos FOLDER/photos.
#include <cstdio>
#include <string>

#include "tools/demodevice/DemoDevice.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
        std::fputs("usage: demo-device FOLDER\n"
                   "  writes FOLDER/camera (for cloud-client --camera-folder) and FOLDER/photos (for --photos)\n",
                   stderr);
        return 2;
    }
    if (auto problem = demodevice::writeDemoDevice(argv[1])) {
        std::fprintf(stderr, "demo-device: %s\n", problem->c_str());
        return 1;
    }
    return 0;
}
