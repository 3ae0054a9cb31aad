// The worker's PNG bytes: the stored deflate blocks, the chunk layout, and
// native bitmaps, whose headers are checked against their block before any
// pixel is read.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "png_writer.h"
#include "portable_seams.h"
#include "worker_test_rig.h"

namespace twain_worker {
namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG chunk lengths and checksums, and the Adler-32 that ends a zlib stream, are stored high byte
// first. The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
// not fit when shifted by 24. Nothing checks the range: at + 3 has to lie inside the vector.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Known values catch a mistake that the later tests cannot, since those compare chunk checksums
// with png_crc32 itself. The second input is the type of an empty chunk, whose checksum covers
// just those four bytes.
TEST(PngChecksums, MatchThePublishedValues) {
  const char* digits = "123456789";
  EXPECT_EQ(png_crc32(reinterpret_cast<const std::uint8_t*>(digits), 9), 0xCBF43926u);
  const std::uint8_t iend[] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(png_crc32(iend, 4), 0xAE426082u);
  const char* word = "Wikipedia";
  Bytes stream = zlib_store(reinterpret_cast<const std::uint8_t*>(word), 9);
  EXPECT_EQ(be32(stream, stream.size() - 4), 0x11E60398u);  // Adler-32
}

// A stored block has a 16-bit length, so 65535 bytes is the most it can carry. Around the data
// come 2 bytes of zlib header, 5 bytes of header per block and 4 bytes of Adler-32.
TEST(PngStoredBlocks, SplitAt65535BytesWithTheLastBlockMarkedFinal) {
  Bytes exact(65535, 0xAB);
  Bytes one = zlib_store(exact.data(), exact.size());
  // An input that fills the block exactly must not be followed by an empty second block; the total
  // of 65546 bytes rules that out.
  ASSERT_EQ(one.size(), 2u + 5 + 65535 + 4);
  EXPECT_EQ(one[0], 0x78);
  EXPECT_EQ(one[1], 0x01);
  // The final flag, the length 0xFFFF low byte first, then its complement 0x0000.
  EXPECT_EQ(Bytes(one.begin() + 2, one.begin() + 7), (Bytes{0x01, 0xFF, 0xFF, 0x00, 0x00}));

  Bytes over(65536, 0xCD);
  Bytes two = zlib_store(over.data(), over.size());
  ASSERT_EQ(two.size(), 2u + 5 + 65535 + 5 + 1 + 4);
  EXPECT_EQ(Bytes(two.begin() + 2, two.begin() + 7), (Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00}));
  const std::size_t second = 2 + 5 + 65535;
  // The second block starts at offset 65542: final flag, length 1 as 01 00, complement 0xFFFE as
  // FE FF, then the one byte left over.
  EXPECT_EQ(Bytes(two.begin() + second, two.begin() + second + 6), (Bytes{0x01, 0x01, 0x00, 0xFE, 0xFF, 0xCD}));
}

TEST(PngGrey, OnePixelIsSeventyBytesInTheFixedChunkOrder) {
  const std::uint8_t pixel = 0x7F;
  Bytes png = encode_gray_png(1, 1, &pixel, 1, 8);
  // 8 bytes of signature, 25 of IHDR, 25 of IDAT and 12 of IEND. It is an ASSERT because the fixed
  // offsets below would read outside a shorter result.
  ASSERT_EQ(png.size(), 70u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{137, 80, 78, 71, 13, 10, 26, 10}));
  // IHDR: 1 x 1, depth 8, grey, no interlace.
  EXPECT_EQ(be32(png, 8), 13u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(Bytes(png.begin() + 16, png.begin() + 29), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}));
  // The checksum covers the type and the data, 4 + 13 bytes, but not the length in front of them.
  EXPECT_EQ(be32(png, 29), png_crc32(png.data() + 12, 17));
  // IDAT: a 13-byte zlib stream of one stored block holding the filter byte and the pixel.
  EXPECT_EQ(be32(png, 33), 13u);
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  // The last four bytes are the Adler-32 of 00 7F. Its low sum goes 1, 1, 0x80 and its high sum 0,
  // 1, 0x81, which is stored as 00 81 00 80.
  EXPECT_EQ(Bytes(png.begin() + 41, png.begin() + 54),
            (Bytes{0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x7F, 0x00, 0x81, 0x00, 0x80}));
  EXPECT_EQ(be32(png, 54), png_crc32(png.data() + 37, 17));
  EXPECT_EQ(Bytes(png.begin() + 58, png.end()), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngGrey, SixteenBitSamplesAreStoredHighByteFirst) {
  const std::uint8_t sample[] = {0x02, 0x01};  // 0x0102, low byte first as transferred
  Bytes png = encode_gray_png(1, 1, sample, 2, 16);
  EXPECT_EQ(png[24], 16);                                                           // bit depth
  // The image data starts at 41; after 2 bytes of zlib header and 5 of block header the filter
  // byte is at 48.
  EXPECT_EQ(Bytes(png.begin() + 48, png.begin() + 51), (Bytes{0x00, 0x01, 0x02}));  // filter, then 01 02
}

