#include "ofImageHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using Size = std::optional<ofImageHeader>;

// Reads fields one at a time; any read past the end sets `failed`, and the fields read then are 0.
class Fields {
public:
    explicit Fields(const std::string& path) : in(path, std::ios::binary) { failed = !in; }

    unsigned byte() {
        char c = 0;
        if (!failed && !in.get(c)) failed = true;
        return failed ? 0 : unsigned((unsigned char)c);
    }
    std::uint32_t big(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | byte();
        return value;
    }
    std::uint32_t little(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint32_t(byte()) << (8 * i);
        return value;
    }
    // A four-character chunk or box name.
    std::string name() {
        std::string text(4, '\0');
        for (char& c : text) c = char(byte());
        return text;
    }
    void skip(std::uint64_t count) {
        if (failed) return;
        in.seekg(std::streamoff(count), std::ios::cur);
        failed = !in;
    }
    void back(std::streamoff count) {
        if (failed) return;
        in.seekg(-count, std::ios::cur);
        failed = !in;
    }
    std::uint64_t position() { return failed ? 0 : std::uint64_t(in.tellg()); }
    // One text line of at most `longest` characters, without its end; false past the end or for a longer line.
    bool line(std::string& text, std::size_t longest) {
        text.clear();
        for (char c = 0; in.get(c) && c != '\n';) {
            if (text.size() == longest) return false;
            text += c;
        }
        return !text.empty() || !in.eof();
    }

    bool failed = false;

private:
    std::ifstream in;
};

Size sized(std::uint64_t width, std::uint64_t height, const Fields& file) {
    if (file.failed) return std::nullopt;
    return ofImageHeader{width, height};
}

// The first image descriptor's size: the library decodes the first frame at its own size, whatever
// the logical screen says.
Size gif(Fields& file) {
    file.skip(10);
    const unsigned packed = file.byte();
    file.skip(2);
    if (packed & 0x80) file.skip(3u << ((packed & 7) + 1));
    while (!file.failed) {
        const unsigned block = file.byte();
        if (block == 0x2C) {
            file.skip(4);
            const std::uint32_t width = file.little(2);
            return sized(width, file.little(2), file);
        }
        if (block != 0x21) return std::nullopt;
        file.byte();  // the extension's label, then its sub-blocks up to an empty one
        for (unsigned length = file.byte(); length && !file.failed; length = file.byte()) file.skip(length);
    }
    return std::nullopt;
}

// dwHeight then dwWidth of the surface description, after the magic, dwSize and dwFlags.
Size dds(Fields& file) {
    file.skip(12);
    const std::uint32_t height = file.little(4);
    return sized(file.little(4), height, file);
}

// Images of dimension 0 or 1 are one row, whatever ysize holds.
Size sgi(Fields& file) {
    file.skip(4);
    const std::uint32_t dimension = file.big(2);
    const std::uint32_t width = file.big(2);
    const std::uint32_t height = file.big(2);
    return sized(width, dimension < 2 ? 1 : height, file);
}

// A multi-byte integer, seven bits a byte, high bit set on all but the last; the library keeps
// the low 16 bits. More bytes than any real header holds is no header.
std::optional<std::uint32_t> wbmpInteger(Fields& file) {
    std::uint32_t value = 0;
    for (int i = 0; i < 8 && !file.failed; ++i) {
        const unsigned b = file.byte();
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return file.failed ? std::nullopt : std::optional(value & 0xFFFF);
    }
    return std::nullopt;
}

// Type 0 is the only one the library decodes. With extension headers the library reads the size
// from bytes that depend on more than the file holds, so no size can be told.
Size wbmp(Fields& file) {
    const std::optional<std::uint32_t> type = wbmpInteger(file);
    if (!type || *type != 0 || (file.byte() & 0x80)) return std::nullopt;
    const std::optional<std::uint32_t> width = wbmpInteger(file);
    const std::optional<std::uint32_t> height = width ? wbmpInteger(file) : std::nullopt;
    if (!height) return std::nullopt;
    return sized(*width, *height, file);
}

