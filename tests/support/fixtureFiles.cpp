#include "fixtureFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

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

// Length, type, data, then the CRC of type and data.
void putChunk(std::ofstream& out, const char* type, const std::string& data) {
    std::string chunk;
    putBigEndian(chunk, std::uint32_t(data.size()));
    chunk += type;
    chunk += data;
    const auto* crcFrom = reinterpret_cast<const Bytef*>(chunk.data() + 4);
    putBigEndian(chunk, std::uint32_t(crc32(crc32(0, nullptr, 0), crcFrom, uInt(chunk.size() - 4))));
    out.write(chunk.data(), std::streamsize(chunk.size()));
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
