#pragma once

#include <QString>
#include <optional>

namespace qiv {

// The two prescription status codes and the rules that bring any stored
// status text back to one of them.
struct RxStatus {
  static inline const QString draft = QStringLiteral("draft");
  static inline const QString signedStatus = QStringLiteral("signed");

  // Trimmed and lower-cased; anything but "draft" or "signed" is a draft.
  static QString normalize(const QString& text);
  // A row without a status predates drafts and reads as signed.
  static QString normalizeLegacy(const std::optional<QString>& text);
};

}  // namespace qiv
