#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace qiv {

// A film's 16-bit grey samples (`height` rows of `width`, host order) as the
// PNG the app keeps of it: unfiltered rows in stored deflate blocks. Sensor
// noise leaves deflate little to win on a film while costing a second to
// write one; unfiltered, stored rows are written and read at the speed of
// memory. Empty for an empty or oversized picture.
QByteArray encodeGray16Png(const std::uint16_t* samples, int width, int height);

// Reads a non-interlaced 16-bit grey PNG without transparency row by row:
// `start` is told its size first and may refuse it, then `row` is handed
// each row's samples in host order as it is inflated, no full-size buffer
// in between. Any filter and deflate level is read; every chunk's CRC and
// the stream's Adler-32 are checked. False, possibly after some rows, for
// any other picture and for damaged or unusual bytes (a bad checksum, a
// short stream, data after the last row): those are for the general
// decoder, which knows every other form and how lenient to be.
bool readGray16Png(const QByteArray& bytes, const std::function<bool(int width, int height)>& start,
                   const std::function<void(const std::uint16_t* row)>& row);

}  // namespace qiv
