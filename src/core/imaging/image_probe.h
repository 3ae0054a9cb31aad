#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qiv {

enum class ImageVerdict { ok, heic, unreadable };

// What an imported picture is: readable (with the extension it is stored
// under and the capture time its EXIF data gives), a HEIC photo (refused with
// its own message) or unreadable.
struct ImageInspection {
  ImageVerdict verdict = ImageVerdict::unreadable;
  std::optional<QString> extension;
  std::optional<DateTime> takenAt;

  bool operator==(const ImageInspection&) const = default;
};

// Never throws; reads the header only, not the pixels.
ImageInspection inspectImageBytes(const QByteArray& bytes, const DateTime& now);

// "2024:03:05 14:22:10" or "2024-03-05T14:22:10" as a local time; nothing for
// an impossible date, a year before 1990, or more than a day after now.
std::optional<DateTime> parseExifDate(const QString& text, const DateTime& now);

}  // namespace qiv
