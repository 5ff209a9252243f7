/*
 * Checks how ofImage loads, uploads and allocates pictures, using fixtures written once per suite
 * into a temporary folder from one small known pattern. Some fixtures are written byte by byte as
 * Netpbm, and the rest are encoded by FreeImage in many layouts. Files that should decode must
 * give top-row-first pixels that match the pattern within a tolerance for each format, and a GL
 * texture whose bytes equal those pixels. Files that should fail must print exactly one error line
 * and leave the image empty; some of them run in a child program under an address-space limit.
 * SetUpTestSuite opens a GL context before it writes anything, and SetUp restores ARB texture mode
 * before each test.
 */
#include "childProcess.h"
#include "glContext.h"
#include "fixtureFiles.h"
#include "tempFolder.h"

#include "ofGraphics.h"
#include "ofImage.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A 5 by 3 picture with a different colour in every pixel; odd width, so RGB and grey rows
// are not a multiple of four bytes. Alpha falls from 255 to 15 across.
constexpr int patternWidth = 5;
constexpr int patternHeight = 3;

// Channels are held as int, so the arithmetic in patternAt cannot wrap before it is cast to bytes.
struct Rgba {
    int r, g, b, a;
};

// Worked values: pixel (4, 2) gives r 170, g 200, b 230 - 120 - 80 = 30 and a 255 - 240 = 15, so
// every channel of the 5 by 3 pattern stays within 0..255.
Rgba patternAt(int x, int y) { return {40 * x + 10, 90 * y + 20, 230 - 30 * x - 40 * y, 255 - 60 * x}; }
// Grey runs from 5 at (0, 0) up to 20 * 4 + 80 * 2 + 5 = 245 at (4, 2), and each pixel gets a
// distinct level.
int greyAt(int x, int y) { return 20 * x + 80 * y + 5; }

// Pixels as the image must hold them: top row first, channels R, G, B, A or grey alone.
std::vector<unsigned char> expectedPixels(ofImageType type) {
    // The result holds 15 bytes for grey, 45 for colour or 60 for colour with alpha, which is the
    // size pixelBytes must match.
    std::vector<unsigned char> pixels;
    for (int y = 0; y < patternHeight; ++y) {
        for (int x = 0; x < patternWidth; ++x) {
            const Rgba c = patternAt(x, y);
            // Grey pictures use greyAt and skip the colour computed above.
            if (type == OF_IMAGE_GRAYSCALE) {
                pixels.push_back((unsigned char)greyAt(x, y));
                continue;
            }
            pixels.insert(pixels.end(), {(unsigned char)c.r, (unsigned char)c.g, (unsigned char)c.b});
            if (type == OF_IMAGE_COLOR_ALPHA) {
                pixels.push_back((unsigned char)c.a);
            }
        }
    }
    return pixels;
}

// Returns false if the file could not be opened or the write failed, because the stream state is
// checked after the write.
bool writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

// Binary mode keeps every byte unchanged, and the iterator pair reads the file to its end.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Netpbm files are written byte by byte: top row first, R, G, B, samples above 8 bits big-endian.
// They pin down orientation and channel order without going through the image library.
void writeNetpbm(const fs::path& path, bool colour, bool sixteenBits) {
    // The header is the magic, then width and height, then the maximum sample value; 65535 tells
    // the reader that each sample takes two bytes.
    std::string bytes = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(patternWidth) + " " +
                        std::to_string(patternHeight) + "\n" + (sixteenBits ? "65535" : "255") + "\n";
    // Worked example: in 16-bit mode the value 170 becomes two bytes of 170, so the sample is
    // 43690, and its high byte gives back 170 exactly.
    auto put = [&](int value) {
        if (sixteenBits) {
            // 257 * v: the high byte is v, the low byte too.
            bytes += char(value);
        }
        bytes += char(value);
    };
    // Samples are written top row first, in R, G, B order, with no row padding, so each colour row
    // is 15 bytes and each grey row is 5.
    for (int y = 0; y < patternHeight; ++y) {
        for (int x = 0; x < patternWidth; ++x) {
            if (colour) {
                const Rgba c = patternAt(x, y);
                put(c.r);
                put(c.g);
                put(c.b);
            } else {
                put(greyAt(x, y));
            }
        }
    }
    writeBytes(path, bytes);
}

// The other fixtures are encoded by the image library from the same pattern. FreeImage rows
// run bottom-up, so picture row y is scanline height - 1 - y.
enum class Layout { rgb, rgba, grey, palette, paletteAlpha, rgb16, rgba16, grey16, rgbFloat, rgbaFloat };

