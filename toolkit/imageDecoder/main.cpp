// Decodes one picture for ofImage in a process of its own, so that what the image library does
// with an odd file (allocate without bound, loop, corrupt its heap) ends here. See
// ofImageDecoderRecords.h for how it is started and what it writes.

#include "eightBitPixels.h"
#include "ofImageDecoderRecords.h"
#include "pictureFile.h"
#include "sandbox.h"

#include <FreeImage.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace records = ofImageDecoderRecords;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's shadow leaves no address-space limit to set: bound what the library
// may take through the sanitizer's allocator instead.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=4352:hard_rss_limit_mb=4608";
}
#endif

namespace {

int messagesSent = 0;

bool writeAll(const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(records::recordDescriptor, at, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        size -= std::size_t(written);
    }
    return true;
}

void sendMessage(FREE_IMAGE_FORMAT format, const char* text) {
    if (messagesSent >= records::maxMessages) {
        return;
    }
    ++messagesSent;
    text = text ? text : "";
    const records::Message message{format, std::uint32_t(strnlen(text, records::maxMessageLength))};
    const records::Kind kind = records::message;
    writeAll(&kind, 1) && writeAll(&message, sizeof message) && writeAll(text, message.length);
}

bool sendPicture(int width, int height, ofImageType type) {
    const records::Picture picture{width, height, type};
    const records::Kind kind = records::picture;
    return writeAll(&kind, 1) && writeAll(&picture, sizeof picture);
}

bool limit(int resource, rlim_t value, rlim_t hard) {
    rlimit current{};
    if (getrlimit(resource, &current) != 0) {
        return false;
    }
    // Never above what this process was given.
    const rlimit wanted{current.rlim_max == RLIM_INFINITY ? value : std::min(value, current.rlim_max),
                        current.rlim_max == RLIM_INFINITY ? hard : std::min(hard, current.rlim_max)};
    return setrlimit(resource, &wanted) == 0;
}

bool limitThisProcess(unsigned long long addressSpace, unsigned long long cpuSeconds) {
    bool limited = limit(RLIMIT_CORE, 0, 0) && limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1);
#if !defined(__SANITIZE_ADDRESS__)
    limited = limited && limit(RLIMIT_AS, addressSpace, addressSpace);
#else
    (void)addressSpace;
#endif
    return limited;
}

bool beyond(FIBITMAP* picture, unsigned largestSide) {
    return FreeImage_GetWidth(picture) > largestSide || FreeImage_GetHeight(picture) > largestSide;
}

// The picture's pixels into the shared file; false when it is of no use to the image.
bool decode(ofPictureFile& file, const char* name, unsigned largestSide) {
    FreeImageIO io = ofPictureFile::io();
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &file, 0);
    if (format == FIF_UNKNOWN) {
        // Formats without a signature, such as TGA, are known by their extension only.
        format = FreeImage_GetFIFFromFilename(name);
    }
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        return false;
    }
    const int flags = format == FIF_JPEG ? JPEG_ACCURATE : 0;
    // Where the library can read the size alone, a picture no texture holds is refused before
    // its pixels are read.
    if (FreeImage_FIFSupportsNoPixels(format)) {
        file.rewind();
        ofBitmap header(FreeImage_LoadFromHandle(format, &io, &file, flags | FIF_LOAD_NOPIXELS));
        if (!header || beyond(header.get(), largestSide)) {
            return false;
        }
    }
    file.rewind();
    ofBitmap picture(FreeImage_LoadFromHandle(format, &io, &file, flags));
    if (!picture || !FreeImage_HasPixels(picture.get()) || beyond(picture.get(), largestSide) ||
        FreeImage_GetWidth(picture.get()) < 1 || FreeImage_GetHeight(picture.get()) < 1) {
        return false;
    }
    const ofImageType type = ofEightBitTypeOf(picture.get());
    const int width = int(FreeImage_GetWidth(picture.get()));
    const int height = int(FreeImage_GetHeight(picture.get()));
    const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(ofChannelsOf(type));
    if (ftruncate(records::pixelDescriptor, off_t(size)) != 0) {
        return false;
    }
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, records::pixelDescriptor, 0);
    if (pixels == MAP_FAILED) {
        return false;
    }
    const bool written = ofWriteEightBitPixels(picture.get(), static_cast<unsigned char*>(pixels), type);
    munmap(pixels, size);
    return written && sendPicture(width, height, type);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    const unsigned long long largestSide = std::strtoull(argv[2], nullptr, 10);
    const unsigned long long addressSpace = std::strtoull(argv[3], nullptr, 10);
    const unsigned long long cpuSeconds = std::strtoull(argv[4], nullptr, 10);
    ofPictureFile file;
    if (largestSide == 0 || largestSide > (1u << 20) || !file.open(records::pictureDescriptor) ||
        !limitThisProcess(addressSpace, cpuSeconds) || !ofEnterDecoderSandbox()) {
        return 2;
    }
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(sendMessage);
    const bool decoded = decode(file, argv[1], unsigned(largestSide));
    FreeImage_DeInitialise();
#if defined(__SANITIZE_ADDRESS__)
    // Without the leak check at exit, which the sandbox forbids.
    _exit(decoded ? 0 : 1);
#endif
    return decoded ? 0 : 1;
}
