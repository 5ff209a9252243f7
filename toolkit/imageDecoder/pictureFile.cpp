/*
 * Serves the image library's reads, seeks and tells from one regular file. open records the file's
 * length, seek and rewind only move a position kept in the object, and read copies from a 64 KiB
 * window that pread refills whenever the position falls outside it. Reads that come up short are
 * counted, and past the limit the process ends.
 */
#include "pictureFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

bool ofPictureFile::open(int fd) {
    struct stat status {};
    // Only a regular file: its st_size is taken as the end that read and SEEK_END rely on.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    descriptor = fd;
    length = status.st_size;
    return true;
}

std::size_t ofPictureFile::read(void* into, std::size_t size, std::size_t count) {
    if (size == 0 || count == 0) {
        return 0;
    }
    unsigned char* at = static_cast<unsigned char*>(into);
    // Both come from 32 bits: the product fits.
    const std::size_t wanted = size * count;
    std::size_t got = 0;
    while (got < wanted && position < length) {
        // The window covers [bufferStart, bufferStart + buffered). For example, with 65536..131071
        // buffered, a seek back to 0 makes the next read refill from 0.
        if (position < bufferStart || position >= bufferStart + off_t(buffered)) {
            const ssize_t filled = pread(descriptor, buffer.data(), buffer.size(), position);
            if (filled < 0 && errno == EINTR) {
                continue;
            }
            if (filled <= 0) {
                break;
            }
            bufferStart = position;
            buffered = std::size_t(filled);
        }
        const std::size_t from = std::size_t(position - bufferStart);
        // Bounded by what is left of the request and of the window.
        const std::size_t taken = std::min(wanted - got, buffered - from);
        std::memcpy(at + got, buffer.data() + from, taken);
        got += taken;
        position += off_t(taken);
    }
    // Only short reads count, whether at the end or on a failed pread, so a whole file read in
    // order never nears the limit.
    if (got < wanted && ++readsAtTheEnd > maxReadsAtTheEnd) {
        _exit(readPastTheEnd);
    }
    // Whole items only, as fread counts them; the position stays past the part of the last.
    return got / size;
}

int ofPictureFile::seek(long offset, int origin) {
    off_t from = 0;
    if (origin == SEEK_CUR) {
        from = position;
    } else if (origin == SEEK_END) {
        from = length;
    } else if (origin != SEEK_SET) {
        return -1;
    }
    // Refuses a position before 0 or a sum past off_t's range. A position beyond length is
    // allowed, and reads there give 0 items.
    if (offset < -from || (offset > 0 && off_t(offset) > std::numeric_limits<off_t>::max() - from)) {
        return -1;
    }
    position = from + off_t(offset);
    return 0;
}

FreeImageIO ofPictureFile::io() {
    FreeImageIO calls{};
    calls.read_proc = [](void* buffer, unsigned size, unsigned count, fi_handle file) -> unsigned {
        return unsigned(static_cast<ofPictureFile*>(file)->read(buffer, size, count));
    };
    // Always 0 items: the decoder only loads.
    calls.write_proc = [](void*, unsigned, unsigned, fi_handle) -> unsigned { return 0; };
    calls.seek_proc = [](fi_handle file, long offset, int origin) -> int {
        return static_cast<ofPictureFile*>(file)->seek(offset, origin);
    };
    calls.tell_proc = [](fi_handle file) -> long { return long(static_cast<ofPictureFile*>(file)->position); };
    return calls;
}