// Allocates a FreeImage bitmap in the given layout, fills its palette where the layout has one,
// and stores patternAt or greyAt in each pixel. The caller owns the bitmap and must unload it.
FIBITMAP* makeBitmap(Layout layout) {
    FIBITMAP* bitmap = nullptr;
    switch (layout) {
    // The 8-bit-per-channel layouts use plain bitmaps of 24 or 32 bits, while the 16-bit and float
    // layouts need FreeImage_AllocateT with a typed image.
    case Layout::rgb: bitmap = FreeImage_Allocate(patternWidth, patternHeight, 24); break;
    case Layout::rgba: bitmap = FreeImage_Allocate(patternWidth, patternHeight, 32); break;
    case Layout::grey:
    case Layout::palette:
    case Layout::paletteAlpha: bitmap = FreeImage_Allocate(patternWidth, patternHeight, 8); break;
    case Layout::rgb16: bitmap = FreeImage_AllocateT(FIT_RGB16, patternWidth, patternHeight); break;
    case Layout::rgba16: bitmap = FreeImage_AllocateT(FIT_RGBA16, patternWidth, patternHeight); break;
    case Layout::grey16: bitmap = FreeImage_AllocateT(FIT_UINT16, patternWidth, patternHeight); break;
    case Layout::rgbFloat: bitmap = FreeImage_AllocateT(FIT_RGBF, patternWidth, patternHeight); break;
    case Layout::rgbaFloat: bitmap = FreeImage_AllocateT(FIT_RGBAF, patternWidth, patternHeight); break;
    }
    // A linear ramp palette makes the 8-bit values read as grey levels rather than as indexes into
    // arbitrary colours.
    if (layout == Layout::grey) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (int i = 0; i < 256; ++i) {
            palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        }
    }
    if (layout == Layout::palette || layout == Layout::paletteAlpha) {
        // One palette entry per pixel.
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        BYTE alphas[256];
        for (int i = 0; i < patternWidth * patternHeight; ++i) {
            const Rgba c = patternAt(i % patternWidth, i / patternWidth);
            palette[i].rgbRed = BYTE(c.r);
            palette[i].rgbGreen = BYTE(c.g);
            palette[i].rgbBlue = BYTE(c.b);
            alphas[i] = BYTE(c.a);
        }
        if (layout == Layout::paletteAlpha) {
            // Only the alpha layout gets a transparency table, giving each of the 15 entries its
            // own alpha.
            FreeImage_SetTransparencyTable(bitmap, alphas, patternWidth * patternHeight);
        }
    }
    for (int y = 0; y < patternHeight; ++y) {
        // Worked example: picture row 0 goes to scanline 2, and row 2 goes to scanline 0.
        BYTE* line = FreeImage_GetScanLine(bitmap, patternHeight - 1 - y);
        for (int x = 0; x < patternWidth; ++x) {
            const Rgba c = patternAt(x, y);
            switch (layout) {
            case Layout::rgb:
            case Layout::rgba: {
                // The stride is 3 or 4 bytes, and the FI_RGBA_* offsets put each channel where the
                // library keeps it instead of assuming red comes first.
                BYTE* p = line + x * (layout == Layout::rgb ? 3 : 4);
                p[FI_RGBA_RED] = BYTE(c.r);
                p[FI_RGBA_GREEN] = BYTE(c.g);
                p[FI_RGBA_BLUE] = BYTE(c.b);
                if (layout == Layout::rgba) p[FI_RGBA_ALPHA] = BYTE(c.a);
                break;
            }
            case Layout::grey: line[x] = BYTE(greyAt(x, y)); break;
            case Layout::palette:
            case Layout::paletteAlpha: line[x] = BYTE(y * patternWidth + x); break;
            // Multiplying by 257 spreads 0..255 over the full 16-bit range, so 255 becomes 65535
            // and the high byte gives back the 8-bit value.
            case Layout::rgb16: reinterpret_cast<FIRGB16*>(line)[x] = {WORD(c.r * 257), WORD(c.g * 257), WORD(c.b * 257)}; break;
            case Layout::rgba16:
                reinterpret_cast<FIRGBA16*>(line)[x] = {WORD(c.r * 257), WORD(c.g * 257), WORD(c.b * 257), WORD(c.a * 257)};
                break;
            case Layout::grey16: reinterpret_cast<WORD*>(line)[x] = WORD(greyAt(x, y) * 257); break;
            // Dividing by 255 puts each channel in 0..1; for example 170 becomes about 0.667, and
            // scaling back by 255 returns 170.
            case Layout::rgbFloat: reinterpret_cast<FIRGBF*>(line)[x] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; break;
            case Layout::rgbaFloat:
                reinterpret_cast<FIRGBAF*>(line)[x] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
                break;
            }
        }
    }
    return bitmap;
}

// A failed save ends this helper with a fatal failure that is reported against the calling test.
void writeWithLibrary(const fs::path& path, Layout layout, FREE_IMAGE_FORMAT format, int flags = 0) {
    FIBITMAP* bitmap = makeBitmap(layout);
    ASSERT_TRUE(FreeImage_Save(format, bitmap, path.c_str(), flags)) << path;
    FreeImage_Unload(bitmap);
}

// This is the exact text ofImage prints on a failed load; tests compare the whole of standard
// error to it, so it must be a single line.
std::string errorLine(const std::string& name) {
    return "[error] ofImage: loadImage(): couldn't load image from \"" + name + "\"\n";
}

struct Output {
    std::string out;
    std::string err;
};

// The action runs while both streams are captured, so an empty string in either field means the
// action printed nothing there.
Output captured(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    Output output;
    output.err = testing::internal::GetCapturedStderr();
    output.out = testing::internal::GetCapturedStdout();
    return output;
}

// The image's pixels, as bytes to compare.
std::vector<unsigned char> pixelBytes(const ofImage& image) {
    // Copies the pixel buffer so it can be compared byte for byte with the expected pattern or
    // with texture contents.
    return std::vector<unsigned char>(image.getPixels().begin(), image.getPixels().end());
}

// The texture's pixels as GL holds them, row t = 0 first, in the image's own layout.
std::vector<unsigned char> textureBytes(const ofImage& image) {
    const ofTextureData& data = image.getTexture().getTextureData();
    // The read-back format follows the image type, so the texture's bytes come back in the same
    // channel layout as the pixels.
    const GLenum format = image.getImageType() == OF_IMAGE_GRAYSCALE ? GL_LUMINANCE
                          : image.getImageType() == OF_IMAGE_COLOR   ? GL_RGB
                                                                     : GL_RGBA;
    // The buffer is sized from the pixel count, which matches only when the texture has the
    // image's size and channel count.
    std::vector<unsigned char> bytes(image.getPixels().size());
    glBindTexture(data.textureTarget, data.textureID);
    // Pack alignment 1 keeps rows tight; with the default of 4, a 15-byte colour row would be
    // padded to 16 and the read would run past this buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(data.textureTarget, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    // Restores GL's default pack alignment so later reads elsewhere see the usual state.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(data.textureTarget, 0);
    return bytes;
}

