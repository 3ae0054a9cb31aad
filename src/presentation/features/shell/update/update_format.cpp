/*
 * Turns an update's version, notes language and download size into display form for English or
 * Persian screens; updateMegabytes picks the number and formatMegabytes then writes it.
 */
#include "presentation/features/shell/update/update_format.h"

#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"

#include <QLocale>
#include <cmath>

namespace qiv {

QString displayVersion(const QString& version, bool persian) {
  const QString plain = withoutBidiControls(version).trimmed();
  if (!persian) return plain;
  return QChar(0x2066) + faDigits(plain) + QChar(0x2069);
}

Qt::LayoutDirection updateNotesDirection(const UpdateManifest& manifest, const QString& language) {
  return manifest.notesLanguageFor(language) == QStringLiteral("fa") ? Qt::RightToLeft : Qt::LeftToRight;
}

double updateMegabytes(qint64 bytes, std::optional<qint64> scale) {
  const qint64 reference = scale.value_or(bytes);
  const double megabytes = double(bytes) / 1e6;
  double shown = reference >= 10'000'000 ? std::round(megabytes) : std::round(megabytes * 10) / 10;
  // Without a scale, 40,000 bytes round to 0 and read 0.1 instead; with one, a running count may
  // still read 0 beside its total.
  if (shown == 0 && bytes > 0 && !scale) shown = 0.1;
  return shown;
}

QString formatMegabytes(double megabytes, bool persian) {
  const QLocale locale(persian ? QLocale::Persian : QLocale::English);
  return locale.toString(megabytes, 'f', megabytes == std::round(megabytes) ? 0 : 1);
}

}  // namespace qiv
