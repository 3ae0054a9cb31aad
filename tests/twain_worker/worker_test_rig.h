// The scripted DSM with the heap blocks and the thread queue it runs on, and
// an encoder for colour bitmaps that records what it was handed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_dsm.h"
#include "png_writer.h"
#include "twain_session.h"

namespace twain_worker::test {

class RecordingDibEncoder final : public DibEncoder {
 public:
  std::vector<std::uint8_t> encode(const void*, const void*) override {
    ++calls;
    return {'G', 'D', 'I'};
  }
  int calls = 0;
};

struct FakeRig {
  explicit FakeRig(FakeScenario scenario) : world(std::move(scenario), memory, messages) {}
  SessionPlatform session() { return SessionPlatform{&world, &memory, &messages, &encoder, 1}; }

  HeapGlobalMem memory;
  CondvarMessages messages;
  RecordingDibEncoder encoder;
  FakeDsmWorld world;
};

// The samples of a grey PNG as the worker writes it (one IDAT of stored
// blocks), with every checksum checked; the zlib and QImage tests show that
// real decoders read the same from these bytes, which lets the tests that run
// on every platform read them without a decoder library.
struct StoredPng {
  bool ok = false;
  std::uint32_t width = 0, height = 0;
  int depth = 0;
  std::vector<std::uint8_t> raw;  // the scanlines, filter bytes included
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t row = std::size_t(y) * (std::size_t(width) * (depth / 8) + 1) + 1;
    return depth == 8 ? raw[row + x] : std::uint32_t(raw[row + 2 * x]) << 8 | raw[row + 2 * x + 1];
  }
};

inline StoredPng readStoredPng(const std::vector<std::uint8_t>& png) {
  auto be = [&](std::size_t at) {
    return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
           png[at + 3];
  };
  StoredPng out;
  if (png.size() < 8 + 25 + 12) return out;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be(at);
    if (at + 12 + length > png.size() || png_crc32(png.data() + at + 4, length + 4) != be(at + 8 + length)) return {};
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    const std::uint8_t* data = png.data() + at + 8;
    if (type == "IHDR") {
      out.width = be(at + 8);
      out.height = be(at + 12);
      out.depth = data[8];
    } else if (type == "IDAT") {
      std::size_t i = 2;
      for (bool last = false; !last && i + 5 <= length;) {
        last = data[i] & 1;
        const std::size_t len = data[i + 1] | data[i + 2] << 8;
        if (std::size_t((data[i + 3] | data[i + 4] << 8) ^ 0xFFFF) != len || i + 5 + len > length) return {};
        out.raw.insert(out.raw.end(), data + i + 5, data + i + 5 + len);
        i += 5 + len;
      }
    } else if (type == "IEND") {
      out.ok = out.raw.size() == std::size_t(out.height) * (std::size_t(out.width) * (out.depth / 8) + 1);
      return out;
    }
    at += 12 + length;
  }
  return {};
}

}  // namespace twain_worker::test