void expectNear(const std::vector<unsigned char>& actual, const std::vector<unsigned char>& expected, int tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
    }
}

// Fixture for every suite here: it shares one GL context and one folder of fixtures, written once
// before the first test and removed after the last.
class ImageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The context comes first, because loading creates textures and the setup below queries GL
        // texture limits.
        openGLContext(64, 64);
        // TearDownTestSuite resets this pointer, which removes the folder and everything written
        // into it.
        temporary = std::make_unique<TempFolder>();
        folder = temporary->root();
        // Constructing an image starts the library, which the fixture writers use too.
        ofImage starter;
        writeNetpbm(folder / "colour.ppm", true, false);
        writeNetpbm(folder / "colour16.ppm", true, true);
        writeNetpbm(folder / "grey.pgm", false, false);
        writeNetpbm(folder / "grey16.pgm", false, true);
        writeWithLibrary(folder / "rgb.png", Layout::rgb, FIF_PNG);
        writeWithLibrary(folder / "rgba.png", Layout::rgba, FIF_PNG);
        writeWithLibrary(folder / "grey.png", Layout::grey, FIF_PNG);
        writeWithLibrary(folder / "palette.png", Layout::palette, FIF_PNG);
        writeWithLibrary(folder / "palette-alpha.png", Layout::paletteAlpha, FIF_PNG);
        writeWithLibrary(folder / "rgb16.png", Layout::rgb16, FIF_PNG);
        writeWithLibrary(folder / "rgba16.png", Layout::rgba16, FIF_PNG);
        writeWithLibrary(folder / "grey16.png", Layout::grey16, FIF_PNG);
        // The highest quality with no chroma subsampling keeps each pixel's own colour, and the
        // tolerance given for the JPEG cases covers the remaining loss.
        writeWithLibrary(folder / "rgb.jpg", Layout::rgb, FIF_JPEG, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444);
        writeWithLibrary(folder / "grey.jpg", Layout::grey, FIF_JPEG, JPEG_QUALITYSUPERB);
        writeWithLibrary(folder / "rgb.tga", Layout::rgb, FIF_TARGA);
        writeWithLibrary(folder / "rgb-float.tif", Layout::rgbFloat, FIF_TIFF);
        writeWithLibrary(folder / "rgba-float.tif", Layout::rgbaFloat, FIF_TIFF);
        writeWithLibrary(folder / "rgb-float.pfm", Layout::rgbFloat, FIF_PFM);
        writeWithLibrary(folder / "rgb.hdr", Layout::rgbFloat, FIF_HDR);
        // EXR_FLOAT stores full 32-bit floats, while the next EXR is saved with the library's
        // defaults, and its tolerance of 1 covers the rounding.
        writeWithLibrary(folder / "rgb.exr", Layout::rgbFloat, FIF_EXR, EXR_FLOAT);
        writeWithLibrary(folder / "rgba-half.exr", Layout::rgbaFloat, FIF_EXR);

        // The truncated fixture is the first half of a valid PNG, so its signature and header are
        // correct but its data ends early.
        const std::string png = readBytes(folder / "rgb.png");
        writeBytes(folder / "empty.png", "");
        writeBytes(folder / "truncated.png", png.substr(0, png.size() / 2));
        // The fixed seed 7 gives the same noise bytes on every run, so a failure can be repeated.
        std::mt19937 random(7);
        std::string noise(4096, '\0');
        for (char& c : noise) c = char(random());
        writeBytes(folder / "random.png", noise);
        writeBytes(folder / "notes.txt", "not a picture\n");
        // This creates a directory named like a picture, a path that exists but cannot be read as
        // a file.
        fs::create_directories(folder / "folder" / "noise.png");

        // One pixel wider than GL takes in either texture mode.
        GLint largest2D = 0;
        GLint largestRectangle = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest2D);
        glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &largestRectangle);
        // Using the larger of the two limits plus one makes the picture too wide for a texture in
        // either mode; it is one pixel tall, so the file stays small.
        FIBITMAP* wide = FreeImage_Allocate(std::max(largest2D, largestRectangle) + 1, 1, 24);
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, wide, (folder / "too-wide.png").c_str()));
        FreeImage_Unload(wide);
    }

    static void TearDownTestSuite() { temporary.reset(); }

    // Each test starts in ARB mode, because TextureTargetFollowsTheTextureMode leaves the mode
    // switched off.
    void SetUp() override { ofEnableArbTex(); }

    // Joins a fixture name to the suite's folder and gives the full path as a string.
    static std::string path(const std::string& name) { return (folder / name).string(); }

    // These static inline members are shared by every test in every suite derived from this
    // fixture.
    static inline std::unique_ptr<TempFolder> temporary;
    static inline fs::path folder;
};

struct GoodFile {
    const char* name;
    ofImageType type;
    // This is the largest difference allowed between any decoded byte and the pattern byte.
    int tolerance;  // JPEG is lossy
};

// gtest uses this to print the parameter, so failures name the fixture file.
void PrintTo(const GoodFile& file, std::ostream* out) { *out << file.name; }

class GoodImageTest : public ImageTest, public testing::WithParamInterface<GoodFile> {};

