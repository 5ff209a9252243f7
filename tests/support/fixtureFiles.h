#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Fixture files written byte by byte, so that a test controls every field a decoder reads.

// A PNG of one grey value in every pixel, 8-bit RGB: signature, IHDR, the rows compressed one at a
// time into one IDAT, IEND. So a picture of any declared size costs a row of memory to write, and
// only as many bytes on disk as its rows compress to.
bool writeFlatPng(const std::filesystem::path& path, int width, int height, unsigned char value);

// A 16-bit PCM WAV file's bytes: the RIFF header, "fmt ", then the interleaved samples as "data".
std::string pcmWav(const std::vector<short>& interleaved, int rate, int channels);

// A file of `size` zero bytes that takes no disk; false where the file system can't make one.
bool writeSparseFile(const std::filesystem::path& path, std::uintmax_t size);
