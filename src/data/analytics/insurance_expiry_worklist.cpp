/*
 * Works out on the database thread which active coverages have run out or will within 30 days, and
 * who in the household has a visit coming. The read narrows in steps: coverages by expiry day,
 * then live holders, then the households of family coverages, then visits up to the horizon. Once
 * coverages without a live holder are dropped, `rows`, `households` and `expired` are matched by
 * index, so the order of `rows` must stay fixed from there on. People, family heads and next
 * visits sit in hashes by id that the later steps look into.
 */
#include "data/analytics/insurance_expiry_worklist.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/analytics_sql.h"
#include "data/analytics/operations_rules.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/patient_coverages_table.h"
#include "domain/insurance/coverage_rules.h"
#include "domain/patients/patient_records.h"

#include <QDate>
#include <algorithm>

namespace qiv {

namespace {

// A live patient as this list needs one. Deleted patients are not read into `people`, so an id
// missing there has no live row.
struct Person {
  QString name;
  QString status;
  std::optional<QString> familyId;
};

// Values in the order of `ids`, one for each mark that `placeholders` makes for the same slice.
SqlParams paramsOf(const QStringList& ids) {
  SqlParams params;
  for (const QString& id : ids) params.push_back(id);
  return params;
}

}  // namespace

QCoro::Task<QList<ExpiringCoverage>> InsuranceExpiryWorklist::list(DateTime now) {
  const DateTime day = ClinicClock::today(now);
  const DateTime::Fields f = day.fields();
  // The day may run past the month's end here, and DateTime::local has to carry it over: 10 May
  // gives 40 May, that is 9 June. The horizon day itself is out, so a card that runs out on 8 June
  // is listed and one of 9 June is not.
  const DateTime horizon = DateTime::local(f.year, f.month, f.day + 30);
  co_return co_await db_.run([day, horizon](Connection& c) {
    QList<ExpiringCoverage> out;
    const QDate horizonDate = calendarDate(horizon);
    std::vector<PatientCoverageRow> rows;
    // The stored instant is taken to its nearest day here and again in the final sort, so both
    // judge a card by the same day. There is no lower bound: a card that ran out years ago passes
    // here and is held back later if nobody it covers is coming.
    for (auto& row : c.selectRows<PatientCoveragesTable>(
             QStringLiteral("WHERE deleted = 0 AND active = 1 AND expiry_date IS NOT NULL")))
      if (calendarDate(SyncDate::nearestDay(*row.expiryDate)) < horizonDate) rows.push_back(std::move(row));
    if (rows.empty()) return out;

    QStringList holderIds;
    for (const auto& row : rows)
      if (!holderIds.contains(row.patientId)) holderIds.append(row.patientId);
    QHash<QString, Person> people;
    // `column` goes into the SQL as text while the ids are bound, so pass nothing but a fixed
    // column name. The second call, by family, adds the households to the same map.
    auto readPeople = [&c, &people](const QString& column, const QStringList& ids) {
      analytics_sql::inSlices(ids, [&](const QStringList& slice) {
        c.query(QStringLiteral("SELECT id, first_name, last_name, status, family_id FROM patients WHERE deleted = 0 "
                               "AND %1 IN (%2)")
                    .arg(column, analytics_sql::placeholders(slice.size())),
                paramsOf(slice), [&people](const ResultRow& r) {
                  people.insert(r.text(0), {OperationsRules::displayName(r.text(1), r.text(2)), r.text(3),
                                            analytics_sql::optionalTextAt(r, 4)});
                });
      });
    };
    readPeople(QStringLiteral("id"), holderIds);
    // Has to come before `households` and `expired` are filled: a row removed after that would put
    // the indexes out of step.
    std::erase_if(rows, [&people](const PatientCoverageRow& row) { return !people.contains(row.patientId); });
    if (rows.empty()) return out;

    // Households of the holders of family coverages.
    QStringList familyIds;
    for (const auto& row : rows) {
      if (!row.coversFamily) continue;
      const auto family = nonEmptyId(people.value(row.patientId).familyId);
      if (family && !familyIds.contains(*family)) familyIds.append(*family);
    }
    // A deleted family has no entry and a family without a head has an empty value; `heads.value`
    // gives std::nullopt for both.
    QHash<QString, std::optional<QString>> heads;
    QHash<QString, QStringList> members;  // family id -> patient ids, in reading order
    if (!familyIds.isEmpty()) {
      analytics_sql::inSlices(familyIds, [&](const QStringList& slice) {
        c.query(QStringLiteral("SELECT id, head_of_household_patient_id FROM families WHERE deleted = 0 AND id IN (%1)")
                    .arg(analytics_sql::placeholders(slice.size())),
                paramsOf(slice),
                [&heads](const ResultRow& r) { heads.insert(r.text(0), analytics_sql::optionalTextAt(r, 1)); });
      });
      readPeople(QStringLiteral("family_id"), familyIds);
      for (auto it = people.cbegin(); it != people.cend(); ++it)
        if (it->familyId && familyIds.contains(*it->familyId)) members[*it->familyId].append(it.key());
      // A QHash is walked in no fixed order, so the ids are sorted to give the same list on each
      // run. That order decides between members whose visit time and name are equal.
      for (QStringList& list : members) std::sort(list.begin(), list.end());
    }
    // The other live members a family coverage reaches, without the holder. Empty for a coverage
    // of one person, for a holder without a family, and when `familyPolicyReachesHousehold` says
    // no.
    auto household = [&](const PatientCoverageRow& row) {
      QStringList out;
      if (!row.coversFamily) return out;
      const auto family = nonEmptyId(people.value(row.patientId).familyId);
      if (!family || !familyPolicyReachesHousehold(heads.value(*family), row.patientId)) return out;
      for (const QString& id : members.value(*family))
        if (id != row.patientId) out.append(id);
      return out;
    };

    QStringList lookup;
    std::vector<QStringList> households;
    std::vector<bool> expired;
    for (const auto& row : rows) {
      households.push_back(household(row));
      expired.push_back(CoverageExpiry::isExpired(row.expiryDate, day));
      // The holder's visits matter just for an expired card, since a card still running is kept by
      // status. The other members' visits are needed in both cases, for the names shown.
      if (expired.back() && !lookup.contains(row.patientId)) lookup.append(row.patientId);
      for (const QString& id : households.back())
        if (!lookup.contains(id)) lookup.append(id);
    }
    QHash<QString, DateTime> nextVisit;
    if (!lookup.isEmpty()) {
      const DateTime from = ClinicClock::dayStart(day);
      const DateTime to = ClinicClock::dayStart(horizon);
      analytics_sql::inSlices(lookup, [&](const QStringList& slice) {
        // The two bounds are bound ahead of the ids: a slice of 900 ids makes 902 values, still
        // under the 999 that SQLite takes.
        SqlParams params{analytics_sql::ceilSeconds(from), analytics_sql::ceilSeconds(to)};
        for (const QString& id : slice) params.push_back(id);
        c.query(QStringLiteral("SELECT patient_id, start_time, status, visit_status, confirmation_status "
                               "FROM appointments WHERE deleted = 0 AND start_time >= ? AND start_time < ? "
                               "AND patient_id IN (%1)")
                    .arg(analytics_sql::placeholders(slice.size())),
                params, [&](const ResultRow& r) {
                  const DateTime start = analytics_sql::instantAt(r, 1);
                  if (!OperationsRules::insuranceStillComing(analytics_sql::optionalTextAt(r, 4), r.text(2), start,
                                                             from, r.text(3)))
                    return;
                  // The query sets no order, so an earlier start replaces a later one and the
                  // soonest visit stays.
                  auto it = nextVisit.find(r.text(0));
                  if (it == nextVisit.end() || start.isBefore(*it)) nextVisit.insert(r.text(0), start);
                });
      });
    }

    for (size_t i = 0; i < rows.size(); ++i) {
      const PatientCoverageRow& row = rows[i];
      QStringList covered{row.patientId};
      covered += households[i];
      // An expired card stays while somebody it covers has an entry in `nextVisit`. One still
      // running stays unless everybody it covers is archived, so an archived holder with one
      // active member reached by the coverage is still listed.
      const bool keep =
          expired[i]
              ? std::any_of(covered.begin(), covered.end(), [&](const QString& id) { return nextVisit.contains(id); })
              : std::any_of(covered.begin(), covered.end(), [&](const QString& id) {
                  return PatientStatus::normalize(people.value(id).status) != PatientStatus::archived;
                });
      if (!keep) continue;
      QStringList coming;
      for (const QString& id : households[i])
        if (nextVisit.contains(id)) coming.append(id);
      std::stable_sort(coming.begin(), coming.end(), [&](const QString& a, const QString& b) {
        const DateTime va = nextVisit.value(a), vb = nextVisit.value(b);
        if (va != vb) return va < vb;
        return compareCollated(people.value(a).name, people.value(b).name) < 0;
      });
      QStringList names;
      for (const QString& id : coming) names.append(people.value(id).name);
      PatientCoverage coverage;
      coverage.id = row.id;
      coverage.patientId = row.patientId;
      coverage.payerId = row.payerId;
      coverage.payerNameEn = row.payerNameEn;
      coverage.payerNameFa = row.payerNameFa;
      coverage.kind = row.kind;
      coverage.expiryDate = row.expiryDate;
      coverage.active = row.active;
      coverage.coversFamily = row.coversFamily;
      out.append({coverage, people.value(row.patientId).name, expired[i], names});
    }
    // The expiry dates can be read without a test, because the query let no null through.
    std::stable_sort(out.begin(), out.end(), [](const ExpiringCoverage& a, const ExpiringCoverage& b) {
      if (a.expired != b.expired) return a.expired;
      const QDate da = calendarDate(SyncDate::nearestDay(*a.coverage.expiryDate));
      const QDate dbb = calendarDate(SyncDate::nearestDay(*b.coverage.expiryDate));
      if (da != dbb) return da < dbb;
      return compareCollated(a.patientName, b.patientName) < 0;
    });
    return out;
  });
}

}  // namespace qiv