// "#define NAME VALUE" lines where NAME ends in "width" or "height" after its last '_', the last of
// each before the bits' declaration, as the library reads them; a negative value is its magnitude.
Size xbm(Fields& file) {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    char name[512];
    for (std::string text; file.line(text, 510);) {
        if (std::sscanf(text.c_str(), "static short %511s", name) == 1 ||
            std::sscanf(text.c_str(), "static unsigned char %511s", name) == 1 ||
            std::sscanf(text.c_str(), "static char %511s", name) == 1) {
            if (width == 0 || height == 0) return std::nullopt;
            return ofImageHeader{width, height};
        }
        int end = 0;
        if (std::sscanf(text.c_str(), "#define %511s %n", name, &end) != 1 || end == 0) continue;
        const char* digits = text.c_str() + end;
        const bool negative = *digits == '-';
        digits += negative || *digits == '+';
        if (*digits < '0' || *digits > '9') continue;
        // More digits than any size: beyond every texture.
        const std::uint64_t value = std::strspn(digits, "0123456789") > 12 ? ~std::uint64_t(0) : std::strtoull(digits, nullptr, 10);
        const char* underscore = std::strrchr(name, '_');
        const char* kind = underscore ? underscore + 1 : name;
        if (std::strcmp(kind, "width") == 0) width = value;
        if (std::strcmp(kind, "height") == 0) height = value;
    }
    return std::nullopt;
}

// The library allocates a picture for every BMHD chunk before BODY, inside the FORM: the largest of them.
Size iff(Fields& file) {
    if (file.name() != "FORM") return std::nullopt;
    const std::uint64_t end = std::uint64_t(file.big(4)) + 8;
    file.skip(4);
    Size largest;
    while (!file.failed && file.position() + 8 <= end) {
        const std::string chunk = file.name();
        const std::uint64_t length = file.big(4);
        if (chunk == "BODY") break;
        if (chunk == "BMHD") {
            const std::uint32_t width = file.big(2);
            const std::uint32_t height = file.big(2);
            if (file.failed) return std::nullopt;
            largest = ofImageHeader{std::max<std::uint64_t>(width, largest ? largest->width : 0),
                                    std::max<std::uint64_t>(height, largest ? largest->height : 0)};
            file.skip((length + 1) / 2 * 2 - std::min<std::uint64_t>(length, 4));
        } else {
            // Chunks are padded to an even length.
            file.skip((length + 1) / 2 * 2);
        }
    }
    return largest;
}

// The bytes of the JDAT chunks of a JNG stream one after another, as the library joins them into
// the JPEG it decodes; ends at IEND.
class JpegData {
public:
    explicit JpegData(Fields& file) : file(file) {}

    unsigned byte() {
        while (left == 0) {
            if (ended || file.failed) return 0;
            file.skip(pendingCrc);
            const std::uint32_t length = file.big(4);
            const std::string chunk = file.name();
            pendingCrc = 4;
            ended = chunk == "IEND" || file.failed;
            if (chunk == "JDAT") {
                left = length;
            } else {
                file.skip(length);
            }
        }
        --left;
        return file.byte();
    }
    bool failed() const { return ended || file.failed; }

private:
    Fields& file;
    std::uint64_t left = 0;
    std::uint64_t pendingCrc = 0;
    bool ended = false;
};

// The file's own bytes from where it stands, as a JPEG stream.
class FileData {
public:
    explicit FileData(Fields& file) : file(file) {}
    unsigned byte() { return file.byte(); }
    bool failed() const { return file.failed; }

private:
    Fields& file;
};

// The frame header's size: the decoder allocates the picture from it.
template <class Data>
Size jpegFrame(Data& data) {
    if (data.byte() != 0xFF || data.byte() != 0xD8) return std::nullopt;
    while (!data.failed()) {
        if (data.byte() != 0xFF) return std::nullopt;
        unsigned marker = 0xFF;
        while (marker == 0xFF && !data.failed()) marker = data.byte();
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        const unsigned length = data.byte() << 8 | data.byte();
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            data.byte();  // sample precision
            const unsigned height = data.byte() << 8 | data.byte();
            const unsigned width = data.byte() << 8 | data.byte();
            if (data.failed()) return std::nullopt;
            return ofImageHeader{width, height};
        }
        for (unsigned i = 2; i < length && !data.failed(); ++i) data.byte();
    }
    return std::nullopt;
}

// A JNG from the data of its JHDR chunk on: the colour is allocated at its JPEG's frame size, the
// alpha channel, when the JHDR declares one, at the JHDR's size.
Size jngFromHeader(Fields& file, std::uint32_t length) {
    if (length < 13) return std::nullopt;
    const std::uint32_t width = file.big(4);
    const std::uint32_t height = file.big(4);
    file.skip(4);
    const bool alpha = file.byte() != 0;  // alpha sample depth
    file.skip(length - 13 + 4);
    JpegData data(file);
    const Size colour = jpegFrame(data);
    if (!colour || !alpha) return colour;
    return ofImageHeader{std::max<std::uint64_t>(width, colour->width), std::max<std::uint64_t>(height, colour->height)};
}

Size jng(Fields& file) {
    file.skip(8);
    const std::uint32_t length = file.big(4);
    if (file.name() != "JHDR") return std::nullopt;
    return jngFromHeader(file, length);
}

// The first image in the MNG: its IHDR's size, for PNG, or its JNG's; the frame size in MHDR is not
// what the library allocates.
Size mng(Fields& file) {
    file.skip(8);
    while (!file.failed) {
        const std::uint32_t length = file.big(4);
        const std::string chunk = file.name();
        if (chunk == "IHDR") {
            const std::uint32_t width = file.big(4);
            return sized(width, file.big(4), file);
        }
        if (chunk == "JHDR") return jngFromHeader(file, length);
        if (chunk == "MEND") return std::nullopt;
        file.skip(std::uint64_t(length) + 4);
    }
    return std::nullopt;
}

// The SIZ segment that must follow the codestream's SOC marker: the size of the first component,
// which the decoder returns, is the reference grid's size less its offset, each divided by the
// component's subsampling and rounded up.
Size codestream(Fields& file) {
    if (file.big(2) != 0xFF4F || file.big(2) != 0xFF51) return std::nullopt;
    file.skip(4);  // Lsiz, Rsiz
    const std::uint64_t right = file.big(4);
    const std::uint64_t bottom = file.big(4);
    const std::uint64_t left = file.big(4);
    const std::uint64_t top = file.big(4);
    file.skip(16 + 2 + 1);  // the tile grid, Csiz, Ssiz
    const std::uint64_t dx = file.byte();
    const std::uint64_t dy = file.byte();
    if (file.failed || dx == 0 || dy == 0 || left >= right || top >= bottom) return std::nullopt;
    auto up = [](std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step; };
    return ofImageHeader{up(right, dx) - up(left, dx), up(bottom, dy) - up(top, dy)};
}

// The codestream in the jp2c box; the decoder refuses an ihdr box that differs from it.
Size jp2(Fields& file) {
    while (!file.failed) {
        std::uint64_t length = file.big(4);
        const std::string box = file.name();
        std::uint64_t header = 8;
        if (length == 1) {
            length = std::uint64_t(file.big(4)) << 32 | file.big(4);
            header = 16;
        }
        if (box == "jp2c") return codestream(file);
        // Length 0 is a box up to the end of the file.
        if (length < header) return std::nullopt;
        file.skip(length - header);
    }
    return std::nullopt;
}

