// Loads one sound with the address space limited to what the process holds at that point plus
// the given number of megabytes, as on a machine short of memory.
//
//   soundUnderLimit FILE MEGABYTES
//
// Lines: "[notice] soundUnderLimit: loaded" or "[notice] soundUnderLimit: not loaded", then the
// status 0; a load that ends the process ends it by a signal instead.

#include "addressSpaceLimit.h"

#include "ofLog.h"
#include "ofSoundPlayer.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        ofLogError("soundUnderLimit", "usage: soundUnderLimit FILE MEGABYTES");
        return 2;
    }
    {
        ofSoundPlayer player;
        if (!limitAddressSpace(std::atoll(argv[2]))) {
            ofLogError("soundUnderLimit", "could not limit the address space");
            return 2;
        }
        ofLogNotice("soundUnderLimit", player.load(argv[1]) ? "loaded" : "not loaded");
    }
    ofSoundShutdown();
    return 0;
}
