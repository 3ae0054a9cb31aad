/*
 * Ranks severity texts by exact, case-sensitive match, so "Critical" ranks 0.
 */
#include "domain/alerts/patient_alert_repository.h"

namespace qiv {

int alertSeverityRank(const QString& severity) {
  if (severity == u"critical") return 2;
  if (severity == u"warning") return 1;
  return 0;
}

}  // namespace qiv
