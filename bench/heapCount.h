/*
 * Counting begins with start() on the thread to be measured. It zeroes that thread's counters and
 * the shared total, then raises both flags. stop() lowers the flags, and the counters are read
 * after it. Each form of operator new goes through counted or countedAligned, which add to news
 * only on the flagged thread. Each malloc-family call goes through countMalloc, which sorts it by
 * return address into ownMallocs or libraryMallocs and, while anyThread is up, adds it to
 * allThreads from any thread. Frees are not counted.
 */
#pragma once

// Heap allocations counted by replacing operator new and the malloc family (forwarded to glibc's
// own). Calls on the counting thread are split by caller: this executable's code (the program,
// toolkit and passes are linked into it) or a library's (the GL driver's, the C++ library's).
// Include from one source file per executable.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
// These are glibc's own entry points. The replacements below forward to them, because calling
// malloc from inside the replaced malloc would call itself.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace heapCount {

// onThisThread gates only the calling thread's counts. anyThread gates the shared allThreads
// total, which every thread adds to.
inline thread_local bool onThisThread = false;
inline std::atomic<bool> anyThread{false};
inline thread_local long news = 0;
inline thread_local long ownMallocs = 0;
inline thread_local long libraryMallocs = 0;
inline std::atomic<long> allThreads{0};

extern "C" char __executable_start;
extern "C" char etext;

// The caller is a return address. If it lies between the linker symbols __executable_start and
// etext, which bound this executable's code, the call counts as the program's own. Otherwise it
// counts as a library's.
inline void countMalloc(const void* caller) {
    if (onThisThread) {
        if (caller >= &__executable_start && caller < &etext) {
            ++ownMallocs;
        } else {
            ++libraryMallocs;
        }
    }
    if (anyThread.load(std::memory_order_relaxed)) {
        allThreads.fetch_add(1, std::memory_order_relaxed);
    }
}

// start resets only the calling thread's thread_local counters and the shared total. Other threads
// keep whatever their own counters held.
inline void start() {
    news = ownMallocs = libraryMallocs = 0;
    allThreads = 0;
    onThisThread = true;
    anyThread = true;
}

inline void stop() {
    onThisThread = false;
    anyThread = false;
}

// A zero size is raised to 1 byte. malloc(0) may return null, which would otherwise be mistaken
// for failure and throw bad_alloc.
inline void* counted(std::size_t size) {
    if (onThisThread) ++news;
    if (void* memory = __libc_malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

inline void* countedAligned(std::size_t size, std::align_val_t alignment) {
    if (onThisThread) ++news;
    // The alignment is raised to at least a pointer's size. For example, 4 becomes 8 where
    // pointers are 8 bytes.
    std::size_t a = std::max(std::size_t(alignment), sizeof(void*));
    if (void* memory = __libc_memalign(a, size ? size : 1)) return memory;
    throw std::bad_alloc();
}

} // namespace heapCount

void* operator new(std::size_t size) { return heapCount::counted(size); }
void* operator new[](std::size_t size) { return heapCount::counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return heapCount::counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return heapCount::counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return heapCount::countedAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return heapCount::countedAligned(size, a); }
// Every delete form goes to free, which is not replaced, so releases are never counted. Blocks
// from __libc_memalign are released this way too.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__)
// The macro tells the including file that malloc-family counting is built in. Under
// AddressSanitizer these functions are not replaced.
#define HEAP_COUNT_MALLOC 1
extern "C" {
void* malloc(std::size_t size) {
    // __builtin_return_address(0) is the address the call returns to in its caller, which places
    // the call in this executable or in a library.
    heapCount::countMalloc(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    heapCount::countMalloc(__builtin_return_address(0));
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    heapCount::countMalloc(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    heapCount::countMalloc(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    heapCount::countMalloc(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
// Unlike malloc, it reports failure by its return value, and leaves *out untouched in that case.
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    heapCount::countMalloc(__builtin_return_address(0));
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif
