#include "fixtureFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

void putLittleEndian(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += char((value >> (8 * i)) & 0xFF);
}

void putBigEndian(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((value >> shift) & 0xFF);
}

void putBigEndian16(std::string& bytes, std::uint32_t value) {
    bytes += char((value >> 8) & 0xFF);
    bytes += char(value & 0xFF);
}

// A PNG-style chunk as bytes: length, type, data, CRC of type and data.
std::string chunkBytes(const char* type, const std::string& data) {
    std::string chunk;
    putBigEndian(chunk, std::uint32_t(data.size()));
    chunk += type;
    chunk += data;
    const auto* crcFrom = reinterpret_cast<const Bytef*>(chunk.data() + 4);
    putBigEndian(chunk, std::uint32_t(crc32(crc32(0, nullptr, 0), crcFrom, uInt(chunk.size() - 4))));
    return chunk;
}

void putChunk(std::ofstream& out, const char* type, const std::string& data) {
    const std::string chunk = chunkBytes(type, data);
    out.write(chunk.data(), std::streamsize(chunk.size()));
}

// An IFF chunk: type, big-endian length, data padded to an even length.
std::string iffChunk(const char* type, const std::string& data) {
    std::string chunk = type;
    putBigEndian(chunk, std::uint32_t(data.size()));
    return chunk + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

// A QuickDraw rectangle: top, left, bottom, right.
void putRect(std::string& bytes, int width, int height) {
    for (int value : {0, 0, height, width}) putBigEndian16(bytes, std::uint32_t(value));
}

} // namespace

bool writeFlatPng(const std::filesystem::path& path, int width, int height, unsigned char value) {
    std::ofstream out(path, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    header += std::string{char(8), char(2), char(0), char(0), char(0)};  // 8 bits, RGB, deflate, no filter, no interlace
    putChunk(out, "IHDR", header);

    // Each row: filter type 0, then the samples.
    std::vector<unsigned char> row(1 + std::size_t(width) * 3, value);
    row[0] = 0;
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
    std::string compressed;
    std::vector<unsigned char> buffer(1 << 16);
    bool ok = true;
    for (int y = 0; y <= height && ok; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        int result = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            ok = result != Z_STREAM_ERROR;
            compressed.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (ok && (stream.avail_out == 0 || (last && result != Z_STREAM_END)));
    }
    deflateEnd(&stream);
    putChunk(out, "IDAT", compressed);
    putChunk(out, "IEND", "");
    return ok && bool(out);
}

std::string pcmWav(const std::vector<short>& interleaved, int rate, int channels) {
    const std::uint32_t dataBytes = std::uint32_t(interleaved.size() * 2);
    std::string bytes = "RIFF";
    putLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 1, 2);  // PCM
    putLittleEndian(bytes, std::uint32_t(channels), 2);
    putLittleEndian(bytes, std::uint32_t(rate), 4);
    putLittleEndian(bytes, std::uint32_t(rate * channels * 2), 4);
    putLittleEndian(bytes, std::uint32_t(channels * 2), 2);
    putLittleEndian(bytes, 16, 2);
    bytes += "data";
    putLittleEndian(bytes, dataBytes, 4);
    for (short sample : interleaved) putLittleEndian(bytes, std::uint32_t(std::uint16_t(sample)), 2);
    return bytes;
}

bool writeSparseFile(const std::filesystem::path& path, std::uintmax_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool made = fd >= 0 && ftruncate(fd, off_t(size)) == 0;
    if (fd >= 0) close(fd);
    return made;
}

std::string gifBytes(int width, int height) {
    std::string bytes = "GIF89a";
    putLittleEndian(bytes, std::uint32_t(width), 2);
    putLittleEndian(bytes, std::uint32_t(height), 2);
    bytes += std::string{char(0xF7), 0, 0};  // a global table of 256 colours
    for (int i = 0; i < 256 * 3; ++i) bytes += char(i / 3);
    bytes += char(0x2C);
    putLittleEndian(bytes, 0, 4);
    putLittleEndian(bytes, std::uint32_t(width), 2);
    putLittleEndian(bytes, std::uint32_t(height), 2);
    bytes += char(0);
    // 8-bit codes: one sub-block of the clear code and the end code, 9 bits each.
    bytes += std::string{8, 3, 0, 2, 2, 0};
    return bytes + char(0x3B);
}

std::string ddsBytes(int width, int height, bool pixels) {
    std::string bytes = "DDS ";
    putLittleEndian(bytes, 124, 4);
    putLittleEndian(bytes, 0x100F, 4);  // caps, height, width, pitch, pixel format
    putLittleEndian(bytes, std::uint32_t(height), 4);
    putLittleEndian(bytes, std::uint32_t(width), 4);
    putLittleEndian(bytes, std::uint32_t(width) * 4, 4);
    bytes += std::string(4 + 4 + 44, '\0');  // depth, mipmap count, reserved
    // 32-bit RGB with alpha.
    for (std::uint32_t value : {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) putLittleEndian(bytes, value, 4);
    putLittleEndian(bytes, 0x1000, 4);
    bytes += std::string(16, '\0');
    if (pixels) bytes += std::string(std::size_t(width) * std::size_t(height) * 4, char(0x80));
    return bytes;
}

std::string sgiBytes(int width, int height, bool pixels) {
    std::string bytes;
    putBigEndian16(bytes, 474);
    bytes += std::string{0, 1};  // verbatim, one byte a sample
    putBigEndian16(bytes, 3);
    putBigEndian16(bytes, std::uint32_t(width));
    putBigEndian16(bytes, std::uint32_t(height));
    putBigEndian16(bytes, 3);
    putBigEndian(bytes, 0);
    putBigEndian(bytes, 255);
    bytes.resize(512, '\0');
    if (pixels) bytes += std::string(std::size_t(width) * std::size_t(height) * 3, char(0x80));
    return bytes;
}

std::string wbmpBytes(int width, int height, bool pixels) {
    std::string bytes{0, 0};  // type 0, no extension headers
    for (int value : {width, height}) {
        std::string digits(1, char(value & 0x7F));
        for (value >>= 7; value; value >>= 7) digits.insert(digits.begin(), char(0x80 | (value & 0x7F)));
        bytes += digits;
    }
    if (pixels) bytes += std::string(std::size_t((width + 7) / 8) * std::size_t(height), char(0x55));
    return bytes;
}

std::string xbmBytes(int width, int height, bool pixels) { return xbmBytes(width, height, pixels, "", false); }

std::string xbmBytes(int width, int height, bool pixels, const std::string& before, bool dataOnDeclarationLine) {
    std::string bytes = before + "#define picture_width " + std::to_string(width) + "\n#define picture_height " +
                        std::to_string(height) + "\nstatic char picture_bits[] = {" + (dataOnDeclarationLine ? " " : "\n");
    if (pixels) {
        for (int i = 0; i < (width + 7) / 8 * height; ++i) bytes += "0x55, ";
    }
    return bytes + "};\n";
}

namespace {

// An ILBM FORM's contents: BMHD, CMAP and BODY.
std::string ilbmForm(int width, int height, bool pixels) {
    std::string header;
    for (int value : {width, height, 0, 0}) putBigEndian16(header, std::uint32_t(value));
    header += std::string{8, 0, 0, 0};  // 8 planes, no mask, no compression
    putBigEndian16(header, 0);
    header += std::string{1, 1};
    putBigEndian16(header, std::uint32_t(width));
    putBigEndian16(header, std::uint32_t(height));
    std::string colours;
    for (int i = 0; i < 256 * 3; ++i) colours += char(i / 3);
    // Each row: 8 planes of one bit a pixel, rounded up to 16-bit words.
    const std::size_t body = pixels ? std::size_t(8 * ((width + 15) / 16 * 2)) * std::size_t(height) : 0;
    return "ILBM" + iffChunk("BMHD", header) + iffChunk("CMAP", colours) + iffChunk("BODY", std::string(body, char(0x55)));
}

} // namespace

std::string iffBytes(int width, int height, bool pixels) {
    return iffBytes(width, height, pixels, std::uint32_t(ilbmForm(width, height, pixels).size()));
}

std::string iffBytes(int width, int height, bool pixels, std::uint32_t formLength) {
    std::string bytes = "FORM";
    putBigEndian(bytes, formLength);
    return bytes + ilbmForm(width, height, pixels);
}

std::string pictVersion2Start(int width, int height) {
    std::string bytes(512, '\0');
    putBigEndian16(bytes, 0);
    putRect(bytes, width, height);
    for (std::uint32_t word : {0x0011u, 0x02FFu, 0x0C00u, 0xFFFEu}) putBigEndian16(bytes, word);  // version 2, extended header
    bytes += std::string(22, '\0');
    putBigEndian16(bytes, 0x0001);  // the clip region: its size, then its bounds
    putBigEndian16(bytes, 10);
    putRect(bytes, width, height);
    return bytes;
}

namespace {

// A pixel pattern of 8 bits a pixel after its opcode: the full kind, its one-bit form, the pixel
// map, a colour table of two entries, then the rows, packed when they are 8 bytes or more.
void putPixelPattern(std::string& bytes, std::uint32_t opcode, int side) {
    putBigEndian16(bytes, opcode);
    putBigEndian16(bytes, 1);
    bytes += std::string(8, '\0');
    putBigEndian16(bytes, 0x8000 | std::uint32_t(side));
    putRect(bytes, side, side);
    // Version, unpacked, pack size, 72 dpi twice, indexed, 8 bits, one component of 8 bits.
    for (std::uint32_t word : {0u, 0u, 0u, 0u, 72u, 0u, 72u, 0u, 0u, 8u, 1u, 8u}) putBigEndian16(bytes, word);
    bytes += std::string(12, '\0');  // plane bytes, table, reserved
    bytes += std::string(6, '\0');   // the colour table's seed and flags
    putBigEndian16(bytes, 1);
    for (std::uint32_t entry = 0; entry < 2; ++entry) {
        putBigEndian16(bytes, entry);
        for (int channel = 0; channel < 3; ++channel) putBigEndian16(bytes, entry * 0xFFFF);
    }
    for (int row = 0; row < side; ++row) {
        if (side < 8) {
            bytes += std::string(std::size_t(side), char(1));
        } else {
            bytes += std::string{2, char(257 - side), 1};  // one run of the row's length
        }
    }
}

} // namespace

std::string pictBytes(int width, int height, bool pixels) {
    return pictBytes(width, height, pixels, "");
}

std::string pictBytes(int width, int height, bool pixels, const std::string& opcodes) {
    std::string bytes = pictVersion2Start(width, height) + opcodes;
    putBigEndian16(bytes, 0x009A);  // direct pixels
    putBigEndian(bytes, 0xFF);
    putBigEndian16(bytes, 0x8000 | ((std::uint32_t(width) * 4) & 0x3FFF));
    putRect(bytes, width, height);
    // Version, unpacked, pack size, 72 dpi twice, RGB direct, 32 bits, 3 components of 8 bits.
    for (std::uint32_t word : {0u, 1u, 0u, 0u, 72u, 0u, 72u, 0u, 16u, 32u, 3u, 8u}) putBigEndian16(bytes, word);
    bytes += std::string(12, '\0');  // plane bytes, table, reserved
    putRect(bytes, width, height);   // source
    putRect(bytes, width, height);   // destination
    putBigEndian16(bytes, 0);        // copy mode
    if (pixels) bytes += std::string(std::size_t(width) * std::size_t(height) * 4, char(0x80));
    putBigEndian16(bytes, 0x00FF);
    return bytes;
}

std::string pictPixelPatterns() {
    std::string bytes;
    putBigEndian16(bytes, 0x0012);  // background: a dithered colour, its one-bit form, then white
    putBigEndian16(bytes, 2);
    bytes += std::string(8, '\0');
    for (int channel = 0; channel < 3; ++channel) putBigEndian16(bytes, 0xFFFF);
    putPixelPattern(bytes, 0x0013, 8);
    putPixelPattern(bytes, 0x0014, 4);
    return bytes;
}

std::string pictVersion1Bytes(int width, int height, bool pixels) { return pictVersion1Bytes(width, height, pixels, false); }

std::string pictVersion1Bytes(int width, int height, bool pixels, bool reversedBounds) {
    std::string bytes(512, '\0');
    putBigEndian16(bytes, 0);
    putRect(bytes, width, height);
    bytes += std::string{0x11, 0x01, char(0x98)};
    const int rowBytes = (width + 15) / 16 * 2;
    putBigEndian16(bytes, std::uint32_t(rowBytes));
    if (reversedBounds) {
        for (int value : {0, width, height, 0}) putBigEndian16(bytes, std::uint32_t(value));
    } else {
        putRect(bytes, width, height);
    }
    for (int rect = 0; rect < 2; ++rect) putRect(bytes, width, height);  // source, destination
    putBigEndian16(bytes, 0);                                              // copy mode
    for (int row = 0; pixels && row < height; ++row) {
        if (rowBytes < 8) {
            bytes += std::string(std::size_t(rowBytes), char(0xAA));
            continue;
        }
        // Runs of at most 128 bytes, behind the packed row's length.
        std::string packed;
        for (int left = rowBytes; left > 0; left -= 128) packed += std::string{char(257 - std::min(left, 128)), char(0xAA)};
        if (rowBytes > 250) {
            putBigEndian16(bytes, std::uint32_t(packed.size()));
        } else {
            bytes += char(packed.size());
        }
        bytes += packed;
    }
    return bytes + char(0xFF);
}

std::string pictQuickTimeBytes(const std::string& jpeg) {
    std::string bytes = pictVersion2Start(1, 1);
    putBigEndian16(bytes, 0x8200);
    // What comes before the image data (the matrix, the matte, the image description) is zeros.
    const std::string data = std::string(154, '\0') + jpeg;
    putBigEndian(bytes, std::uint32_t(data.size()));
    bytes += data;
    if (bytes.size() % 2) bytes += '\0';
    putBigEndian16(bytes, 0x00FF);
    return bytes;
}

std::string j2kBytes(int width, int height) {
    std::string bytes;
    for (std::uint32_t word : {0xFF4Fu, 0xFF51u, 47u, 0u}) putBigEndian16(bytes, word);
    // The reference grid, no offset, and one tile as large.
    for (int value : {width, height, 0, 0, width, height, 0, 0}) putBigEndian(bytes, std::uint32_t(value));
    putBigEndian16(bytes, 3);
    for (int component = 0; component < 3; ++component) bytes += std::string{7, 1, 1};
    putBigEndian16(bytes, 0xFFD9);
    return bytes;
}

std::string j2kBytes(int width, int height, const std::vector<int>& subsampling, std::size_t tileBytes) {
    std::string bytes;
    putBigEndian16(bytes, 0xFF4F);
    putBigEndian16(bytes, 0xFF51);
    putBigEndian16(bytes, std::uint32_t(38 + 3 * subsampling.size()));
    putBigEndian16(bytes, 0);
    for (int value : {width, height, 0, 0, width, height, 0, 0}) putBigEndian(bytes, std::uint32_t(value));
    putBigEndian16(bytes, std::uint32_t(subsampling.size()));
    for (int factor : subsampling) bytes += std::string{7, char(factor), char(factor)};
    // COD: layer-resolution-component-position order, one layer, no component transform; five
    // levels of the reversible 5/3 wavelet, code blocks of 64 by 64, no code-block options.
    putBigEndian16(bytes, 0xFF52);
    putBigEndian16(bytes, 12);
    bytes += std::string{0, 0, 0, 1, 0, 5, 4, 4, 0, 1};
    // QCD: no quantization, two guard bits, an exponent for each of the 16 subbands.
    putBigEndian16(bytes, 0xFF5C);
    putBigEndian16(bytes, 19);
    bytes += char(0x40);
    for (int band = 0; band < 16; ++band) bytes += char((8 + (band + 2) / 3) << 3);
    // One tile part: SOT, SOD, then its data, zeros that are empty packets.
    putBigEndian16(bytes, 0xFF90);
    putBigEndian16(bytes, 10);
    putBigEndian16(bytes, 0);
    putBigEndian(bytes, std::uint32_t(12 + 2 + tileBytes));
    bytes += std::string{0, 1};
    putBigEndian16(bytes, 0xFF93);
    bytes += std::string(tileBytes, '\0');
    putBigEndian16(bytes, 0xFFD9);
    return bytes;
}

std::string jp2SignatureThenBox(const char* type, std::uint64_t extendedLength) {
    std::string bytes;
    putBigEndian(bytes, 12);
    bytes += "jP  \r\n\x87\n";
    putBigEndian(bytes, 1);
    bytes += type;
    putBigEndian(bytes, std::uint32_t(extendedLength >> 32));
    putBigEndian(bytes, std::uint32_t(extendedLength));
    return bytes;
}

std::string jp2Bytes(int width, int height) {
    std::string bytes;
    putBigEndian(bytes, 12);
    bytes += "jP  \r\n\x87\n";
    putBigEndian(bytes, 20);
    bytes += "ftypjp2 ";
    putBigEndian(bytes, 0);
    bytes += "jp2 ";
    std::string header;
    putBigEndian(header, 22);
    header += "ihdr";
    putBigEndian(header, std::uint32_t(height));
    putBigEndian(header, std::uint32_t(width));
    putBigEndian16(header, 3);
    header += std::string{7, 7, 0, 0};
    putBigEndian(header, 15);
    header += "colr";
    header += std::string{1, 0, 0, 0, 0, 0, 16};  // enumerated: sRGB
    putBigEndian(bytes, std::uint32_t(8 + header.size()));
    bytes += "jp2h" + header;
    const std::string codestream = j2kBytes(width, height);
    putBigEndian(bytes, std::uint32_t(8 + codestream.size()));
    return bytes + "jp2c" + codestream;
}

namespace {

// MHDR: the frame's size, a tick a second, no layer, frame or play-time counts, no profile.
std::string mngHeaderChunk(int width, int height) {
    std::string frame;
    for (std::uint32_t value : {std::uint32_t(width), std::uint32_t(height), 1u, 0u, 0u, 0u, 0u}) putBigEndian(frame, value);
    return chunkBytes("MHDR", frame);
}

// JHDR: colour, 8 bits, baseline JPEG, no alpha.
std::string jngHeaderChunk(int width, int height) {
    std::string header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    header += std::string{10, 8, 8, 0, 0, 0, 0, 0};
    return chunkBytes("JHDR", header);
}

} // namespace

std::string mngStart(int width, int height) { return "\x8aMNG\r\n\x1a\n" + mngHeaderChunk(width, height); }

std::string jngStart(int width, int height) { return "\x8bJNG\r\n\x1a\n" + jngHeaderChunk(width, height); }

bool writeThenZeros(const std::filesystem::path& path, const std::string& bytes, std::uintmax_t zeros) {
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::resize_file(path, bytes.size() + zeros, error);
    return !error;
}

std::string mngBytes(int width, int height, bool pixels) {
    std::string header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    header += std::string{8, 2, 0, 0, 0};
    // One row when there are no pixels: what declares the size is the header.
    const int rows = pixels ? height : 1;
    std::string raw;
    for (int y = 0; y < rows; ++y) raw += char(0) + std::string(std::size_t(width) * 3, char(0x80));
    std::string compressed(compressBound(uLong(raw.size())), '\0');
    uLongf length = uLongf(compressed.size());
    compress(reinterpret_cast<Bytef*>(compressed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    compressed.resize(length);
    return mngStart(1, 1) + chunkBytes("IHDR", header) + chunkBytes("IDAT", compressed) +
           chunkBytes("IEND", "") + chunkBytes("MEND", "");
}

std::string jpegFrameBytes(int width, int height) {
    std::string bytes{char(0xFF), char(0xD8), char(0xFF), char(0xC0), 0, 11, 8};
    putBigEndian16(bytes, std::uint32_t(height));
    putBigEndian16(bytes, std::uint32_t(width));
    bytes += std::string{1, 1, 0x11, 0};  // one component, no subsampling, table 0
    return bytes + char(0xFF) + char(0xD9);
}

std::string jngBytes(const std::string& jpeg, bool inMng) {
    const std::string jng = jngHeaderChunk(1, 1) + chunkBytes("JDAT", jpeg) + chunkBytes("IEND", "");
    if (!inMng) return "\x8bJNG\r\n\x1a\n" + jng;
    return mngStart(1, 1) + jng + chunkBytes("MEND", "");
}

std::string jpegWithStrayByte(const std::string& jpeg, char stray) {
    // SOI, then the first segment: its marker and its length, which counts itself.
    if (jpeg.size() < 6) return jpeg;
    const std::size_t end = 4 + ((std::size_t(std::uint8_t(jpeg[4])) << 8) | std::uint8_t(jpeg[5]));
    if (end > jpeg.size()) return jpeg;
    return jpeg.substr(0, end) + stray + jpeg.substr(end);
}
