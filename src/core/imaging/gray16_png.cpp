#include "core/imaging/gray16_png.h"

#include "core/imaging/rgba_raster.h"

#include <libdeflate.h>
#include <zlib.h>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qiv {

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::size_t kStoredBlock = 65535;

void putU32(std::uint8_t* at, std::uint32_t value) { qToBigEndian<quint32>(value, at); }

std::uint32_t u32(const std::uint8_t* at) { return qFromBigEndian<quint32>(at); }

// A chunk's CRC covers its type and its data.
std::uint32_t chunkCrc(const std::uint8_t* type, std::size_t length) { return libdeflate_crc32(0, type, length + 4); }

}  // namespace

QByteArray encodeGray16Png(const std::uint16_t* samples, int width, int height) {
  if (width <= 0 || height <= 0 || !rasterSizeAllowed(width, height)) return {};
  const std::size_t line = std::size_t(width) * 2 + 1;
  const std::size_t raw = line * std::size_t(height);
  const std::size_t blocks = (raw + kStoredBlock - 1) / kStoredBlock;
  // At most 2^26 samples: the stream fits one IDAT chunk (under 2^31 bytes).
  const std::size_t stream = 2 + raw + 5 * blocks + 4;
  QByteArray png(qsizetype(8 + 25 + 12 + stream + 12), Qt::Uninitialized);
  auto* at = reinterpret_cast<std::uint8_t*>(png.data());
  std::memcpy(at, kSignature, 8);
  at += 8;

  putU32(at, 13);
  std::uint8_t* type = at + 4;
  std::memcpy(type, "IHDR", 4);
  putU32(type + 4, std::uint32_t(width));
  putU32(type + 8, std::uint32_t(height));
  // 16 bits, grey, deflate, the adaptive filter method, not interlaced.
  const std::uint8_t header[5] = {16, 0, 0, 0, 0};
  std::memcpy(type + 12, header, 5);
  putU32(type + 17, chunkCrc(type, 13));
  at = type + 21;

  putU32(at, std::uint32_t(stream));
  type = at + 4;
  std::memcpy(type, "IDAT", 4);
  at = type + 4;
  *at++ = 0x78;  // deflate, 32 KB window, no dictionary, fastest
  *at++ = 0x01;
  // Each row, filter byte first, is made in a line of its own and copied
  // into the blocks, whose edges fall anywhere in a row.
  std::vector<std::uint8_t> bytes(line);
  bytes[0] = 0;
  std::uint32_t adler = 1;
  std::size_t left = raw;
  std::size_t blockLeft = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* values = samples + std::size_t(y) * std::size_t(width);
    for (int x = 0; x < width; ++x) qToBigEndian<quint16>(values[x], bytes.data() + 1 + 2 * x);
    adler = libdeflate_adler32(adler, bytes.data(), line);
    for (std::size_t done = 0; done < line;) {
      if (blockLeft == 0) {
        blockLeft = std::min(left, kStoredBlock);
        left -= blockLeft;
        *at++ = left == 0 ? 1 : 0;  // the last block's mark
        qToLittleEndian<quint16>(quint16(blockLeft), at);
        qToLittleEndian<quint16>(quint16(~blockLeft), at + 2);
        at += 4;
      }
      const std::size_t n = std::min(blockLeft, line - done);
      std::memcpy(at, bytes.data() + done, n);
      at += n;
      done += n;
      blockLeft -= n;
    }
  }
  putU32(at, adler);
  at += 4;
  putU32(at, chunkCrc(type, stream));
  at += 4;

  putU32(at, 0);
  std::memcpy(at + 4, "IEND", 4);
  putU32(at + 8, chunkCrc(at + 4, 0));
  return png;
}

namespace {

// The picture's chunks from the signature on, each checked against its CRC
// when reached; `idat` walks the image data, which may be split over any
// number of IDAT chunks.
class PngChunks {
 public:
  explicit PngChunks(const QByteArray& bytes)
      : at_(reinterpret_cast<const std::uint8_t*>(bytes.constData())), end_(at_ + bytes.size()) {}

  bool signature() {
    if (end_ - at_ < 8 || std::memcmp(at_, kSignature, 8) != 0) return false;
    at_ += 8;
    return true;
  }

  // The next chunk, whole and with a matching CRC, or false.
  bool next() {
    if (end_ - at_ < 12) return false;
    const std::uint32_t length = u32(at_);
    if (length > 0x7FFFFFFFu || std::size_t(end_ - at_ - 12) < length) return false;
    if (chunkCrc(at_ + 4, length) != u32(at_ + 8 + length)) return false;
    type_ = at_ + 4;
    data_ = at_ + 8;
    length_ = length;
    at_ += 12 + std::size_t(length);
    return true;
  }

  bool is(const char* type) const { return std::memcmp(type_, type, 4) == 0; }
  // A chunk a reader must understand (its type's first letter upper case).
  bool critical() const { return (type_[0] & 0x20) == 0; }
  const std::uint8_t* data() const { return data_; }
  std::uint32_t length() const { return length_; }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  const std::uint8_t* type_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  std::uint32_t length_ = 0;
};

// The zlib stream spread over the IDAT chunks: its header, its raw deflate
// data through zlib and its Adler-32 over what it inflated, counted here
// with the faster checksum instead of zlib's own.
class IdatStream {
 public:
  explicit IdatStream(PngChunks& chunks) : chunks_(chunks) {}
  ~IdatStream() {
    if (open_) inflateEnd(&z_);
  }
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;

