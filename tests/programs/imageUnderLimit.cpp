// Loads one image with the address space limited to what the process holds at that point plus
// the given number of megabytes, as on a machine short of memory.
//
//   imageUnderLimit FILE MEGABYTES [verbose]
//
// With "verbose" the load logs at the verbose level, so the decoder's own messages show.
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
    const bool verbose = argc == 4 && std::string(argv[3]) == "verbose";
    if (argc != 3 && !verbose) {
        ofLogError("imageUnderLimit", "usage: imageUnderLimit FILE MEGABYTES [verbose]");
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
    if (verbose) ofSetLogLevel(OF_LOG_VERBOSE);
    const bool loaded = image.loadImage(argv[1]);
    ofSetLogLevel(OF_LOG_NOTICE);
    if (loaded) {
        ofLogNotice("imageUnderLimit", "loaded " + std::to_string(int(image.getWidth())) + "x" +
                                           std::to_string(int(image.getHeight())));
    } else {
        ofLogNotice("imageUnderLimit", "not loaded");
    }
    return 0;
}
