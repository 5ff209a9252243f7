// Loads the library given as its argument with its thread-local block placed 16 bytes into a
// page of the heap, touches the block, and exits through whatever checks the build runs at exit.
// Exit status 3: the block could not be placed there.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

constexpr std::size_t blockSize = 48; // the library's thread-local block
constexpr std::uintptr_t pageSize = 4096;
constexpr std::uintptr_t wantedOffset = 16;

void* kept[8192]; // still reachable at exit

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: threadLocalExit <library>\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    auto blockAddress =
        library ? reinterpret_cast<void* (*)()>(dlsym(library, "threadLocalBlockAddress")) : nullptr;
    if (!blockAddress) {
        std::fprintf(stderr, "threadLocalExit: %s\n", dlerror());
        return 2;
    }
    // The block is allocated at the first touch. Blocks of one size come from the allocator one
    // after the other, a fixed step apart: take them until the next one starts at the wanted
    // offset, then touch.
    kept[0] = std::malloc(blockSize);
    kept[1] = std::malloc(blockSize);
    const std::uintptr_t step = address(kept[1]) - address(kept[0]);
    std::size_t taken = 2;
    while (taken < std::size(kept) && (address(kept[taken - 1]) + step) % pageSize != wantedOffset) {
        kept[taken++] = std::malloc(blockSize);
    }
    const void* block = blockAddress();
    if (address(block) % pageSize != wantedOffset) {
        std::fprintf(stderr, "threadLocalExit: the block is at %p, not %zu bytes into a page\n", block,
                     static_cast<std::size_t>(wantedOffset));
        return 3;
    }
    return 0;
}
