/*
 * Folds status text into one of two codes: blank or unknown text becomes a draft, absent text
 * signed.
 */
#include "domain/prescriptions/rx_status.h"

namespace qiv {

QString RxStatus::normalize(const QString& text) {
  const QString s = text.trimmed().toLower();
  return s == signedStatus ? signedStatus : draft;
}

QString RxStatus::normalizeLegacy(const std::optional<QString>& text) { return text ? normalize(*text) : signedStatus; }

}  // namespace qiv
