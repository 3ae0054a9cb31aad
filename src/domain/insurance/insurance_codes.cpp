#include "domain/insurance/insurance_codes.h"

namespace qiv {

QString PayerKind::normalize(const QString& kind) {
  const QString t = kind.trimmed().toLower();
  return t == u"basic" ? t : QStringLiteral("supplementary");
}

QString ClaimStatus::normalize(const QString& status) {
  const QString t = status.trimmed().toLower();
  if (t == u"sent" || t == u"submitted") return QStringLiteral("submitted");
  if (t == u"paid" || t == u"denied") return t;
  return QStringLiteral("draft");
}

}  // namespace qiv
