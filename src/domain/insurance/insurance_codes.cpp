/*
 * Reads payer kinds and claim statuses into fixed codes and holds the moves between statuses.
 * Moves are judged on normalized codes, so case and outer spaces do not matter.
 */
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

QStringList ClaimStatus::movesFrom(const QString& status) {
  const QString s = normalize(status);
  if (s == u"draft") return {QStringLiteral("submitted")};
  if (s == u"submitted") return {QStringLiteral("paid"), QStringLiteral("denied")};
  return {QStringLiteral("submitted")};  // paid and denied go back to submitted
}

bool ClaimStatus::canMove(const QString& from, const QString& to) {
  const QString target = normalize(to);
  // movesFrom never lists draft, so reopening is decided here. An unknown target reads as draft
  // and takes this branch too; draft to draft is refused.
  if (target == u"draft") return canReopen(from);
  return movesFrom(from).contains(target);
}

}  // namespace qiv
