// Loads one image with the address space limited to what the process holds at that point plus
// the given number of megabytes, as on a machine short of memory.
//
//   imageUnderLimit FILE MEGABYTES
//
// Lines: "[notice] imageUnderLimit: loaded WIDTHxHEIGHT" or "[notice] imageUnderLimit: not loaded",
// then the status 0; a load that ends the process ends it by a signal instead.

#include "ofAppRunner.h"
#include "ofImage.h"
#include "ofLog.h"

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// VmSize of /proc/self/status, in bytes; 0 when it can't be read.
rlim_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) return rlim_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        ofLogError("imageUnderLimit", "usage: imageUnderLimit FILE MEGABYTES");
        return 2;
    }
    ofSetupOpenGL(64, 64, OF_WINDOW);
    ofImage image;
    const rlim_t inUse = addressSpaceInUse();
    const rlimit limit{inUse + rlim_t(std::atoll(argv[2])) * 1024 * 1024, RLIM_INFINITY};
    if (inUse == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        ofLogError("imageUnderLimit", "could not limit the address space");
        return 2;
    }
    if (image.loadImage(argv[1])) {
        ofLogNotice("imageUnderLimit", "loaded " + std::to_string(int(image.getWidth())) + "x" +
                                           std::to_string(int(image.getHeight())));
    } else {
        ofLogNotice("imageUnderLimit", "not loaded");
    }
    return 0;
}
