// Loads one image with the address space limited to what the process holds at that point plus
// the given number of megabytes, as on a machine short of memory.
//
//   imageUnderLimit FILE MEGABYTES [verbose]
//
// With "verbose" the image library's own messages are written too, each as a line
// "[verbose] FreeImage: MESSAGE" on standard output.
// Lines: "[notice] imageUnderLimit: loaded WIDTHxHEIGHT" or "[notice] imageUnderLimit: not loaded",
// then the status 0; a load that ends the process ends it by a signal instead.

#include "addressSpaceLimit.h"

#include "ofAppRunner.h"
#include "ofImage.h"
#include "ofLog.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void writeDecoderMessage(FREE_IMAGE_FORMAT, const char* message) {
    std::printf("[verbose] FreeImage: %s\n", message ? message : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool verbose = argc == 4 && std::string(argv[3]) == "verbose";
    if (argc != 3 && !verbose) {
        ofLogError("imageUnderLimit", "usage: imageUnderLimit FILE MEGABYTES [verbose]");
        return 2;
    }
    ofSetupOpenGL(64, 64, OF_WINDOW);
    // The first image starts the library; its messages are then taken over here.
    ofImage image;
    if (verbose) {
        FreeImage_SetOutputMessage(writeDecoderMessage);
    }
    if (!limitAddressSpace(std::atoll(argv[2]))) {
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
