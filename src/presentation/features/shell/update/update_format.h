#pragma once

#include "domain/update/update_types.h"

#include <QString>
#include <optional>

namespace qiv {

// A version for display: bidirectional controls dropped and trimmed; in
// Persian with Persian digits, inside a left-to-right isolate.
QString displayVersion(const QString& version, bool persian);
// Right to left when the notes shown for `language` are the Persian ones.
Qt::LayoutDirection updateNotesDirection(const UpdateManifest& manifest, const QString& language);
// A size in megabytes (10^6 bytes) for display: whole megabytes from 10 MB of
// the reference (the scale, else the size), tenths below; a small non-empty
// download without a scale never reads 0.
double updateMegabytes(qint64 bytes, std::optional<qint64> scale = std::nullopt);
// That number in the language's digits and decimal sign.
QString formatMegabytes(double megabytes, bool persian);

}  // namespace qiv