TEST_P(GoodImageTest, DecodesToTopRowFirstPixelsAndTexture) {
    const GoodFile& file = GetParam();
    ofImage image;
    bool loaded = false;
    // Loading inside captured means any output, even a warning, fails the two checks that follow.
    const Output output = captured([&] { loaded = image.loadImage(path(file.name)); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(image.getWidth(), patternWidth);
    EXPECT_EQ(image.getHeight(), patternHeight);
    EXPECT_EQ(image.getImageType(), file.type);
    // Every byte must lie within the file's tolerance of the pattern, which checks size,
    // orientation, channel order and alpha together.
    expectNear(pixelBytes(image), expectedPixels(file.type), file.tolerance);

    const ofTexture& texture = image.getTexture();
    ASSERT_TRUE(texture.isAllocated());
    EXPECT_EQ(texture.getWidth(), patternWidth);
    EXPECT_EQ(texture.getHeight(), patternHeight);
    // Exact equality shows that the upload kept row order and channel order, whatever the source
    // format.
    EXPECT_EQ(textureBytes(image), pixelBytes(image));
}

INSTANTIATE_TEST_SUITE_P(Files, GoodImageTest,
                         testing::Values(GoodFile{"colour.ppm", OF_IMAGE_COLOR, 0},
                                         GoodFile{"colour16.ppm", OF_IMAGE_COLOR, 0},
                                         GoodFile{"grey.pgm", OF_IMAGE_GRAYSCALE, 0},
                                         GoodFile{"grey16.pgm", OF_IMAGE_GRAYSCALE, 0},
                                         GoodFile{"rgb.png", OF_IMAGE_COLOR, 0},
                                         GoodFile{"rgba.png", OF_IMAGE_COLOR_ALPHA, 0},
                                         GoodFile{"grey.png", OF_IMAGE_GRAYSCALE, 0},
                                         GoodFile{"palette.png", OF_IMAGE_COLOR, 0},
                                         GoodFile{"palette-alpha.png", OF_IMAGE_COLOR_ALPHA, 0},
                                         GoodFile{"rgb16.png", OF_IMAGE_COLOR, 0},
                                         GoodFile{"rgba16.png", OF_IMAGE_COLOR_ALPHA, 0},
                                         GoodFile{"grey16.png", OF_IMAGE_GRAYSCALE, 0},
                                         GoodFile{"rgb.jpg", OF_IMAGE_COLOR, 12},
                                         GoodFile{"grey.jpg", OF_IMAGE_GRAYSCALE, 6},
                                         GoodFile{"rgb.tga", OF_IMAGE_COLOR, 0},
                                         // Float colour, each channel clamped to 0..1; Radiance
                                         // shares an 8-bit exponent between channels, and half floats
                                         // round.
                                         GoodFile{"rgb-float.tif", OF_IMAGE_COLOR, 0},
                                         GoodFile{"rgba-float.tif", OF_IMAGE_COLOR_ALPHA, 0},
                                         GoodFile{"rgb-float.pfm", OF_IMAGE_COLOR, 0},
                                         GoodFile{"rgb.hdr", OF_IMAGE_COLOR, 3},
                                         GoodFile{"rgb.exr", OF_IMAGE_COLOR, 0},
                                         GoodFile{"rgba-half.exr", OF_IMAGE_COLOR_ALPHA, 1}),
                         [](const testing::TestParamInfo<GoodFile>& info) {
                             // Test names may hold only letters, digits and underscores, so for
                             // example "rgb-float.tif" becomes rgb_float_tif.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum((unsigned char)c)) c = '_';
                             }
                             return name;
                         });

// Float colour beyond 0..1, and not a number, is clamped channel by channel.
TEST_F(ImageTest, FloatColourOutOfRangeIsClamped) {
    // The two pixels hold values below 0, above 1, not a number and very large, written as a
    // two-pixel float TIFF.
    const float values[2][3] = {{-1.0f, 0.25f, 7.0f}, {std::nanf(""), 1.0f, 1e30f}};
    FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGBF, 2, 1);
    FIRGBF* line = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap, 0));
    for (int x = 0; x < 2; ++x) line[x] = {values[x][0], values[x][1], values[x][2]};
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, bitmap, path("clamped.tif").c_str()));
    FreeImage_Unload(bitmap);
    ofImage image;
    ASSERT_TRUE(image.loadImage(path("clamped.tif")));
    // Worked result: -1 gives 0, 0.25 * 255 = 63.75 gives 64, 7 gives 255, NaN gives 0, 1 gives
    // 255 and 1e30 gives 255; the 64 shows rounding to nearest, not truncation.
    EXPECT_EQ(pixelBytes(image), (std::vector<unsigned char>{0, 64, 255, 0, 255, 255}));
}

struct BadFile {
    const char* label;
    const char* name;
    bool inFixtureFolder;  // else passed as it is, relative to the data folder
    // Makes a fixture that costs time or disk to make, for its own case only; false to skip it.
    bool (*make)(const fs::path& file) = nullptr;
};

// 100 GB that take no disk: a file system without sparse files refuses it.
bool makeSparse(const fs::path& file) { return writeSparseFile(file, std::uintmax_t(100) << 30); }

// Declares more pixels than any texture holds, in 1.2 MB.
bool makeTwentyThousandSquare(const fs::path& file) { return writeFlatPng(file, 20000, 20000, 128); }

// A header of a picture of 17 by 5, then 64 MB of zeros that take no disk.
bool makeMngThenZeros(const fs::path& file) { return writeThenZeros(file, mngStart(17, 5), std::uintmax_t(64) << 20); }
bool makeJngThenZeros(const fs::path& file) { return writeThenZeros(file, jngStart(17, 5), std::uintmax_t(64) << 20); }
bool makePictThenZeros(const fs::path& file) { return writeThenZeros(file, pictVersion2Start(17, 5), std::uintmax_t(64) << 20); }

// Opening it for reading blocks until a writer comes, and none does.
bool makeFifo(const fs::path& file) { return mkfifo(file.c_str(), 0600) == 0; }

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class BadImageTest : public ImageTest, public testing::WithParamInterface<BadFile> {};