// The bytes of a PICT opcode's data before the next opcode; -1 for a bitmap or pixel map, whose
// bounds follow, -2 for data whose length is a 16-bit field, -4 for a 32-bit one, -3 for a pixel
// pattern, -5 for text, -6 for a QuickTime-compressed image.
int pictData(unsigned opcode) {
    static const signed char fixed[0x30] = {
        0, -2, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,     // 0x00: NOP, clip region, ... background colour
        8, 2, -3, -3, -3, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,   // 0x10: text ratio, version, pixel patterns, ...
        8, 4, 6, 2, -2, -2, -2, -2, -5, -5, -5, -5, -2, -2, -2, -2,  // 0x20: lines, reserved, text, font names
    };
    if (opcode < 0x30) return fixed[opcode];
    if (opcode < 0x90) {
        // Rectangles, rounded rectangles, ovals: 8 bytes, the "same" forms none; arcs 12 and 4;
        // polygons and regions begin with their 16-bit size, the "same" forms have none.
        const unsigned kind = opcode & 0xF0;
        const bool same = opcode & 0x08;
        if (kind == 0x60) return same ? 4 : 12;
        if (kind == 0x70 || kind == 0x80) return same ? 0 : -2;
        return same ? 0 : 8;
    }
    if (opcode <= 0x9B) return opcode <= 0x91 || opcode >= 0x98 ? -1 : -2;
    if (opcode <= 0xAF) return opcode == 0xA0 ? 2 : -2;
    if (opcode <= 0xCF) return 0;
    if (opcode <= 0xFE) return -4;
    if (opcode <= 0x7FFF) return int((opcode >> 8) * 2);
    if (opcode <= 0x80FF) return 0;
    if (opcode == 0x8200) return -6;
    return -4;
}

// The rows of a pixel pattern's or pixel map's pixels, as the library steps over them: unpacked
// when a row is under 8 bytes, else each row behind its packed length, a byte long for rows of up
// to 250 bytes, else two. The high bit of the row bytes is a flag only up to 8 bits a pixel.
void skipPictRows(Fields& file, std::uint32_t rowBytes, const std::uint32_t bounds[4], std::uint32_t pixelSize) {
    if (pixelSize <= 8) rowBytes &= 0x7FFF;
    const std::int64_t height = std::int64_t(std::int16_t(bounds[2])) - std::int16_t(bounds[0]);
    std::uint32_t unpacked = std::uint16_t(std::int16_t(bounds[3]) - std::int16_t(bounds[1]));
    if (pixelSize == 16) unpacked = std::uint16_t(unpacked * 2);
    if (rowBytes == 0) rowBytes = unpacked;
    if (height <= 0) return;
    if (rowBytes < 8) {
        file.skip(std::uint64_t(rowBytes) * std::uint64_t(height));
        return;
    }
    for (std::int64_t row = 0; row < height && !file.failed; ++row) file.skip(rowBytes > 250 ? file.big(2) : file.byte());
}

// A pixel pattern: its kind, the 8 bytes of its one-bit form, then for a dithered colour its RGB,
// for a full pattern a pixel map, its colour table and its pixels. False for another kind, which
// the library refuses.
bool skipPixelPattern(Fields& file) {
    const std::uint32_t kind = file.big(2);
    file.skip(8);
    if (kind == 2) {
        file.skip(6);
        return !file.failed;
    }
    if (kind != 1) return false;
    const std::uint32_t rowBytes = file.big(2);
    std::uint32_t bounds[4];
    for (std::uint32_t& side : bounds) side = file.big(2);
    file.skip(2 + 2 + 4 + 4 + 4 + 2);  // version, packing, its size, resolutions, pixel type
    const std::uint32_t pixelSize = file.big(2);
    file.skip(2 + 2 + 4 + 4 + 4);  // components, their size, plane bytes, table, reserved
    file.skip(4 + 2);               // the colour table's seed and flags, then its entries
    file.skip((std::uint64_t(file.big(2)) + 1) * 8);
    skipPictRows(file, rowBytes, bounds, pixelSize);
    return !file.failed;
}

// The size the library allocates from: the bounds of the first bitmap or pixel map, their sides as
// unsigned 16-bit numbers, not the picture frame; or the JPEG frame of a QuickTime-compressed image
// before it. Version 1 opcodes are a byte each, version 2 ones a word aligned to a word.
Size pict(Fields& file) {
    file.skip(512 + 2 + 8);
    const std::uint32_t version = file.big(2);
    const bool one = version == 0x1101;
    if (!one && (version != 0x0011 || file.big(2) != 0x02FF)) return std::nullopt;
    while (!file.failed) {
        if (!one && file.position() % 2) file.skip(1);
        const unsigned opcode = one ? file.byte() : file.big(2);
        if (opcode == 0x00FF) return std::nullopt;
        const int data = pictData(opcode);
        if (data == -1) {
            if (opcode >= 0x9A) file.skip(4);  // direct pixels: the base address first
            file.skip(2);  // row bytes
            const std::uint32_t top = file.big(2);
            const std::uint32_t left = file.big(2);
            const std::uint32_t bottom = file.big(2);
            const std::uint32_t right = file.big(2);
            auto side = [](std::uint32_t from, std::uint32_t to) { return from > to ? from - to : to - from; };
            return sized(side(left, right), side(top, bottom), file);
        }
        if (data == -3) {
            if (!skipPixelPattern(file)) return std::nullopt;
            continue;
        }
        if (data == -6) {
            // The library looks for the JPEG's start within the opcode's data and decodes from there.
            const std::uint32_t length = file.big(4);
            std::uint32_t at = 0;
            for (unsigned previous = 0x100, current = 0; at <= length && !file.failed; previous = current, ++at) {
                current = file.byte();
                if (previous == 0xFF && current == 0xD8) break;
            }
            if (file.failed || at > length) return std::nullopt;
            file.back(2);
            FileData jpeg(file);
            return jpegFrame(jpeg);
        }
        if (data == -5) {
            // Text: a position (4, 1, 1 or 2 bytes), then the count of characters and the characters.
            static const int position[4] = {4, 1, 1, 2};
            file.skip(std::uint64_t(position[opcode - 0x28]));
            file.skip(file.byte());
            continue;
        }
        if (data == -2) {
            // The long comment's length follows its kind; a region's or polygon's counts itself.
            if (opcode == 0xA1) file.skip(2);
            const std::uint32_t length = file.big(2);
            const bool countsItself = (opcode >= 0x70 && opcode < 0x90) || opcode == 0x01;
            file.skip(countsItself ? length - std::min<std::uint32_t>(length, 2) : length);
        } else if (data == -4) {
            file.skip(file.big(4));
        } else {
            file.skip(std::uint64_t(data));
        }
    }
    return std::nullopt;
}

} // namespace

bool ofImageHeader::reads(FREE_IMAGE_FORMAT format) {
    switch (format) {
    case FIF_GIF:
    case FIF_DDS:
    case FIF_SGI:
    case FIF_WBMP:
    case FIF_XBM:
    case FIF_IFF:
    case FIF_MNG:
    case FIF_JNG:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_PICT:
    case FIF_KOALA: return true;
    default: return false;
    }
}

std::optional<ofImageHeader> ofImageHeader::read(const std::string& path, FREE_IMAGE_FORMAT format) {
    Fields file(path);
    if (file.failed) return std::nullopt;
    switch (format) {
    case FIF_GIF: return gif(file);
    case FIF_DDS: return dds(file);
    case FIF_SGI: return sgi(file);
    case FIF_WBMP: return wbmp(file);
    case FIF_XBM: return xbm(file);
    case FIF_IFF: return iff(file);
    case FIF_MNG: return mng(file);
    case FIF_JNG: return jng(file);
    case FIF_J2K: return codestream(file);
    case FIF_JP2: return jp2(file);
    case FIF_PICT: return pict(file);
    // A Commodore 64 screen: always 320 by 200.
    case FIF_KOALA: return ofImageHeader{320, 200};
    default: return std::nullopt;
    }
}