TEST(PngGrey, NothingToEncodeGivesNoBytes) {
  const std::uint8_t pixels[4] = {};
  EXPECT_TRUE(encode_gray_png(0, 1, pixels, 4, 8).empty());
  EXPECT_TRUE(encode_gray_png(1, 0, pixels, 4, 8).empty());
  EXPECT_TRUE(encode_gray_png(1, 1, nullptr, 0, 8).empty());
  EXPECT_TRUE(encode_gray_png(2, 2, pixels, 4, 12).empty());
  EXPECT_TRUE(encode_gray_png(3, 2, pixels, 4, 8).empty());  // fewer bytes than the image
}

// A BI_RGB bitmap of `bits` per pixel whose rows are given from the top.
Bytes makeDib(int bits, std::int32_t width, const std::vector<Bytes>& rowsFromTop, bool topDown,
              const std::vector<std::array<std::uint8_t, 3>>& palette) {
  // Rows are padded to a multiple of four bytes: 3 pixels of 8 bits take 4 bytes, 2 pixels of 24
  // bits take 8.
  const std::uint32_t stride = (bits * width + 31) / 32 * 4;
  const std::size_t height = rowsFromTop.size();
  // The vector starts out as zeros, so the compression field, the image size and the row padding
  // need no writing.
  Bytes dib(40 + 4 * palette.size() + stride * height);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  // A negative height marks rows stored from the top. The height is made signed before it is
  // negated.
  put32(8, static_cast<std::uint32_t>(topDown ? -std::int32_t(height) : std::int32_t(height)));
  dib[12] = 1;
  dib[14] = static_cast<std::uint8_t>(bits);
  put32(32, static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    dib[40 + 4 * i] = palette[i][2];  // blue, green, red
    dib[41 + 4 * i] = palette[i][1];
    dib[42 + 4 * i] = palette[i][0];
  }
  const std::size_t bitsAt = 40 + 4 * palette.size();
  for (std::size_t y = 0; y < height; ++y) {
    // For two rows stored from the bottom, row 0 goes to slot 1 and row 1 to slot 0.
    const std::size_t stored = topDown ? y : height - 1 - y;
    std::memcpy(dib.data() + bitsAt + stored * stride, rowsFromTop[y].data(), rowsFromTop[y].size());
  }
  return dib;
}

std::vector<std::array<std::uint8_t, 3>> greyPalette(bool inverted) {
  std::vector<std::array<std::uint8_t, 3>> palette(256);
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<std::uint8_t>(inverted ? 255 - i : i);
    palette[i] = {v, v, v};
  }
  return palette;
}

// Three bytes a row leave one byte of padding in the bitmap, which must not turn up in the PNG.
const std::vector<Bytes> kRows{{10, 20, 30}, {40, 50, 60}};

TEST(NativeBitmap, GreyRowsComeOutUprightWhicheverWayTheyAreStored) {
  test::RecordingDibEncoder encoder;
  const Bytes upright{10, 20, 30, 40, 50, 60};
  const Bytes expected = encode_gray_png(3, 2, upright.data(), upright.size(), 8);
  for (bool topDown : {false, true}) {
    Bytes dib = makeDib(8, 3, kRows, topDown, greyPalette(false));
    EXPECT_EQ(dib_bytes_to_png(dib.data(), dib.size(), encoder), expected) << "top-down " << topDown;
  }
  EXPECT_EQ(encoder.calls, 0);
}

// The pixel bytes are palette indexes: with this palette index 10 stands for 255 - 10 = 245.
TEST(NativeBitmap, AnInvertedGreyPaletteInvertsThePixels) {
  test::RecordingDibEncoder encoder;
  Bytes dib = makeDib(8, 3, kRows, false, greyPalette(true));
  const Bytes inverted{245, 235, 225, 215, 205, 195};
  EXPECT_EQ(dib_bytes_to_png(dib.data(), dib.size(), encoder), encode_gray_png(3, 2, inverted.data(), 6, 8));
}

// With four entries, index 0 gives 255 and index 3 gives 0, while 200 has no entry and passes
// through as 200.
TEST(NativeBitmap, ValuesPastASmallPaletteStayAsTheyAre) {
  test::RecordingDibEncoder encoder;
  std::vector<std::array<std::uint8_t, 3>> four{{255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0}};
  Bytes dib = makeDib(8, 3, {{0, 3, 200}}, false, four);
  const Bytes expected{255, 0, 200};
  EXPECT_EQ(dib_bytes_to_png(dib.data(), dib.size(), encoder), encode_gray_png(3, 1, expected.data(), 3, 8));
}

