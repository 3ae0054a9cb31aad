/*
 * Reads the contact rules per kind and works out which step of a follow-up's series is next.
 * upcomingStep and nextStep both take their start day and steps from seriesOf, turn each step into
 * a calendar day and compare it with today, one looking past today and the other up to and
 * including it. Neither sorts, so both rely on the steps being listed by rising day.
 */
#include "domain/follow_ups/follow_up_cadence.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/follow_ups/follow_up_catalog.h"

#include <QDate>

namespace qiv {

namespace {

bool isNumber(const Json& v) { return v.is_number(); }

// A value the file may leave out but, when present, must be of its type.
void requireNumberOrAbsent(const Json& object, const char* key) {
  // A key holding null counts as present and throws too.
  auto it = object.find(key);
  if (it != object.end() && !isNumber(*it)) throw JsonShapeError();
}

// Lenient where the other fields are strict: a malformed entry is dropped and the rest of the
// series stays.
QList<CadenceStep> stepsOf(const Json& kind, const char* key) {
  QList<CadenceStep> out;
  auto it = kind.find(key);
  if (it == kind.end() || !it->is_array()) return out;
  for (const Json& entry : *it) {
    if (!entry.is_object()) continue;
    auto n = entry.find("n");
    auto day = entry.find("day");
    auto message = entry.find("message");
    if (n == entry.end() || day == entry.end() || message == entry.end()) continue;
    // A step needs a text `message` to count, though the text itself is not kept.
    if (!n->is_number() || !day->is_number() || !message->is_string()) continue;
    const auto nValue = jsonNumberAsInt(*n);
    const auto dayValue = jsonNumberAsInt(*day);
    if (!nValue || !dayValue) continue;
    out.append({int(*nValue), int(*dayValue)});
  }
  return out;
}

}  // namespace

std::optional<FollowUpCadence> FollowUpCadence::fromJson(const QString& text) {
  FollowUpCadence cadence;
  const auto parsed = tryParseJson(text);
  if (!parsed || !parsed->is_object()) return cadence;
  const Json& root = *parsed;
  // The checks throw from several depths into one catch, so a half-filled cadence is never
  // returned.
  try {
    requireNumberOrAbsent(root, "version");
    requireNumberOrAbsent(root, "late_days");
    if (auto late = root.find("late_days"); late != root.end())
      cadence.lateDays = int(jsonNumberAsInt(*late).value_or(14));
    // The quiet hours are only checked for their type; nothing of them enters the cadence.
    if (auto quiet = root.find("quiet"); quiet != root.end()) {
      if (!quiet->is_object()) throw JsonShapeError();
      requireNumberOrAbsent(*quiet, "from_hour");
      requireNumberOrAbsent(*quiet, "to_hour");
    }
    auto kinds = root.find("kinds");
    if (kinds != root.end() && kinds->is_object()) {
      for (auto it = kinds->begin(); it != kinds->end(); ++it) {
        if (!it->is_object()) continue;
        if (auto category = it->find("category"); category != it->end() && !category->is_string())
          throw JsonShapeError();
        // A kind without valid steps is still stored, so seriesOf finds it but both step searches
        // come back empty.
        cadence.kinds.insert(QString::fromStdString(it.key()),
                             CadenceKind{stepsOf(*it, "steps"), stepsOf(*it, "missed_steps")});
      }
    }
  } catch (const JsonShapeError&) {
    return std::nullopt;
  }
  return cadence;
}

std::optional<CadenceSeries> FollowUpCadence::seriesOf(const DateTime& anchor, const QString& kindCode,
                                                       const Json& reason) const {
  auto kind = kinds.constFind(kindCode);
  if (kind == kinds.cend()) return std::nullopt;
  // A "missed" follow-up keeps its own steps and anchor. For other kinds, a missing or unreadable
  // "missedOn" falls through to the ordinary series.
  if (!kind->missedSteps.isEmpty() && kindCode != u"missed" && reason.is_object()) {
    auto missedOn = reason.find("missedOn");
    if (missedOn != reason.end() && missedOn->is_string()) {
      if (auto day = FollowUpCatalog::parseDayKey(QString::fromStdString(missedOn->get<std::string>())))
        return CadenceSeries{*day, kind->missedSteps};
    }
  }
  return CadenceSeries{dayOf(anchor), kind->steps};
}

std::optional<CadenceNext> FollowUpCadence::upcomingStep(const DateTime& anchor, const QString& kindCode,
                                                         std::optional<int> lastSent, const Json& reason,
                                                         const DateTime& now) const {
  const auto series = seriesOf(anchor, kindCode, reason);
  if (!series) return std::nullopt;
  const QDate today = calendarDate(now);
  for (const CadenceStep& step : series->steps) {
    if (lastSent && step.n <= *lastSent) continue;
    const DateTime day = addDays(series->start, step.day);
    // With steps on days 1, 3 and 7 and today being day 3, this gives day 7; the step due today
    // belongs to nextStep.
    if (calendarDate(day) > today) return CadenceNext{day, false, step};
  }
  return std::nullopt;
}

std::optional<CadenceNext> FollowUpCadence::nextStep(const DateTime& anchor, const QString& kindCode,
                                                     std::optional<int> lastSent, const Json& reason,
                                                     const std::optional<DateTime>& since, const DateTime& now) const {
  const auto series = seriesOf(anchor, kindCode, reason);
  if (!series) return std::nullopt;
  const DateTime today = dayOf(now);
  std::optional<CadenceNext> candidate;
  for (const CadenceStep& step : series->steps) {
    if (lastSent && step.n <= *lastSent) continue;
    const DateTime day = addDays(series->start, step.day);
    if (calendarDate(day) > calendarDate(today)) continue;
    // Later due steps overwrite earlier ones: with days 1, 3 and 7 on day 4 and nothing sent, day
    // 3 wins and day 1 is passed over.
    candidate = CadenceNext{day, false, step};
  }
  if (!candidate) return std::nullopt;
  // This has to precede the lateness test, or old backlog would be dropped instead of marked. A
  // step due on the very day of `since` is not backlog.
  if (since && calendarDate(candidate->day) < calendarDate(ClinicClock::today(*since))) {
    candidate->backlog = true;
    return candidate;
  }
  // With 14 late days, a step 14 days overdue is still returned and one 15 days overdue is not.
  if (daysBetween(candidate->day, today) > lateDays) return std::nullopt;
  return candidate;
}

int FollowUpCadence::daysBetween(const DateTime& a, const DateTime& b) {
  // Negative when b's date is the earlier one; the time of day plays no part.
  return int(calendarDate(a).daysTo(calendarDate(b)));
}

}  // namespace qiv
