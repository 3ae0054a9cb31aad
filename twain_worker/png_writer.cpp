/*
 * Turns 8- and 16-bit grey pixels, or a packed device-independent bitmap, into PNG bytes held in
 * memory. The zlib data is made of stored blocks, so nothing is compressed and the exact output
 * size is known before writing. A locked bitmap is parsed and checked first. If it is plain grey
 * it is unpacked to a tight top-down raster and encoded here, otherwise it goes to the platform's
 * encoder. Input that fails a check gives an empty vector, not an exception.
 */
#include "png_writer.h"

#include <array>
#include <cstring>

#include "worker_seams.h"

namespace twain_worker {

namespace {

// A stored block gives its length in 16 bits, so 65535 is the most one can hold.
constexpr std::size_t kStoredBlock = 65535;

// The table for the reflected CRC-32 that PNG uses, one entry per byte value, built on first use.
const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Works on the raw register: callers start it at all ones and invert the result, so a run can be
// fed in pieces.
std::uint32_t crcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& table = crcTable();
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Adler-32 over a run, with the sums folded before they can overflow.
struct Adler32 {
  std::uint32_t s1 = 1, s2 = 0;
  void update(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      // 5552 bytes is the longest run for which s2 cannot pass 32 bits, even if each byte is 255
      // and both sums start at 65520.
      std::size_t run = size < 5552 ? size : 5552;
      for (std::size_t i = 0; i < run; ++i) {
        s1 += data[i];
        s2 += s1;
      }
      s1 %= 65521;
      s2 %= 65521;
      data += run;
      size -= run;
    }
  }
  std::uint32_t value() const { return (s2 << 16) | s1; }
};

// High byte first, as PNG fields and the zlib trailer need; the block lengths in writeStored are
// low byte first.
void putU32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t b[4];
  putU32(b, value);
  out.insert(out.end(), b, b + 4);
}

void appendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::uint32_t size) {
  appendU32(out, size);
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length is appended.
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  appendU32(out, crcUpdate(0xFFFFFFFFu, out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// Writes stored blocks over a byte source of known length straight into
// `out`, which has room for them; the source fills a span of the block and
// the checksum follows it.
template <typename Fill>
void writeStored(std::uint8_t*& at, std::uint64_t total, Fill&& fill) {
  *at++ = 0x78;
  *at++ = 0x01;
  Adler32 adler;
  std::uint64_t left = total;
  // The body runs once even for a total of 0, because the stream needs a final block; storedSize
  // counts that block too.
  do {
    std::size_t len = left < kStoredBlock ? static_cast<std::size_t>(left) : kStoredBlock;
    left -= len;
    *at++ = left == 0 ? 1 : 0;
    at[0] = static_cast<std::uint8_t>(len);
    at[1] = static_cast<std::uint8_t>(len >> 8);
    // The length is followed by its ones' complement: a block of 6 bytes gives 06 00 F9 FF.
    at[2] = static_cast<std::uint8_t>(~len);
    at[3] = static_cast<std::uint8_t>(~len >> 8);
    at += 4;
    fill(at, len);
    adler.update(at, len);
    at += len;
  } while (left > 0);
  putU32(at, adler.value());
  at += 4;
}

// Must match what writeStored emits, which does no bounds check of its own. Two header bytes, five
// per block and four of checksum: 65536 bytes need 2 blocks, so 2 + 65536 + 10 + 4 = 65552.
std::uint64_t storedSize(std::uint64_t total) {
  std::uint64_t blocks = total == 0 ? 1 : (total + kStoredBlock - 1) / kStoredBlock;
  return 2 + total + 5 * blocks + 4;
}

std::uint32_t readU32le(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t readU16le(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

}  // namespace

std::uint32_t png_crc32(const std::uint8_t* data, std::size_t size) {
  return crcUpdate(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> zlib_store(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(storedSize(size)));
  std::uint8_t* at = out.data();
  std::size_t offset = 0;
  writeStored(at, size, [&](std::uint8_t* to, std::size_t len) {
    if (len) std::memcpy(to, data + offset, len);
    offset += len;
  });
  return out;
}

std::vector<std::uint8_t> encode_gray_png(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels,
                                          std::size_t pixelBytes, int bitDepth) {
  if (width == 0 || height == 0 || pixels == nullptr || (bitDepth != 8 && bitDepth != 16)) return {};
  const std::uint64_t rowBytes = std::uint64_t(width) * (bitDepth == 16 ? 2 : 1);
  if (rowBytes * height > kMaxImageBytes || pixelBytes < rowBytes * height) return {};
  // Each row carries one extra byte in front, for its filter type.
  const std::uint64_t raw = (rowBytes + 1) * height;
  const std::uint64_t idat = storedSize(raw);

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(8 + 25 + 12 + idat + 12));
  static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.insert(out.end(), signature, signature + 8);
  std::uint8_t ihdr[13];
  putU32(ihdr, width);
  putU32(ihdr + 4, height);
  ihdr[8] = static_cast<std::uint8_t>(bitDepth);
  // Colour type 0 is greyscale; the other three zeros are the compression, filter and interlace
  // methods.
  ihdr[9] = ihdr[10] = ihdr[11] = ihdr[12] = 0;
  appendChunk(out, "IHDR", ihdr, 13);

  // The IDAT chunk is written in place: its stored blocks are filled straight
  // from the rows (filter byte 0, then the row, 16-bit samples high byte first).
  appendU32(out, static_cast<std::uint32_t>(idat));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  out.resize(out.size() + static_cast<std::size_t>(idat));
  // Taken after the resize, since growing the vector could move its storage; nothing is appended
  // until the blocks are filled.
  std::uint8_t* at = out.data() + typeAt + 4;
  std::uint64_t row = 0, column = 0;  // position in the raw scanlines; column 0 is the filter byte
  writeStored(at, raw, [&](std::uint8_t* to, std::size_t len) {
    while (len > 0) {
      if (column == 0) {
        *to++ = 0;
        --len;
        column = 1;
        continue;
      }
      // Image bytes still owed for this row. Blocks and rows end independently, so row and column
      // carry over between calls: with 6-byte rows and column 3, two bytes are out and 4 remain.
      std::uint64_t inRow = rowBytes - (column - 1);
      std::size_t n = static_cast<std::size_t>(inRow < len ? inRow : len);
      const std::uint8_t* rowStart = pixels + row * rowBytes;
      if (bitDepth == 8) {
        std::memcpy(to, rowStart + (column - 1), n);
      } else {
        // Each sample's bytes swapped; a block may end inside a sample.
        const std::size_t first = static_cast<std::size_t>(column - 1);
        // The swap goes by position in the row, not in the block: resuming at first = 3 reads
        // bytes 2, 5, 4, which finishes the split sample correctly.
        for (std::size_t i = 0; i < n; ++i) to[i] = rowStart[(first + i) ^ 1];
      }
      to += n;
      len -= n;
      column += n;
      if (column - 1 == rowBytes) {
        column = 0;
        ++row;
      }
    }
  });
  appendU32(out, png_crc32(out.data() + typeAt, 4 + static_cast<std::size_t>(idat)));
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

std::vector<std::uint8_t> dib_bytes_to_png(const std::uint8_t* dib, std::size_t size, DibEncoder& encoder) {
  if (dib == nullptr || size < 40) return {};
  const std::uint32_t biSize = readU32le(dib);
  const std::int32_t biWidth = static_cast<std::int32_t>(readU32le(dib + 4));
  const std::int32_t biHeight = static_cast<std::int32_t>(readU32le(dib + 8));
  const std::uint16_t biBitCount = readU16le(dib + 14);
  const std::uint32_t biCompression = readU32le(dib + 16);
  const std::uint32_t biSizeImage = readU32le(dib + 20);
  const std::uint32_t biClrUsed = readU32le(dib + 32);
  if (biSize < 40 || biSize > size) return {};
  if (biBitCount != 1 && biBitCount != 4 && biBitCount != 8 && biBitCount != 16 && biBitCount != 24 && biBitCount != 32)
    return {};
  std::uint64_t colours = 0;
  // A colour count of 0 means the full palette, 256 entries at 8 bits.
  if (biBitCount <= 8) colours = biClrUsed ? biClrUsed : (1u << biBitCount);
  if (colours > 256) return {};
  const std::uint64_t bitsAt = std::uint64_t(biSize) + (biCompression == kBiBitfields ? 12 : 0) + 4 * colours;
  // The test on bitsAt comes first so that the subtractions from size below cannot wrap.
  if (bitsAt > size || biWidth <= 0 || biHeight == 0) return {};
  // Widened before negating, as the lowest 32-bit height has no positive 32-bit counterpart.
  const std::uint64_t rows = biHeight < 0 ? std::uint64_t(-std::int64_t(biHeight)) : std::uint64_t(biHeight);
  // Rows are padded to four bytes: 5 pixels of 8 bits make (40 + 31) / 32 * 4 = 8.
  const std::uint64_t stride = (std::uint64_t(biBitCount) * std::uint64_t(biWidth) + 31) / 32 * 4;
  if (biCompression == kBiRgb || biCompression == kBiBitfields) {
    if (stride * rows > size - bitsAt) return {};
  } else if (biSizeImage == 0 || biSizeImage > size - bitsAt) {
    return {};
  }
  const std::uint8_t* bits = dib + bitsAt;

  // 16-bit uncompressed pixels are taken as grey samples, not as packed colour.
  if (biCompression == kBiRgb && (biBitCount == 8 || biBitCount == 16)) {
    const int depth = biBitCount;
    const std::uint64_t rowBytes = std::uint64_t(biWidth) * (depth / 8);
    if (rowBytes * rows > kMaxImageBytes) return {};
    const bool topDown = biHeight < 0;
    const std::uint8_t* palette = dib + biSize;
    bool grey = true;
    // Palette entries are blue, green, red and a spare byte; one with unequal colours rules out
    // the grey path. At 16 bits the loop does not run.
    for (std::uint64_t i = 0; depth == 8 && i < colours; ++i) {
      const std::uint8_t* e = palette + 4 * i;
      if (e[0] != e[1] || e[1] != e[2]) grey = false;
    }
    if (grey) {
      std::vector<std::uint8_t> raster(static_cast<std::size_t>(rowBytes * rows));
      for (std::uint64_t y = 0; y < rows; ++y) {
        // A positive height means the bottom row is stored first, so output row 0 reads stored row
        // rows - 1. Copying rowBytes drops the padding.
        const std::uint8_t* from = bits + (topDown ? y : rows - 1 - y) * stride;
        std::memcpy(raster.data() + y * rowBytes, from, static_cast<std::size_t>(rowBytes));
      }
      if (depth == 8) {
        // Indices become grey levels through the palette, which may be inverted or partial; an
        // index beyond it keeps its value.
        for (auto& value : raster)
          if (value < colours) value = palette[4 * value + 2];
      }
      return encode_gray_png(static_cast<std::uint32_t>(biWidth), static_cast<std::uint32_t>(rows), raster.data(),
                             raster.size(), depth);
    }
  }
  return encoder.encode(dib, bits);
}

std::vector<std::uint8_t> dib_to_png(GlobalMem& memory, TW_HANDLE bitmap, DibEncoder& encoder) {
  auto* dib = static_cast<const std::uint8_t*>(memory.lock(bitmap));
  if (dib == nullptr) return {};
  // The block stays locked until the PNG is built, because both the parser and the encoder read
  // through this pointer.
  auto png = dib_bytes_to_png(dib, memory.size(bitmap), encoder);
  memory.unlock(bitmap);
  return png;
}

}  // namespace twain_worker
