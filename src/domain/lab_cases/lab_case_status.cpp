/*
 * Reduces free status text to one of four codes by its opening letters, and derives the other
 * answers from that code.
 */
#include "domain/lab_cases/lab_case_status.h"

namespace qiv {

QString LabCaseStatus::normalize(const QString& status) {
  const QString t = status.trimmed().toLower();
  if (t.startsWith(u"receiv")) return QStringLiteral("Received");
  if (t.startsWith(u"seat")) return QStringLiteral("Seated");
  if (t.startsWith(u"complet")) return QStringLiteral("Completed");
  // Blank or unknown text ends here too, so such a case counts as still out.
  return QStringLiteral("Sent");
}

bool LabCaseStatus::isDone(const QString& status) {
  const QString n = normalize(status);
  return n == u"Seated" || n == u"Completed";
}

QString LabCaseStatus::choiceOf(const QString& status) {
  const QString n = normalize(status);
  return n == u"Completed" ? QStringLiteral("Seated") : n;
}

}  // namespace qiv
