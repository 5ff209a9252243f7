#pragma once

#include <filesystem>

// Writes a PNG of one grey value in every pixel, 8-bit RGB, byte by byte: signature, IHDR, the
// rows compressed one at a time into one IDAT, IEND. So a picture of any declared size costs a row
// of memory to write, and only as many bytes on disk as its rows compress to.
bool writeFlatPng(const std::filesystem::path& path, int width, int height, unsigned char value);
