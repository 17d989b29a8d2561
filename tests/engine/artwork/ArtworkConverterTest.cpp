/*
 * Tests the artwork converter by building pictures from two coloured halves, encoding them
 * (through the engine's encoder or a hand-written BMP), converting them and reading the result
 * back through the decoder. The path is twoHalves, then encoded or bmp, then
 * ArtworkConverter::convert, then readBack, and finally pixelAt and expectNear to check the type,
 * size and colour of each half. Other tests check that pictures which already fit come back byte
 * for byte, how transparency is handled, how fitSize rounds sizes, that damaged input is refused
 * without touching the result, reduced JPEG decoding and options read from a record.
 */
#include "engine/artwork/ArtworkConverter.h"

#include "engine/artwork/ArtworkDecoder.h"
#include "engine/artwork/ArtworkEncoder.h"
#include "platform/system/AtomicFile.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstdlib>

using namespace sonvale::artwork;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// The colours lie far enough apart that expectNear's tolerance of 12 per channel still tells them
// apart after JPEG loss; kClear is fully transparent.
constexpr Rgba kRed = {220, 30, 30, 255};
constexpr Rgba kBlue = {30, 40, 210, 255};
constexpr Rgba kClear = {0, 0, 0, 0};

// A picture whose left half is `left` and right half `right`.
RgbaImage twoHalves(int width, int height, Rgba left, Rgba right)
{
    // Pixels are appended row by row, four bytes each, so the vector ends at width * height * 4;
    // with an odd width the extra column goes to the right half (width 5: columns 0–1 left, 2–4
    // right).
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& colour = x < width / 2 ? left : right;
            image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
        }
    }
    return image;
}

Bytes encoded(const RgbaImage& image, ArtworkFormat format)
{
    Bytes bytes;
    EXPECT_TRUE(ArtworkEncoder::encode(image, format, bytes).isOk());
    return bytes;
}

// A 24-bit BMP, written by hand so that a format we can read but not write is on hand.
Bytes bmp(const RgbaImage& image)
{
    // BMP rows are padded to a multiple of four bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 =
    // 16; width 300 gives 900, already aligned.
    const int rowBytes = (image.width * 3 + 3) & ~3;
    // 54 bytes is the 14-byte file header plus the 40-byte info header that put32(14, 40)
    // declares.
    const std::uint32_t fileSize = 54 + static_cast<std::uint32_t>(rowBytes * image.height);
    Bytes bytes(fileSize, 0);
    const auto put32 = [&](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // Header fields go in little-endian order: the pixel offset at 10, the width at 18, the height
    // at 22, one plane at 26 and 24 bits per pixel at 28. The compression field stays zero from
    // the zeroed buffer.
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(image.width));
    put32(22, static_cast<std::uint32_t>(image.height));
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // A positive height marks the rows as stored bottom-up, so file row y takes image row
            // height - 1 - y.
            const std::uint8_t* pixel = &image.pixels[(static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4];
            std::uint8_t* out = &bytes[54 + static_cast<size_t>(y) * rowBytes + x * 3];
            // BMP stores each pixel as blue, green, red, and the alpha byte is dropped.
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
    }
    return bytes;
}

// What a converted picture really holds, read back through the decoder.
struct ReadBack {
    // The Jpeg default is left only when decoding fails, and the failure has already been
    // reported.
    PictureType type = PictureType::Jpeg;
    RgbaImage image;
};

ReadBack readBack(const Bytes& bytes)
{
    ArtworkDecoder decoder;
    ReadBack result;
    const sonvale::Status decoded = decoder.decode(bytes);
    EXPECT_TRUE(decoded.isOk()) << decoded.message();
    if (!decoded)
        return result;
    result.type = decoder.type();
    // Scaling to the decoder's own size is how the full RGBA pixels are obtained; on a failed
    // decode the image stays empty, so the size checks that follow fail.
    EXPECT_TRUE(decoder.scaleTo(decoder.width(), decoder.height(), result.image).isOk());
    return result;
}