  // `chunks` stands on the first IDAT.
  bool begin() {
    in_ = chunks_.data();
    inLeft_ = chunks_.length();
    std::uint8_t header[2];
    if (!take(header, 2)) return false;
    // Deflate with a window of at most 32 KB, a valid check and no preset dictionary.
    if ((header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 || (header[0] * 256 + header[1]) % 31 != 0 ||
        (header[1] & 0x20) != 0)
      return false;
    if (inflateInit2(&z_, -15) != Z_OK) return false;
    open_ = true;
    return true;
  }

  // Exactly `size` inflated bytes, or false.
  bool read(std::uint8_t* out, std::size_t size) {
    z_.next_out = out;
    z_.avail_out = uInt(size);
    while (z_.avail_out > 0) {
      if (ended_ || !inflateSome()) return false;
    }
    adler_ = libdeflate_adler32(adler_, out, size);
    return true;
  }

  // The stream ends here, and its checksum matches.
  bool end() {
    // Only the stream's last empty block may be left: a byte more is data
    // after the last row.
    std::uint8_t spare;
    z_.next_out = &spare;
    z_.avail_out = 1;
    while (!ended_) {
      if (!inflateSome()) return false;
      if (z_.avail_out == 0) return false;
    }
    std::uint8_t check[4];
    return take(check, 4) && u32(check) == adler_;
  }

 private:
  // Inflates from the current chunk's rest into z_'s output, moving on to
  // the next IDAT when it is used up.
  bool inflateSome() {
    while (inLeft_ == 0)
      if (!nextIdat()) return false;
    z_.next_in = const_cast<Bytef*>(in_);
    z_.avail_in = uInt(inLeft_);
    const int status = inflate(&z_, Z_NO_FLUSH);
    in_ = z_.next_in;
    inLeft_ = z_.avail_in;
    if (status == Z_STREAM_END) ended_ = true;
    return status == Z_OK || status == Z_STREAM_END;
  }

  bool nextIdat() {
    if (!chunks_.next() || !chunks_.is("IDAT")) return false;
    in_ = chunks_.data();
    inLeft_ = chunks_.length();
    return true;
  }

  bool take(std::uint8_t* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      while (inLeft_ == 0)
        if (!nextIdat()) return false;
      out[i] = *in_++;
      --inLeft_;
    }
    return true;
  }

  PngChunks& chunks_;
  z_stream z_{};
  bool open_ = false;
  bool ended_ = false;
  const std::uint8_t* in_ = nullptr;
  std::size_t inLeft_ = 0;
  std::uint32_t adler_ = 1;
};

int paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int toLeft = std::abs(p - left);
  const int toUp = std::abs(p - up);
  const int toUpLeft = std::abs(p - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Undoes a row's filter in place: `prior` is the row above, unfiltered (all
// zeros above the first); a sample is 2 bytes, so "left" is 2 bytes back.
bool unfilter(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t size) {
  constexpr std::size_t kLeft = 2;
  switch (filter) {
    case 0: return true;
    case 1:
      for (std::size_t i = kLeft; i < size; ++i) row[i] = std::uint8_t(row[i] + row[i - kLeft]);
      return true;
    case 2:
      for (std::size_t i = 0; i < size; ++i) row[i] = std::uint8_t(row[i] + prior[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < size; ++i) {
        const int left = i >= kLeft ? row[i - kLeft] : 0;
        row[i] = std::uint8_t(row[i] + ((left + prior[i]) >> 1));
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < size; ++i) {
        const bool first = i < kLeft;
        row[i] = std::uint8_t(row[i] + paeth(first ? 0 : row[i - kLeft], prior[i], first ? 0 : prior[i - kLeft]));
      }
      return true;
    default: return false;
  }
}

}  // namespace

bool readGray16Png(const QByteArray& bytes, const std::function<bool(int width, int height)>& start,
                   const std::function<void(const std::uint16_t* row)>& row) {
  PngChunks chunks(bytes);
  if (!chunks.signature() || !chunks.next() || !chunks.is("IHDR") || chunks.length() != 13) return false;
  const std::uint8_t* header = chunks.data();
  const std::uint32_t width = u32(header);
  const std::uint32_t height = u32(header + 4);
  // 16-bit grey, deflate, adaptive filters, not interlaced.
  if (header[8] != 16 || header[9] != 0 || header[10] != 0 || header[11] != 0 || header[12] != 0) return false;
  if (width == 0 || height == 0 || !rasterSizeAllowed(width, height)) return false;
  // Up to the image data: a transparent grey (tRNS) makes another picture,
  // a chunk the decoder would have to understand is not skipped.
  for (;;) {
    if (!chunks.next()) return false;
    if (chunks.is("IDAT")) break;
    if (chunks.is("tRNS") || chunks.critical()) return false;
  }
  if (!start(int(width), int(height))) return false;

  IdatStream stream(chunks);
  if (!stream.begin()) return false;
  const std::size_t size = std::size_t(width) * 2;
  // Two lines, each a filter byte and a row, the unfiltered row above kept.
  std::vector<std::uint8_t> lines(2 * (size + 1), 0);
  std::uint8_t* line = lines.data();
  std::uint8_t* above = lines.data() + size + 1;
  std::vector<std::uint16_t> samples(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!stream.read(line, size + 1) || !unfilter(line[0], line + 1, above + 1, size)) return false;
    for (std::uint32_t x = 0; x < width; ++x) samples[x] = qFromBigEndian<quint16>(line + 1 + 2 * x);
    row(samples.data());
    std::swap(line, above);
  }
  return stream.end();
}

}  // namespace qiv
