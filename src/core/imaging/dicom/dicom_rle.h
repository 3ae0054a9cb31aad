#pragma once

#include <QByteArrayView>
#include <optional>
#include <vector>

namespace qiv {

// The byte planes of one RLE Lossless frame, each exactly pixelCount bytes
// (a short segment is padded with zeros); nothing when the header is out of
// range. Nothing is allocated before the header has been checked, and only
// the first `planes` segments are unpacked (those the pixels use).
std::optional<std::vector<std::vector<unsigned char>>> decodeRleSegments(QByteArrayView frame, qint64 pixelCount,
                                                                         int planes = 15);

}  // namespace qiv
