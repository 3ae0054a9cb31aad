/*
 * Strips bidi controls from a path, then wraps it in one left-to-right isolate.
 */
#include "core/utils/isolated_path.h"

#include "core/utils/text_helpers.h"

namespace qiv {

QString isolatedPath(QStringView path) {
  const QString clean = withoutBidiControls(path);
  if (clean.isEmpty()) return {};
  return QChar(0x2066) + clean + QChar(0x2069);
}

}  // namespace qiv
