#include "domain/follow_ups/follow_up_rules.h"

#include "core/utils/clinic_clock.h"
#include "domain/entities/status_codes.h"
#include "domain/follow_ups/follow_up_catalog.h"

#include <QDate>
#include <QMap>

namespace qiv {
namespace FollowUpRules {

namespace {

constexpr int kUnclosedDays = 14;

bool visitClosed(const QString& status) {
  return status == VisitStatus::completed || status == VisitStatus::checkedOut || status == VisitStatus::noShow ||
         status == VisitStatus::cancelled;
}

// A verdict carries the stored case as it is, due today.
FollowUpDraft verdictOf(const FuStoredCase& stored, const DateTime& today, const QString& status,
                        std::optional<QString> closedReason = std::nullopt) {
  FollowUpDraft d;
  d.id = stored.id;
  d.kind = stored.kind;
  d.status = status;
  d.anchor = today;
  d.patientId = stored.patientId;
  d.sourceId = stored.sourceId;
  d.reason = stored.reason;
  d.closedReason = std::move(closedReason);
  return d;
}

}  // namespace

QList<FollowUpDraft> unclosedDrafts(const QList<FuVisit>& visits, const DateTime& now) {
  const QDate today = calendarDate(ClinicClock::dayOf(now));
  const QDate first = today.addDays(-kUnclosedDays);
  QMap<QDate, int> open;
  for (const FuVisit& v : visits) {
    const QDate day = calendarDate(ClinicClock::dayOf(v.start));
    if (day < first || day >= today || visitClosed(VisitStatus::normalize(v.status))) continue;
    ++open[day];
  }
  QList<FollowUpDraft> out;
  for (auto it = open.cbegin(); it != open.cend(); ++it) {
    const QString key = FollowUpCatalog::dayKey(dayFromDate(it.key()));
    FollowUpDraft d;
    d.id = QStringLiteral("visits_unclosed:") + key;
    d.kind = FollowUpKind::visitsUnclosed;
    d.anchor = dayFromDate(it.key().addDays(1));
    d.sourceId = key;
    d.reason = Json{{"day", key.toStdString()}, {"count", it.value()}};
    d.handlerRole = QStringLiteral("receptionist");
    out.append(std::move(d));
  }
  return out;
}

std::optional<FollowUpDraft> resolveUnclosedOrphan(const FuStoredCase& stored, const DateTime& now) {
  if (stored.kind != FollowUpKind::visitsUnclosed) return std::nullopt;
  const DateTime today = ClinicClock::dayOf(now);
  const auto day = stored.sourceId ? FollowUpCatalog::parseDayKey(*stored.sourceId) : std::nullopt;
  if (day && calendarDate(*day) < calendarDate(today).addDays(-kUnclosedDays))
    return verdictOf(stored, today, QStringLiteral("expired"));
  return verdictOf(stored, today, QStringLiteral("done"));
}

}  // namespace FollowUpRules
}  // namespace qiv
