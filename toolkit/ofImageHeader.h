#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <optional>
#include <string>

// The size of the picture that the image library would allocate for a file, read from the file's
// own header, for the formats whose size the library learns only by decoding them (and JNG, whose
// header the library reads but whose colour it allocates from the JPEG stream inside). Reads a
// bounded number of bytes at a time and allocates nothing by a size the file claims.
struct ofImageHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    // True for the formats read here.
    static bool reads(FREE_IMAGE_FORMAT format);

    // The declared size; nothing when the file declares none the library would decode, or when the
    // library's reading of it can't be told from the file (a WBMP with extension headers).
    static std::optional<ofImageHeader> read(const std::string& path, FREE_IMAGE_FORMAT format);
};