TEST_P(BadImageTest, LogsOneErrorAndLeavesTheImageEmpty) {
    const BadFile& file = GetParam();
    // Fixture names become full paths, while other names are passed bare so the loader resolves
    // them itself; the expected error line uses the same string.
    const std::string name = file.inFixtureFolder ? path(file.name) : file.name;
    // The fixture is made only here, for this case, and the case is skipped when the file system
    // cannot make it.
    if (file.make && !file.make(name)) GTEST_SKIP() << "could not make " << name;
    ofImage image;
    // A valid picture is loaded first, so the checks below show that a failed load clears earlier
    // contents instead of merely not filling an empty image.
    ASSERT_TRUE(image.loadImage(path("rgb.png")));
    bool loaded = true;
    const Output output = captured([&] { loaded = image.loadImage(name); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(output.out, "");
    // Exactly one error line naming the path is expected, with nothing else from the library or
    // the decoder.
    EXPECT_EQ(output.err, errorLine(name));
    // A failed load must reset every part of the image: its allocation, size, type, pixels and
    // texture.
    EXPECT_FALSE(image.isAllocated());
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    EXPECT_EQ(image.getImageType(), OF_IMAGE_UNDEFINED);
    EXPECT_TRUE(image.getPixels().empty());
    EXPECT_FALSE(image.getTexture().isAllocated());
}

// Labels are used directly as test names, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadImageTest,
                         testing::Values(BadFile{"missing_from_data_folder", "missing.png", false},
                                         BadFile{"missing", "absent.png", true},
                                         BadFile{"empty", "empty.png", true},
                                         BadFile{"truncated", "truncated.png", true},
                                         BadFile{"random_bytes", "random.png", true},
                                         BadFile{"text", "notes.txt", true},
                                         BadFile{"folder", "folder/noise.png", true},
                                         BadFile{"wider_than_any_texture", "too-wide.png", true},
                                         BadFile{"sparse_100_gb", "sparse.png", true, makeSparse},
                                         BadFile{"declares_20000_square", "declared.png", true, makeTwentyThousandSquare},
                                         // Declared beyond any texture in a header of a few bytes; named .png
                                         // where the library knows the format by its signature.
                                         BadFile{"gif_frame_beyond_any_texture", "gif.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, gifBytes(30000, 30000)); }},
                                         BadFile{"dds_beyond_any_texture", "dds.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, ddsBytes(20000, 20000, false)); }},
                                         BadFile{"sgi_beyond_any_texture", "sgi.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, sgiBytes(20000, 20000, false)); }},
                                         BadFile{"wbmp_beyond_any_texture", "declared.wbmp", true,
                                                 [](const fs::path& f) { return writeBytes(f, wbmpBytes(30000, 30000, false)); }},
                                         BadFile{"xbm_beyond_any_texture", "xbm.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, xbmBytes(30000, 30000, false)); }},
                                         BadFile{"iff_beyond_any_texture", "iff.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, iffBytes(30000, 30000, false)); }},
                                         BadFile{"pict_pixel_map_beyond_any_texture", "pict.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, pictBytes(30000, 30000, false)); }},
                                         BadFile{"pict_version_1_bitmap_beyond_any_texture", "version1.pict", true,
                                                 [](const fs::path& f) { return writeBytes(f, pictVersion1Bytes(30000, 30000, false)); }},
                                         BadFile{"pict_pixel_map_after_patterns_beyond_any_texture", "patterns.pict", true,
                                                 [](const fs::path& f) {
                                                     // This is the same oversized pixel map as in the
                                                     // case above, but the bytes from pictPixelPatterns
                                                     // come before it.
                                                     return writeBytes(f, pictBytes(30000, 30000, false, pictPixelPatterns()));
                                                 }},
                                         BadFile{"pict_quicktime_jpeg_beyond_any_texture", "quicktime.pict", true,
                                                 [](const fs::path& f) {
                                                     return writeBytes(f, pictQuickTimeBytes(jpegFrameBytes(30000, 30000)));
                                                 }},
                                         BadFile{"mng_png_beyond_any_texture", "mng.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, mngBytes(30000, 30000, false)); }},
                                         BadFile{"mng_jpeg_beyond_any_texture", "mng-jng.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, jngBytes(jpegFrameBytes(30000, 30000), true)); }},
                                         BadFile{"jng_jpeg_beyond_any_texture", "jng.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, jngBytes(jpegFrameBytes(30000, 30000), false)); }},
                                         BadFile{"j2k_beyond_any_texture", "j2k.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, j2kBytes(30000, 30000)); }},
                                         BadFile{"jp2_beyond_any_texture", "jp2.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, jp2Bytes(30000, 30000)); }},
                                         // 2^64 - 12 bytes: past the end of a file of 28.
                                         BadFile{"jp2_box_of_64_bit_length_past_the_end", "jp2-long-box.png", true,
                                                 [](const fs::path& f) {
                                                     return writeBytes(f, jp2SignatureThenBox("ftyp", ~std::uint64_t(0) - 11));
                                                 }},
                                         BadFile{"mng_header_then_64_mb_of_zeros", "mng-zeros.png", true, makeMngThenZeros},
                                         BadFile{"jng_header_then_64_mb_of_zeros", "jng-zeros.png", true, makeJngThenZeros},
                                         // The library reads on for longer than the decoder's processor time allows.
                                         BadFile{"pict_header_then_64_mb_of_zeros", "pict-zeros.png", true, makePictThenZeros},
                                         // The first component, whose size the library gives, is 118 square; the
                                         // others, 30000, take some 7 GB to decode.
                                         BadFile{"j2k_first_component_subsampled", "j2k-subsampled.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, j2kBytes(30000, 30000, {255, 1, 1}, 2900)); }},
                                         // Left 17, right 0: 65519 across. The library knows PICT version 1 by
                                         // its name only.
                                         BadFile{"pict_bitmap_of_reversed_bounds", "reversed.pict", true,
                                                 [](const fs::path& f) { return writeBytes(f, pictVersion1Bytes(17, 5, true, true)); }},
                                         // The library's reader never ends on it: the decoder's processor time does.
                                         BadFile{"xbm_data_on_its_declaration_line", "xbm-one-line.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, xbmBytes(17, 5, true, "", true)); }},
                                         BadFile{"fifo", "fifo.png", true, makeFifo},
                                         // A signature alone: the library reads on past the end.
                                         BadFile{"mng_signature_alone", "mng-signature.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, std::string("\x8aMNG\r\n\x1a\n", 8)); }},
                                         BadFile{"jng_signature_alone", "jng-signature.png", true,
                                                 [](const fs::path& f) { return writeBytes(f, std::string("\x8bJNG\r\n\x1a\n", 8)); }}),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.label); });

// Short of memory, a picture that can't be held is a failed load with its line, not the end of
// the process: refused from its header when no texture holds it, else when its pixels don't fit.
struct LimitedLoad {
    const char* label;
    // This is both the width and the height of the flat PNG written for the row.
    int side;
    int megabytes;  // address space left for the load
};

void PrintTo(const LimitedLoad& row, std::ostream* out) { *out << row.label; }

class LimitedMemoryTest : public ImageTest, public testing::WithParamInterface<LimitedLoad> {};

TEST_P(LimitedMemoryTest, APictureThatDoesNotFitIsAFailedLoad) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than any such limit";
#endif
    const LimitedLoad& row = GetParam();
    // The side is part of the file name, so each row writes and removes its own fixture.
    const std::string file = path("flat-" + std::to_string(row.side) + ".png");
    ASSERT_TRUE(writeFlatPng(file, row.side, row.side, 128));
    // The child program gets the file and the megabytes of address space it may use, so running
    // out of memory cannot end this test process.
    const ChildProcess::Result result = runProgram(
        {std::string(ZELVANE_BIN_DIR) + "/imageUnderLimit", file, std::to_string(row.megabytes)});
    // The large fixture is removed before any assertion, so a failed assertion that returns early
    // still leaves no file behind.
    std::remove(file.c_str());
    // If the child was ended by a signal, for example an abort when memory runs out, this reports
    // the signal and its error output.
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, errorLine(file));
    // The child's own notice shows that it regained control after the failed load and reported it.
    EXPECT_EQ(result.out, "[notice] imageUnderLimit: not loaded\n");
}

// 20000 square: 1.2 GB a copy, beyond any texture. 16000 square, which a texture holds: 768 MB of
// pixels, more than the room left for them.
INSTANTIATE_TEST_SUITE_P(Sizes, LimitedMemoryTest,
                         testing::Values(LimitedLoad{"declared_beyond_any_texture", 20000, 3000},
                                         LimitedLoad{"pixels_beyond_the_memory_left", 16000, 600}),
                         [](const testing::TestParamInfo<LimitedLoad>& info) { return std::string(info.param.label); });

// A picture of the given size saved by the image library, as bytes: for the formats it writes but
// no byte-by-byte fixture here decodes (JPEG, JPEG 2000).
std::string savedByLibrary(FREE_IMAGE_FORMAT format, int width, int height) {
    // The bitmap is 24-bit, and its size is the only thing the HeaderImageTest cases check.
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    std::string bytes;
    BYTE* data = nullptr;
    DWORD size = 0;
    // Both the save and the acquire must succeed; otherwise the result is empty, which
    // HeaderImageTest rejects before it writes anything.
    if (FreeImage_SaveToMemory(format, bitmap, memory) && FreeImage_AcquireMemory(memory, &data, &size)) {
        // The bytes are copied out before the stream is closed, because data points into the
        // memory stream's own buffer.
        bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

// Small pictures in the formats the library sizes only by decoding load.
struct HeaderFile {
    const char* label;
    const char* name;
    // The bytes are built when the test runs, so a fixture builder that fails shows up as a
    // failure of that case alone.
    std::string (*bytes)();
    int width;
    int height;
};

void PrintTo(const HeaderFile& file, std::ostream* out) { *out << file.label; }

class HeaderImageTest : public ImageTest, public testing::WithParamInterface<HeaderFile> {};

TEST_P(HeaderImageTest, ASmallPictureLoads) {
    const HeaderFile& file = GetParam();
    const std::string bytes = file.bytes();
    ASSERT_FALSE(bytes.empty());
    // Each case writes its own file under its own name, so cases do not depend on one another.
    ASSERT_TRUE(writeBytes(path(file.name), bytes));
    ofImage image;
    bool loaded = false;
    const Output output = captured([&] { loaded = image.loadImage(path(file.name)); });
    ASSERT_TRUE(loaded) << output.err;
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    // The expected size comes from the table, for example 320 by 200 for the koala case, whatever
    // size its bytes were built from.
    EXPECT_EQ(image.getWidth(), file.width);
    EXPECT_EQ(image.getHeight(), file.height);
    EXPECT_TRUE(image.getTexture().isAllocated());
    // The texture must hold the same bytes as the pixels, as it does for the pattern fixtures.
    EXPECT_EQ(textureBytes(image), pixelBytes(image));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeaderImageTest,
    testing::Values(HeaderFile{"gif", "small.gif", [] { return gifBytes(7, 5); }, 7, 5},
                    HeaderFile{"dds", "small.dds", [] { return ddsBytes(7, 5, true); }, 7, 5},
                    HeaderFile{"sgi", "small.sgi", [] { return sgiBytes(7, 5, true); }, 7, 5},
                    HeaderFile{"wbmp", "small.wbmp", [] { return wbmpBytes(7, 5, true); }, 7, 5},
                    HeaderFile{"xbm", "small.xbm", [] { return xbmBytes(7, 5, true); }, 7, 5},
                    HeaderFile{"iff", "small.iff", [] { return iffBytes(7, 5, true); }, 7, 5},
                    HeaderFile{"pict", "small.pict", [] { return pictBytes(7, 5, true); }, 7, 5},
                    HeaderFile{"pict_version_1", "small-v1.pict", [] { return pictVersion1Bytes(64, 5, true); }, 64, 5},
                    HeaderFile{"pict_after_pixel_patterns", "small-patterns.pict",
                               [] { return pictBytes(7, 5, true, pictPixelPatterns()); }, 7, 5},
                    HeaderFile{"pict_quicktime_jpeg", "small-quicktime.pict",
                               [] { return pictQuickTimeBytes(savedByLibrary(FIF_JPEG, 7, 5)); }, 7, 5},
                    HeaderFile{"mng", "small.mng", [] { return mngBytes(7, 5, true); }, 7, 5},
                    HeaderFile{"mng_jpeg", "small-jpeg.mng", [] { return jngBytes(savedByLibrary(FIF_JPEG, 7, 5), true); }, 7, 5},
                    HeaderFile{"jng", "small.jng", [] { return jngBytes(savedByLibrary(FIF_JPEG, 7, 5), false); }, 7, 5},
                    HeaderFile{"j2k", "small.j2k", [] { return savedByLibrary(FIF_J2K, 32, 32); }, 32, 32},
                    HeaderFile{"jp2", "small.jp2", [] { return savedByLibrary(FIF_JP2, 32, 32); }, 32, 32},
                    HeaderFile{"koala", "small.koa", [] { return std::string{0x00, 0x60} + std::string(10001, '\0'); }, 320, 200},
                    HeaderFile{"iff_form_of_length_0", "form-0.iff", [] { return iffBytes(17, 5, true, 0); }, 17, 5},
                    HeaderFile{"jng_stray_byte_between_jpeg_segments", "stray.jng",
                               [] { return jngBytes(jpegWithStrayByte(savedByLibrary(FIF_JPEG, 17, 5), '\0'), false); }, 17, 5},
                    // Not known by its signature: the comment stands before the first #define.
                    HeaderFile{"xbm_after_a_long_comment", "long-comment.xbm",
                               [] { return xbmBytes(17, 5, true, "/* " + std::string(594, '-') + " */\n", false); }, 17, 5}),
    [](const testing::TestParamInfo<HeaderFile>& info) { return std::string(info.param.label); });

// The image library's messages, said in the decoder's process, reach the handler that the library
// has in this one, in order, and the load is still one line on standard error.
struct DecoderMessages {
    const char* label;
    const char* name;
    std::string (*bytes)();
    const char* messages;  // as the test program prints them
};

void PrintTo(const DecoderMessages& file, std::ostream* out) { *out << file.label; }

class DecoderMessageTest : public ImageTest, public testing::WithParamInterface<DecoderMessages> {};

TEST_P(DecoderMessageTest, ReachThisProcesssHandler) {
    const DecoderMessages& file = GetParam();
    // Fixtures are written into the shared folder under the names in the table, even though some
    // are named .png while holding another format.
    const std::string name = path(file.name);
    ASSERT_TRUE(writeBytes(name, file.bytes()));
    const ChildProcess::Result result =
        runProgram({std::string(ZELVANE_BIN_DIR) + "/imageUnderLimit", name, "3000", "verbose"});
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, errorLine(name));
    // The messages must come first and in the listed order, followed by the child's notice, all on
    // standard output.
    EXPECT_EQ(result.out, std::string(file.messages) + "[notice] imageUnderLimit: not loaded\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecoderMessageTest,
    // The MNG's picture is decoded before its missing rows are found: at 3000 square that stays far
    // from the decoder's processor-time limit on a busy machine, which 30000 square does not.
    testing::Values(DecoderMessages{"mng_png", "mng.png", [] { return mngBytes(3000, 3000, false); },
                                    "[verbose] FreeImage: Not enough image data\n"},
                    DecoderMessages{"jng_jpeg", "jng.png", [] { return jngBytes(jpegFrameBytes(30000, 30000), false); },
                                    "[verbose] FreeImage: Invalid JPEG file structure: missing SOS marker\n"},
                    DecoderMessages{"j2k", "j2k.png", [] { return j2kBytes(30000, 30000); },
                                    "[verbose] FreeImage: Warning: Unknown marker\n\n"
                                    "[verbose] FreeImage: Error: Stream too short\n\n"
                                    "[verbose] FreeImage: Error: Unknown marker has been detected and generated error.\n\n"
                                    "[verbose] FreeImage: Failed to read the header\n\n"}),
    [](const testing::TestParamInfo<DecoderMessages>& info) { return std::string(info.param.label); });

TEST_F(ImageTest, ShippedNoiseResolvesInTheDataFolder) {
    ofImage image;
    // The name is passed with no folder, so the load resolves it in the data folder.
    const Output output = captured([&] { EXPECT_TRUE(image.loadImage("noise.png")); });
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(image.getWidth(), 1920);
    EXPECT_EQ(image.getHeight(), 1080);
    EXPECT_EQ(image.getImageType(), OF_IMAGE_COLOR);
}

TEST_F(ImageTest, TextureTargetFollowsTheTextureMode) {
    struct Case {
        bool arb;
        GLenum target;
        float farS;
    };
    // Worked values: in ARB mode the far texture coordinates are in pixels, 5 across and 3 down;
    // in 2D mode both are 1.
    for (const Case& c : {Case{true, GL_TEXTURE_RECTANGLE, float(patternWidth)}, Case{false, GL_TEXTURE_2D, 1.f}}) {
        // The mode is set before the image is made, because the checks below expect the texture
        // target to follow the mode in force at load.
        c.arb ? ofEnableArbTex() : ofDisableArbTex();
        ofImage image;
        ASSERT_TRUE(image.loadImage(path("rgb.png")));
        const ofTextureData& data = image.getTexture().getTextureData();
        EXPECT_EQ(data.textureTarget, c.target);
        EXPECT_EQ(data.tex_t, c.farS);
        EXPECT_EQ(data.tex_u, c.arb ? float(patternHeight) : 1.f);
        // The read-back uses the texture's own target, so it checks the contents in both modes.
        EXPECT_EQ(textureBytes(image), pixelBytes(image));
    }
}

struct Allocation {
    const char* label;
    const char* loadedFirst;  // nullptr: a new, empty image
    int width;
    int height;
    ofImageType type;
    bool keepsLoadedPixels;
};

void PrintTo(const Allocation& a, std::ostream* out) { *out << a.label; }

class AllocationTest : public ImageTest, public testing::WithParamInterface<Allocation> {};

TEST_P(AllocationTest, GivesPixelsAndTextureOfThatSizeAndType) {
    const Allocation& a = GetParam();
    ofImage image;
    if (a.loadedFirst) {
        ASSERT_TRUE(image.loadImage(path(a.loadedFirst)));
    }
    // The texture id and the pixels are recorded before allocate, so the same-size case can show
    // that both were kept.
    const GLuint textureBefore = image.getTexture().getTextureData().textureID;
    const std::vector<unsigned char> pixelsBefore = pixelBytes(image);
    const Output output = captured([&] { image.allocate(a.width, a.height, a.type); });
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(image.getWidth(), a.width);
    EXPECT_EQ(image.getHeight(), a.height);
    EXPECT_EQ(image.getImageType(), a.type);
    // Worked example: the empty_to_colour case gives 1920 * 1080 * 3 = 6220800 bytes.
    ASSERT_EQ(image.getPixels().size(), std::size_t(a.width) * a.height * image.getNumChannels());

    const ofTextureData& data = image.getTexture().getTextureData();
    ASSERT_NE(data.textureID, 0u);
    GLint glWidth = 0;
    GLint glHeight = 0;
    // GL is asked for the texture's size directly, so the check covers GL's storage and not only
    // the fields ofTexture keeps.
    glBindTexture(data.textureTarget, data.textureID);
    glGetTexLevelParameteriv(data.textureTarget, 0, GL_TEXTURE_WIDTH, &glWidth);
    glGetTexLevelParameteriv(data.textureTarget, 0, GL_TEXTURE_HEIGHT, &glHeight);
    glBindTexture(data.textureTarget, 0);
    EXPECT_EQ(glWidth, a.width);
    EXPECT_EQ(glHeight, a.height);

    // When size and type already match, allocate must keep the loaded pixels and the same texture.
    if (a.keepsLoadedPixels) {
        EXPECT_EQ(pixelBytes(image), pixelsBefore);
        EXPECT_EQ(data.textureID, textureBefore);
    } else {
        // In every other case the new pixels must be all zero.
        EXPECT_EQ(pixelBytes(image), std::vector<unsigned char>(image.getPixels().size(), 0));
    }
}

// The cases cover allocating a new empty image, allocating the same size and type over a loaded
// image, a new size, and the same size with a different type (RGBA to RGB).
INSTANTIATE_TEST_SUITE_P(
    Sizes, AllocationTest,
    testing::Values(Allocation{"empty_to_colour", nullptr, 1920, 1080, OF_IMAGE_COLOR, false},
                    Allocation{"empty_to_grey", nullptr, 7, 5, OF_IMAGE_GRAYSCALE, false},
                    Allocation{"same_size_and_type_is_kept", "rgb.png", patternWidth, patternHeight, OF_IMAGE_COLOR, true},
                    Allocation{"other_size", "rgb.png", 8, 6, OF_IMAGE_COLOR, false},
                    Allocation{"same_size_other_type", "rgba.png", patternWidth, patternHeight, OF_IMAGE_COLOR, false}),
    [](const testing::TestParamInfo<Allocation>& info) { return std::string(info.param.label); });

TEST_F(ImageTest, AllocationOfNoPixelsIsLoggedAndLeavesTheImageEmpty) {
    // The cases are a zero width, a negative height and an undefined type; each is applied to an
    // image that was loaded first.
    for (const auto& [w, h, type] : {std::tuple{0, 10, OF_IMAGE_COLOR}, std::tuple{10, -1, OF_IMAGE_COLOR},
                                     std::tuple{4, 4, OF_IMAGE_UNDEFINED}}) {
        ofImage image;
        ASSERT_TRUE(image.loadImage(path("rgb.png")));
        const Output output = captured([&] { image.allocate(w, h, type); });
        // The type is printed as the enum's numeric value, which is why the expected text casts it
        // to int.
        EXPECT_EQ(output.err, "[error] ofImage: allocate(): can't allocate " + std::to_string(w) + "x" +
                                  std::to_string(h) + " of image type " + std::to_string(int(type)) + "\n");
        // The refused allocate must still release the earlier picture and its texture.
        EXPECT_FALSE(image.isAllocated());
        EXPECT_FALSE(image.getTexture().isAllocated());
    }
}

TEST_F(ImageTest, LibraryStartsAgainAfterShutdown) {
    // After the library is shut down, constructing an image must start it again before the load.
    ofImageLibraryShutdown();
    ofImage image;
    // Reading grey.png back as grey shows that the restarted library decodes with its full palette
    // handling, not just that a load succeeded.
    EXPECT_TRUE(image.loadImage(path("grey.png")));
    EXPECT_EQ(image.getImageType(), OF_IMAGE_GRAYSCALE);
}

} // namespace