// Both sides hold the samples low byte first, 0x0102 and 0x0FFF; encode_gray_png swaps them on
// writing.
TEST(NativeBitmap, SixteenBitGreyKeepsItsSamples) {
  test::RecordingDibEncoder encoder;
  Bytes dib = makeDib(16, 2, {{0x02, 0x01, 0xFF, 0x0F}}, false, {});
  const Bytes samples{0x02, 0x01, 0xFF, 0x0F};
  EXPECT_EQ(dib_bytes_to_png(dib.data(), dib.size(), encoder), encode_gray_png(2, 1, samples.data(), 4, 16));
  EXPECT_EQ(encoder.calls, 0);
}

TEST(NativeBitmap, ColourGoesToThePlatformEncoder) {
  test::RecordingDibEncoder encoder;
  auto palette = greyPalette(false);
  // No pixel in kRows has the value 5, so one coloured entry in the palette is enough to leave the
  // grey path, even when unused.
  palette[5] = {255, 0, 0};
  Bytes coloured = makeDib(8, 3, kRows, false, palette);
  EXPECT_EQ(dib_bytes_to_png(coloured.data(), coloured.size(), encoder), (Bytes{'G', 'D', 'I'}));
  Bytes rgb = makeDib(24, 2, {{1, 2, 3, 4, 5, 6}}, false, {});
  EXPECT_EQ(dib_bytes_to_png(rgb.data(), rgb.size(), encoder), (Bytes{'G', 'D', 'I'}));
  EXPECT_EQ(encoder.calls, 2);
}

// Each case damages one good bitmap of 40 + 1024 + 8 = 1072 bytes in its own way.
TEST(NativeBitmap, AHeaderThatDoesNotFitItsBlockIsRefusedBeforeAnyRead) {
  auto at32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const Bytes good = makeDib(8, 3, kRows, false, greyPalette(false));
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  // The offsets are header fields: 0 its size, 4 width, 8 height, 14 bits per pixel, 16
  // compression, 20 image size, 32 colours used. Two cases aim at arithmetic: INT_MIN has no
  // positive counterpart in 32 bits, and the huge width times 8 bits overflows them.
  const std::vector<Case> cases{
      {"rows past the block", [](Bytes& b) { b.pop_back(); }},
      {"header size past the block", [&](Bytes& b) { at32(b, 0, static_cast<std::uint32_t>(b.size() + 1)); }},
      {"header smaller than BITMAPINFOHEADER", [&](Bytes& b) { at32(b, 0, 12); }},
      {"more than 256 colours", [&](Bytes& b) { at32(b, 32, 257); }},
      {"colour table past the block", [&](Bytes& b) { b.resize(40 + 100); }},
      {"no width", [&](Bytes& b) { at32(b, 4, 0); }},
      {"negative width", [&](Bytes& b) { at32(b, 4, 0xFFFFFFFFu); }},
      {"no height", [&](Bytes& b) { at32(b, 8, 0); }},
      {"height of INT_MIN", [&](Bytes& b) { at32(b, 8, 0x80000000u); }},
      {"huge width", [&](Bytes& b) { at32(b, 4, 0x7FFFFFFFu); }},
      {"three bits a pixel", [](Bytes& b) { b[14] = 3; }},
      {"compressed without its size", [&](Bytes& b) { at32(b, 16, 1); }},
      {"compressed past the block", [&](Bytes& b) { at32(b, 16, 1), at32(b, 20, 100000); }},
      {"shorter than a header", [](Bytes& b) { b.resize(39); }},
  };
  for (const Case& c : cases) {
    test::RecordingDibEncoder encoder;
    // A fresh copy, so the damage of one case does not carry over to the next.
    Bytes dib = good;
    c.spoil(dib);
    EXPECT_TRUE(dib_bytes_to_png(dib.data(), dib.size(), encoder).empty()) << c.what;
    // A refused bitmap must not be handed to the platform encoder either.
    EXPECT_EQ(encoder.calls, 0) << c.what;
  }
}

TEST(NativeBitmap, IsReadFromItsGlobalBlock) {
  HeapGlobalMem memory;
  test::RecordingDibEncoder encoder;
  const Bytes dib = makeDib(8, 3, kRows, false, greyPalette(false));
  TW_HANDLE block = memory.alloc(dib.size());
  std::memcpy(memory.lock(block), dib.data(), dib.size());
  // The test gives up its own lock first, so dib_to_png meets the block unlocked.
  memory.unlock(block);
  EXPECT_EQ(dib_to_png(memory, block, encoder), dib_bytes_to_png(dib.data(), dib.size(), encoder));
  memory.free(block);
  EXPECT_TRUE(dib_to_png(memory, block, encoder).empty());  // a handle no longer held
}

}  // namespace
}  // namespace twain_worker
