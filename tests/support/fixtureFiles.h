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

// The bytes of a picture of the given size in each format whose size the image library learns only
// by decoding, with as many pixel bytes as a picture of that size holds when `pixels` is true, else
// none (a header that declares a size). Pixels are all one value, or absent in the GIF, whose one
// frame's code stream ends at once.
std::string gifBytes(int width, int height);
std::string ddsBytes(int width, int height, bool pixels);
std::string sgiBytes(int width, int height, bool pixels);
std::string wbmpBytes(int width, int height, bool pixels);
std::string xbmBytes(int width, int height, bool pixels);
// The same after `before`, its data on the line that declares it when `dataOnDeclarationLine`.
std::string xbmBytes(int width, int height, bool pixels, const std::string& before, bool dataOnDeclarationLine);
std::string iffBytes(int width, int height, bool pixels);
// The same, its FORM's length field `formLength` whatever the FORM holds.
std::string iffBytes(int width, int height, bool pixels, std::uint32_t formLength);
// A PICT version 2 file up to its first opcode after the clip region: the 512 bytes before the
// picture, its size, its frame, the version and the extended header, the clip region.
std::string pictVersion2Start(int width, int height);
// 32-bit direct pixels: the picture frame and the pixel map's bounds are both the picture's.
std::string pictBytes(int width, int height, bool pixels);
// The same, with these opcodes before the pixel map.
std::string pictBytes(int width, int height, bool pixels, const std::string& opcodes);
// A background pattern of one dithered colour, then a pen pattern of 8 by 8 pixels, packed, and a
// fill pattern of 4 by 4, unpacked, both 8-bit indexed: opcodes the decoder steps over.
std::string pictPixelPatterns();
// A PICT version 1 picture of one 1-bit PackBitsRect, its rows packed from 8 bytes on, the picture
// frame the bitmap's bounds.
std::string pictVersion1Bytes(int width, int height, bool pixels);
// The same, the bitmap's bounds left and right swapped when `reversedBounds`.
std::string pictVersion1Bytes(int width, int height, bool pixels, bool reversedBounds);
// A PICT version 2 picture, its frame 1 by 1, of one QuickTime-compressed image holding the JPEG.
std::string pictQuickTimeBytes(const std::string& jpeg);
// A J2K codestream's main header: SOC and SIZ, one tile, three components, then EOC.
std::string j2kBytes(int width, int height);
// A J2K codestream of one tile on that grid: SOC, SIZ of a component for each subsampling factor
// (8-bit, the factor across and down), COD, QCD, one tile part of `tileBytes` zeros, EOC.
std::string j2kBytes(int width, int height, const std::vector<int>& subsampling, std::size_t tileBytes);
// The JP2 signature box, then a box of that type whose length is 1, so its 64-bit extended
// length follows, and nothing else.
std::string jp2SignatureThenBox(const char* type, std::uint64_t extendedLength);
// That codestream in a JP2 file whose ihdr box agrees with it.
std::string jp2Bytes(int width, int height);
// An MNG's signature and MHDR of that frame size.
std::string mngStart(int width, int height);
// A JNG's signature and JHDR of that size: colour, 8 bits, baseline JPEG, no alpha.
std::string jngStart(int width, int height);
// An MNG whose one image is a PNG, flat grey when `pixels` is true; the MNG's frame is 1 by 1.
std::string mngBytes(int width, int height, bool pixels);
// A JPEG stream of SOI, a baseline frame header of that size and EOI.
std::string jpegFrameBytes(int width, int height);
// A JNG of a JHDR of 1 by 1, no alpha, and the JPEG stream as its JDAT; in an MNG when `inMng`.
std::string jngBytes(const std::string& jpeg, bool inMng);
// The JPEG stream with the byte inserted between its first marker segment after SOI and the next.
std::string jpegWithStrayByte(const std::string& jpeg, char stray);

// A 16-bit PCM WAV file's bytes: the RIFF header, "fmt ", then the interleaved samples as "data".
std::string pcmWav(const std::vector<short>& interleaved, int rate, int channels);

// A file of `size` zero bytes that takes no disk; false where the file system can't make one.
bool writeSparseFile(const std::filesystem::path& path, std::uintmax_t size);
// A file of the bytes and then `zeros` zero bytes that take no disk; false where it can't be made.
bool writeThenZeros(const std::filesystem::path& path, const std::string& bytes, std::uintmax_t zeros);