Rgba pixelAt(const RgbaImage& image, int x, int y)
{
    // There is no bounds check, so callers must make sure the size matches before sampling.
    const std::uint8_t* pixel = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

void expectNear(Rgba actual, Rgba expected, const std::string& what)
{
    for (size_t channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(actual[channel], expected[channel], 12) << what << ", channel " << channel;
}

} // namespace

TEST(ArtworkConverterTest, ConvertsAndScalesAsAskedKeepingColoursAndAspect)
{
    const Bytes png = encoded(twoHalves(1200, 800, kRed, kBlue), ArtworkFormat::Png);
    const Bytes jpeg = encoded(twoHalves(1200, 800, kRed, kBlue), ArtworkFormat::Jpeg);
    // A tall BMP, which cannot be written back, so Keep must turn it into PNG: 300x1000 within 768
    // gives 768 high and 300 * 768 / 1000 = 230.4, or 230, wide.
    const Bytes tallBmp = bmp(twoHalves(300, 1000, kRed, kBlue));
    // Case holds its source by reference, so the byte vectors above must outlive the table.
    struct Case {
        const char* name;
        const Bytes& source;
        ArtworkOptions options;
        PictureType type;
        int width, height;
    };
    const Case cases[] = {
        {"PNG to JPEG", png, {ArtworkFormat::Jpeg, 0}, PictureType::Jpeg, 1200, 800},
        {"PNG limited", png, {ArtworkFormat::Keep, 600}, PictureType::Png, 600, 400},
        {"JPEG to PNG, limited", jpeg, {ArtworkFormat::Png, 768}, PictureType::Png, 768, 512},
        {"JPEG limited stays JPEG", jpeg, {ArtworkFormat::Keep, 300}, PictureType::Jpeg, 300, 200},
        {"BMP limited becomes PNG", tallBmp, {ArtworkFormat::Keep, 768}, PictureType::Png, 230, 768},
        {"BMP to JPEG", tallBmp, {ArtworkFormat::Jpeg, 0}, PictureType::Jpeg, 300, 1000},
    };
    for (const Case& c : cases) {
        ConvertedArtwork out;
        const sonvale::Status status = ArtworkConverter::convert(c.source, c.options, out);
        ASSERT_TRUE(status.isOk()) << c.name << ": " << status.message();
        // Every case here changes something, even "PNG to JPEG" with no size limit, because the
        // format changes.
        EXPECT_TRUE(out.changed) << c.name;
        EXPECT_EQ(out.mimeType, c.type == PictureType::Jpeg ? "image/jpeg" : "image/png") << c.name;
        const ReadBack back = readBack(out.bytes);
        EXPECT_EQ(back.type, c.type) << c.name;
        EXPECT_EQ(back.image.width, c.width) << c.name;
        EXPECT_EQ(back.image.height, c.height) << c.name;
        EXPECT_EQ(out.width, c.width) << c.name;
        EXPECT_EQ(out.height, c.height) << c.name;
        // Sampling only after a matching size keeps pixelAt inside the pixels when the size check
        // above has already failed.
        if (back.image.width == c.width && back.image.height == c.height) {
            // A quarter and three quarters across, at mid-height, lie well inside each half and
            // away from the boundary that compression blurs.
            expectNear(pixelAt(back.image, c.width / 4, c.height / 2), kRed, c.name);
            expectNear(pixelAt(back.image, c.width * 3 / 4, c.height / 2), kBlue, c.name);
        }
    }
}

TEST(ArtworkConverterTest, ReadsTheOtherPictureFormatsOfTheDecoders)
{
    // Pictures written by the ffmpeg command line, a writer independent of our encoder.
    sonvale::test::TempDir dir;
    // This needs ffmpeg on the PATH; its testsrc picture is 320x240, so a limit of 160 must give
    // 160x120.
    for (const char* extension : {"gif", "webp", "tiff", "bmp", "qoi", "jp2"}) {
        const std::filesystem::path path = dir.path() / (std::string("picture.") + extension);
        // The path is quoted in single quotes so that spaces in the temporary directory survive
        // the shell.
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240 -frames:v 1 '" +
                                    path.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::optional<std::string> file = sonvale::readWholeFile(path);
        ASSERT_TRUE(file) << path;

        ConvertedArtwork out;
        const sonvale::Status status =
            ArtworkConverter::convert(Bytes(file->begin(), file->end()), {ArtworkFormat::Jpeg, 160}, out);

        ASSERT_TRUE(status.isOk()) << extension << ": " << status.message();
        const ReadBack back = readBack(out.bytes);
        EXPECT_EQ(back.type, PictureType::Jpeg) << extension;
        EXPECT_EQ(back.image.width, 160) << extension;
        EXPECT_EQ(back.image.height, 120) << extension;
    }
}

TEST(ArtworkConverterTest, HandsBackPicturesThatAlreadyFitByteForByte)
{
    const Bytes png = encoded(twoHalves(640, 480, kRed, kBlue), ArtworkFormat::Png);
    const Bytes jpeg = encoded(twoHalves(640, 480, kRed, kBlue), ArtworkFormat::Jpeg);
    struct Case {
        const char* name;
        const Bytes& source;
        ArtworkOptions options;
        const char* mimeType;
    };
    // A limit of 0 means no limit, and a limit above the largest side never enlarges; in either
    // case, and when the requested format matches, convert returns the source unchanged.
    const Case cases[] = {
        {"nothing asked", png, {ArtworkFormat::Keep, 0}, "image/png"},
        {"never scaled up", png, {ArtworkFormat::Keep, 2000}, "image/png"},
        {"largest side equals the limit", jpeg, {ArtworkFormat::Keep, 640}, "image/jpeg"},
        {"JPEG asked of a JPEG", jpeg, {ArtworkFormat::Jpeg, 1000}, "image/jpeg"},
        {"PNG asked of a PNG", png, {ArtworkFormat::Png, 0}, "image/png"},
    };
    for (const Case& c : cases) {
        ConvertedArtwork out;
        ASSERT_TRUE(ArtworkConverter::convert(c.source, c.options, out).isOk()) << c.name;
        EXPECT_FALSE(out.changed) << c.name;
        EXPECT_EQ(out.bytes, c.source) << c.name;
        EXPECT_EQ(out.mimeType, c.mimeType) << c.name;
        EXPECT_EQ(out.width, 640) << c.name;
        EXPECT_EQ(out.height, 480) << c.name;
    }
}

TEST(ArtworkConverterTest, KeepsTransparencyInPngAndLaysItOnWhiteInJpeg)
{
    const Bytes halfClear = encoded(twoHalves(400, 200, kRed, kClear), ArtworkFormat::Png);

    ConvertedArtwork png, jpeg;
    // A 400x200 picture within 200 becomes 200x100 PNG, and pixel (150, 50) lies in its clear
    // right half, whose alpha must stay 0.
    ASSERT_TRUE(ArtworkConverter::convert(halfClear, {ArtworkFormat::Keep, 200}, png).isOk());
    // JPEG has no alpha, so the clear half must come back as white.
    ASSERT_TRUE(ArtworkConverter::convert(halfClear, {ArtworkFormat::Jpeg, 0}, jpeg).isOk());

    const RgbaImage pngBack = readBack(png.bytes).image;
    ASSERT_EQ(pngBack.width, 200);
    EXPECT_EQ(pixelAt(pngBack, 150, 50)[3], 0);
    expectNear(pixelAt(pngBack, 50, 50), kRed, "opaque half of the PNG");
    const RgbaImage jpegBack = readBack(jpeg.bytes).image;
    ASSERT_EQ(jpegBack.width, 400);
    expectNear(pixelAt(jpegBack, 300, 100), {255, 255, 255, 255}, "clear half of the JPEG");
    expectNear(pixelAt(jpegBack, 100, 100), kRed, "opaque half of the JPEG");
}

TEST(ArtworkConverterTest, FitsExtremeShapesWithinTheLimit)
{
    struct Case {
        int width, height, limit, fittedWidth, fittedHeight;
    };
    // The results show that fitSize rounds to the nearest pixel and keeps at least one: 1x20000
    // within 768 gives width 0.04, held at 1; 20000x3 gives height 0.115, held at 1; 1001x1000
    // within 500 gives 499.5, rounded to 500; 300x1000 gives 230.4, rounded to 230. A limit of 0
    // leaves the size as it is.
    const Case cases[] = {
        {1, 20000, 768, 1, 768},
        {20000, 3, 768, 768, 1},
        {1000, 1000, 500, 500, 500},
        {1001, 1000, 500, 500, 500},
        {300, 1000, 768, 230, 768},
        {800, 600, 0, 800, 600},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        ArtworkConverter::fitSize(c.width, c.height, c.limit, width, height);
        EXPECT_EQ(width, c.fittedWidth) << c.width << "x" << c.height << " within " << c.limit;
        EXPECT_EQ(height, c.fittedHeight) << c.width << "x" << c.height << " within " << c.limit;
    }
}

namespace {

// The picture with the IHDR chunk claiming another size, its checksum made right again.
Bytes withClaimedSize(Bytes png, std::uint32_t width, std::uint32_t height)
{
    // PNG integers are big-endian, so the most significant byte is written first.
    const auto put32 = [&](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    // The PNG header is an 8-byte signature, then the IHDR length at 8 and its type at 12,
    // followed by its data with the width at 16 and the height at 20.
    put32(16, width);
    put32(20, height);
    // The CRC at 29 covers the chunk type and its 13 data bytes (17 bytes from offset 12); it is
    // recomputed so that the decoder sees a valid header claiming the new size.
    put32(29, static_cast<std::uint32_t>(crc32(0, &png[12], 17)));
    return png;
}

} // namespace

TEST(ArtworkConverterTest, RefusesDamagedAndHostilePicturesLeavingTheResultAlone)
{
    const Bytes png = encoded(twoHalves(64, 64, kRed, kBlue), ArtworkFormat::Png);
    const Bytes jpeg = encoded(twoHalves(64, 64, kRed, kBlue), ArtworkFormat::Jpeg);
    Bytes flippedInData = png;
    // Flipping a byte in the middle damages the data of a chunk whose checksum no longer matches.
    flippedInData[png.size() / 2] ^= 0x5A;
    Bytes garbage(4096);
    // A fixed seed makes the garbage the same on every run.
    std::srand(7);
    for (std::uint8_t& byte : garbage)
        byte = static_cast<std::uint8_t>(std::rand());
    struct Case {
        const char* name;
        Bytes bytes;
        const char* said = "The picture cannot be read";
    };
    // 100000 x 100000 and 9000 x 9000 (81 million pixels) both exceed the stated limit and report
    // the "too large" message, while a zero width counts as unreadable.
    const Case cases[] = {
        {"no bytes", {}},
        {"unknown format", garbage},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"PNG with a damaged chunk", flippedInData},
        // Too large is not damaged: the words say which it is.
        {"PNG claiming 100000 x 100000 pixels", withClaimedSize(png, 100000, 100000),
         "The picture is too large: 100000 x 100000 pixels, more than 67.1 megapixels"},
        {"PNG claiming 9000 x 9000 pixels", withClaimedSize(png, 9000, 9000),
         "The picture is too large: 9000 x 9000 pixels, more than 67.1 megapixels"},
        {"PNG claiming no pixels", withClaimedSize(png, 0, 64)},
        {"JPEG markers only", Bytes(jpeg.begin(), jpeg.begin() + 20)},
        {"JPEG cut short", Bytes(jpeg.begin(), jpeg.end() - 40)},
        {"JPEG signature before garbage", [&] { Bytes b = garbage; b[0] = 0xFF; b[1] = 0xD8; b[2] = 0xFF; return b; }()},
    };
    for (const Case& c : cases) {
        ConvertedArtwork out;
        // A sentinel MIME type shows that convert writes nothing to its result when it fails.
        out.mimeType = "untouched";
        const sonvale::Status status = ArtworkConverter::convert(c.bytes, {ArtworkFormat::Jpeg, 500}, out);
        EXPECT_FALSE(status.isOk()) << c.name;
        EXPECT_TRUE(status.message().starts_with(c.said)) << c.name << ": " << status.message();
        EXPECT_EQ(out.mimeType, "untouched") << c.name;
        EXPECT_TRUE(out.bytes.empty()) << c.name;
    }
}

// A JPEG far larger than the limit is decoded at a fraction of its size, never below the limit,
// and still comes out at the limit with its colours where they were.
TEST(ArtworkConverterTest, ALargeJpegIsDecodedReducedAndScaledToTheLimit)
{
    const Bytes jpeg = encoded(twoHalves(2048, 1024, kRed, kBlue), ArtworkFormat::Jpeg);
    struct Case {
        int limit;
        int decodedWidth;
    };
    // Each case pairs a limit with the width the decoder reaches for it. A limit of 300 decodes at
    // a quarter, 512, because an eighth (256) would fall under 300. A limit of 1024 decodes at
    // half size. With 1500, half (1024) is too small, so the full 2048 is decoded, as it is with
    // no limit.
    for (const Case c : {Case{300, 512}, Case{1024, 1024}, Case{1500, 2048}, Case{0, 2048}}) {
        ArtworkDecoder decoder;
        ASSERT_TRUE(decoder.decode(jpeg, c.limit).isOk()) << c.limit;
        EXPECT_EQ(decoder.width(), c.decodedWidth) << c.limit;
        EXPECT_EQ(decoder.height(), c.decodedWidth / 2) << c.limit;
        EXPECT_EQ(decoder.reduced(), c.decodedWidth < 2048) << c.limit;

        ConvertedArtwork out;
        ASSERT_TRUE(ArtworkConverter::convert(jpeg, {ArtworkFormat::Keep, c.limit}, out).isOk()) << c.limit;
        // The output shrinks only for a limit between 0 and 2048; otherwise it keeps its 2048
        // width, and changed is false.
        const int expectedWidth = c.limit > 0 && c.limit < 2048 ? c.limit : 2048;
        EXPECT_EQ(std::pair(out.width, out.height), std::pair(expectedWidth, expectedWidth / 2)) << c.limit;
        EXPECT_EQ(out.changed, expectedWidth < 2048) << c.limit;
        const ReadBack back = readBack(out.bytes);
        ASSERT_EQ(back.image.width, expectedWidth) << c.limit;
        // The height is half the width, so y = width / 4 is mid-height.
        expectNear(pixelAt(back.image, expectedWidth / 4, expectedWidth / 4), kRed, "left");
        expectNear(pixelAt(back.image, expectedWidth * 3 / 4, expectedWidth / 4), kBlue, "right");
    }
}

TEST(ArtworkConverterTest, ReadsTheRecordsArtworkFields)
{
    struct Case {
        std::int32_t code, size;
        ArtworkFormat format;
        int maxSize;
    };
    // An unknown code falls back to Keep, and a negative size is read as 0, meaning no limit.
    const Case cases[] = {
        {kTQTaskInfoArtworkToJPEG, 768, ArtworkFormat::Jpeg, 768},
        {kTQTaskInfoArtworkToPNG, 0, ArtworkFormat::Png, 0},
        {kTQTaskInfoArtworkKeep, 1024, ArtworkFormat::Keep, 1024},
        {0x20001, -5, ArtworkFormat::Keep, 0},
    };
    for (const Case& c : cases) {
        const ArtworkOptions options = ArtworkOptions::fromRecord(c.code, c.size);
        EXPECT_EQ(options.format, c.format) << c.code;
        EXPECT_EQ(options.maxSize, c.maxSize) << c.code;
    }
    // Code 0 with size 0 must ask for no change at all.
    EXPECT_TRUE(ArtworkOptions::fromRecord(0, 0).changesNothing());
}
