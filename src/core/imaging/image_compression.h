#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

namespace qiv {

// A picture made ready to leave the device (consult images at 1024,
// prescription photos at 1600): upright as its EXIF orientation says, at most
// `maxDimension` on its longer side, re-encoded as JPEG at quality 85 with no
// metadata at all (no date, device or location). Bytes that are no picture
// come back unchanged, as does anything the re-encoding cannot make. Large
// inputs (256 KiB and more) are re-encoded on a worker. Never fails.
QCoro::Task<QByteArray> compressImageForUpload(QByteArray bytes, int maxDimension = 1024);

// The re-encoding itself: the JPEG bytes, or none when the bytes do not
// decode to a picture. Pure; safe on any thread.
std::optional<QByteArray> reencodeForUpload(const QByteArray& bytes, int maxDimension);

}  // namespace qiv
