/*
 * Turns a patient's flat list of findings into the state of one tooth, the winners per surface and
 * the clinic days on which the chart changed. Winners go by effective time, with the id settling
 * what is still tied, so they do not hang on the input order. For a past day, endOfDay gives an
 * exclusive limit, historyAsOf or recordsAsOf filters by it, and the filtered list can go through
 * the same rules as the live one.
 */
#include "domain/charting/tooth_chart.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"

#include <QDate>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace qiv {
namespace {

bool isPlanned(const ClinicalRecord& r) { return ToothStatus::normalize(r.status) == ToothStatus::planned; }

int byAge(const ClinicalRecord& a, const ClinicalRecord& b) {
  if (ToothChart::newer(a, b)) return 1;
  if (ToothChart::newer(b, a)) return -1;
  return 0;
}

// Oldest first, so a forward loop that keeps overwriting its pick ends on the newest; wholeTooth
// relies on this.
void sortByAge(std::vector<ClinicalRecord>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return byAge(a, b) < 0; });
}

// ToothPaintPlan::of builds the same tooth/surface text by hand to look winners up, so the two
// must change together.
QString keyOf(const ClinicalRecord& r) { return QString::number(r.toothNumber) + u'/' + r.surfaceId; }

}  // namespace

// A planned implant or bridge still leaves the gap; any other status of the replacement closes it.
bool WholeToothState::showsGap() const {
  if (!loss) return false;
  if (!replacement) return true;
  return isPlanned(*replacement);
}

// Either sign is enough: a condition defined as whole-tooth counts even when stored on a single
// surface.
bool ToothChart::isWholeToothRecord(const ClinicalRecord& finding) {
  const auto* def = DentalConstants::conditionByCode(finding.conditionCode);
  return (def && def->wholeTooth) || finding.surfaceId == DentalConstants::whole;
}

bool ToothChart::isReplacement(const QString& code) { return code == u"IMPLANT" || code == u"BRIDGE"; }

// An extraction takes the tooth out only once completed; until then it is a layer on a tooth still
// present.
bool ToothChart::isLoss(const ClinicalRecord& r) {
  if (r.conditionCode == u"MISSING") return ToothStatus::isEstablished(r.status);
  if (r.conditionCode == u"EXTRACT") return ToothStatus::normalize(r.status) == ToothStatus::completed;
  return false;
}

// Codes not named here, MISSING among them, become other, which ToothPaintPlan::of draws as a
// marker.
WholeToothLayerKind ToothChart::kindOf(const QString& code) {
  if (code == u"RCT") return WholeToothLayerKind::endo;
  if (code == u"CROWN" || code == u"VENEER" || code == u"BRIDGE" || code == u"IMPLANT")
    return WholeToothLayerKind::restoration;
  if (code == u"EXTRACT") return WholeToothLayerKind::extraction;
  if (code == u"PERIAPICAL" || code == u"BONE_LOSS") return WholeToothLayerKind::pathology;
  return WholeToothLayerKind::other;
}

bool ToothChart::newer(const ClinicalRecord& a, const ClinicalRecord& b) {
  const DateTime ta = a.effectiveAt(), tb = b.effectiveAt();
  if (ta.microsecondsSinceEpoch() != tb.microsecondsSinceEpoch()) return ta > tb;
  return a.id > b.id;
}

bool ToothChart::beats(const ClinicalRecord& a, const ClinicalRecord& b) {
  const DateTime ta = a.effectiveAt(), tb = b.effectiveAt();
  if (ta.microsecondsSinceEpoch() != tb.microsecondsSinceEpoch()) return ta > tb;
  const int pa = ToothStatus::establishedPriority(a.status), pb = ToothStatus::establishedPriority(b.status);
  if (pa != pb) return pa > pb;
  return a.id > b.id;
}

// Works in passes over one age-sorted copy. The loss must be known before the layers are picked,
// since it decides which of them survive, and the replacement is chosen from the surviving layers.
WholeToothState ToothChart::wholeTooth(const std::vector<ClinicalRecord>& findings, int tooth) {
  std::vector<ClinicalRecord> sorted;
  for (const auto& f : findings)
    if (f.toothNumber == tooth && isWholeToothRecord(f)) sorted.push_back(f);
  sortByAge(sorted);

  WholeToothState state;
  for (const auto& f : sorted)
    if (isLoss(f)) state.loss = f;

  // Per condition, in order of first occurrence: its newest finding that is
  // not planned and its newest planned one.
  std::vector<QString> codes;
  for (const auto& f : sorted)
    if (std::find(codes.begin(), codes.end(), f.conditionCode) == codes.end()) codes.push_back(f.conditionCode);
  for (const QString& code : codes) {
    // Both point into sorted, which must not change while they are in use. The last match in age
    // order wins each.
    const ClinicalRecord* current = nullptr;
    const ClinicalRecord* planned = nullptr;
    for (const auto& f : sorted) {
      if (f.conditionCode != code) continue;
      (isPlanned(f) ? planned : current) = &f;
    }
    std::vector<ClinicalRecord> picks;
    if (current) picks.push_back(*current);
    if (planned) picks.push_back(*planned);
    sortByAge(picks);
    for (const auto& f : picks) {
      if (isLoss(f)) continue;
      // Strictly earlier only: a finding at the very instant of the loss stays. With an extraction
      // completed in 2022, a crown of 2020 goes, an implant completed in 2021 goes, and an implant
      // planned in 2021 stays.
      if (state.loss && f.effectiveAt() < state.loss->effectiveAt() &&
          !(isPlanned(f) && isReplacement(f.conditionCode)))
        continue;  // gone with the tooth; a planned replacement survives it
      state.layers.push_back({f, kindOf(f.conditionCode)});
    }
  }
  std::stable_sort(state.layers.begin(), state.layers.end(), [](const auto& a, const auto& b) {
    if (a.kind != b.kind) return int(a.kind) < int(b.kind);
    return byAge(a.record, b.record) < 0;
  });

  if (state.loss) {
    const WholeToothLayer* candidate = nullptr;
    for (const auto& layer : state.layers) {
      if (!isReplacement(layer.record.conditionCode)) continue;
      // The oldest implant or bridge that is not planned wins; the oldest planned one is taken
      // only when there is no other.
      if (!candidate || (isPlanned(candidate->record) && !isPlanned(layer.record))) candidate = &layer;
    }
    if (candidate) state.replacement = candidate->record;
  }
  return state;
}

// The order lists record a key when it gets its first winner, because QHash keeps no order.
// Planned 16/O, completed 21/B, completed 16/O gives 21/B, then 16/O once with both winners.
std::vector<ResolvedEntry> ToothChart::resolve(const std::vector<ClinicalRecord>& findings) {
  QHash<QString, ResolvedSurface> map;
  map.reserve(qsizetype(findings.size()));
  std::vector<QString> establishedOrder, plannedOrder;
  for (const auto& f : findings) {
    const QString status = ToothStatus::normalize(f.status);
    const bool planned = status == ToothStatus::planned;
    if (!planned && !ToothStatus::isEstablished(status)) continue;  // referred and watch mark no surface
    const QString key = keyOf(f);
    auto& s = map[key];
    if (planned) {
      if (!s.planned) plannedOrder.push_back(key);
      if (!s.planned || newer(f, *s.planned)) s.planned = f;
    } else {
      if (!s.established) establishedOrder.push_back(key);
      if (!s.established || beats(f, *s.established)) s.established = f;
    }
  }
  std::vector<ResolvedEntry> out;
  out.reserve(map.size());
  for (const auto& key : establishedOrder) out.push_back({key, map.value(key)});
  for (const auto& key : plannedOrder) {
    const auto& s = map[key];
    if (!s.established) out.push_back({key, s});
  }
  return out;
}

// A finding removed exactly at end still counts, while one recorded exactly at end does not.
std::vector<ClinicalRecord> ToothChart::historyAsOf(const std::vector<ChartedRecord>& history, const DateTime& end) {
  std::vector<ClinicalRecord> out;
  for (const auto& h : history)
    if (h.record.dateRecorded < end && (!h.removedAt || !(*h.removedAt < end))) out.push_back(h.record);
  return out;
}

std::vector<ClinicalRecord> ToothChart::recordsAsOf(const std::vector<ClinicalRecord>& findings, const DateTime& end) {
  std::vector<ClinicalRecord> out;
  for (const auto& f : findings)
    if (f.dateRecorded < end) out.push_back(f);
  return out;
}

namespace {

int offsetAt(const QTimeZone& zone, qint64 seconds) {
  return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

// A zone's offsets from UTC over a stretch of time, read once: asking the
// zone for each of thousands of days costs more than the rest of the work.
class ZoneOffsets {
 public:
  // Without transitions first_ stays empty, and at() then asks the zone each time.
  ZoneOffsets(const QTimeZone& zone, qint64 from, qint64 to) : zone_(zone) {
    if (!zone.hasTransitions()) return;
    first_ = offsetAt(zone, from);
    for (const auto& t :
         zone.transitions(QDateTime::fromSecsSinceEpoch(from, Qt::UTC), QDateTime::fromSecsSinceEpoch(to, Qt::UTC)))
      changes_.push_back({t.atUtc.toSecsSinceEpoch(), t.offsetFromUtc});
    from_ = from;
    to_ = to;
  }
  int at(qint64 seconds) const {
    if (!first_ || seconds < from_ || seconds > to_) return offsetAt(zone_, seconds);
    // Finds the first change after the moment; the one before it is in force, so a change applies
    // from its own second on.
    const auto next = std::upper_bound(changes_.begin(), changes_.end(), seconds,
                                       [](qint64 s, const auto& change) { return s < change.first; });
    return next == changes_.begin() ? *first_ : std::prev(next)->second;
  }

 private:
  // Held by reference: the zone must outlive this object, as the two local zones in days() do.
  const QTimeZone& zone_;
  std::optional<int> first_;
  qint64 from_ = 0, to_ = 0;
  std::vector<std::pair<qint64, int>> changes_;
};

}  // namespace

std::vector<DateTime> ToothChart::days(std::vector<DateTime> instants) {
  std::vector<DateTime> out;
  if (instants.empty()) return out;
  // The sort brings instants of one day together, so comparing with lastDay is enough to drop
  // repeats.
  std::sort(instants.begin(), instants.end(), [](const auto& a, const auto& b) { return a > b; });
  // A long history spans thousands of days. Within a stretch where the
  // clinic's offset from UTC holds, an instant's day is plain arithmetic; the
  // offset is read at the ends of each UTC day, and a day on which it changes
  // asks the clinic clock instant by instant.
  const QString name = ClinicClock::clinicZoneName().trimmed();
  QTimeZone clinic = name.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(name.toUtf8());
  if (!clinic.isValid()) clinic = QTimeZone::systemTimeZone();
  const QTimeZone device = QTimeZone::systemTimeZone();
  constexpr qint64 kDay = 86400;
  // Instants are sorted newest first; the readings below reach a day and 14 hours either side.
  const qint64 earliest = floorDiv(instants.back().millisecondsSinceEpoch(), 1000) - 3 * kDay;
  const qint64 latest = floorDiv(instants.front().millisecondsSinceEpoch(), 1000) + 3 * kDay;
  const ZoneOffsets clinicOffsets(clinic, earliest, latest), deviceOffsets(device, earliest, latest);
  std::optional<qint64> utcDay, lastDay;
  std::optional<int> steady;  // the clinic's offset through the current UTC day, when it holds
  for (const auto& t : instants) {
    const qint64 seconds = floorDiv(t.millisecondsSinceEpoch(), 1000);
    if (const qint64 d = floorDiv(seconds, kDay); d != utcDay) {
      utcDay = d;
      const int before = clinicOffsets.at(d * kDay), after = clinicOffsets.at(d * kDay + kDay - 1);
      steady = before == after ? std::optional<int>(before) : std::nullopt;
    }
    qint64 day;
    if (steady) {
      // With an offset of 3 hours, 22:30 UTC on day 0 is second 81000; adding 10800 gives 91800,
      // which is day 1. Rounding down matters before 1970: second -1 belongs to day -1, not day 0.
      day = floorDiv(seconds + *steady, kDay);
    } else {
      const DateTime today = ClinicClock::today(t);
      day = calendarDate(today).toJulianDay() - 2440588;
    }
    if (lastDay == day) continue;
    lastDay = day;
    // The day as the device's local midnight of that date; where the device's
    // offset changes around it, the calendar decides.
    const qint64 naive = day * kDay;
    // Local midnight lies at naive minus the offset, and offsets run from -12 to +14 hours, so 14
    // hours either side covers it. Day 1 at an offset of 3 hours starts at 86400 - 10800 = 75600.
    const int early = deviceOffsets.at(naive - 14 * 3600), late = deviceOffsets.at(naive + 14 * 3600);
    if (early == late) {
      out.push_back(DateTime::fromMicrosecondsSinceEpoch((naive - early) * 1000000, false));
    } else {
      const QDate date = QDate::fromJulianDay(day + 2440588);  // day 0 is 1 January 1970
      out.push_back(DateTime::local(date.year(), date.month(), date.day()));
    }
  }
  return out;
}

// A removal changes the chart too, so a removed finding adds a second instant; on the same day
// both count once.
std::vector<DateTime> ToothChart::historyDays(const std::vector<ChartedRecord>& history) {
  std::vector<DateTime> instants;
  instants.reserve(history.size() * 2);
  for (const auto& h : history) {
    instants.push_back(h.record.dateRecorded);
    if (h.removedAt) instants.push_back(*h.removedAt);
  }
  return days(std::move(instants));
}

std::vector<DateTime> ToothChart::chartedDays(const std::vector<ClinicalRecord>& findings) {
  std::vector<DateTime> instants;
  instants.reserve(findings.size());
  for (const auto& f : findings) instants.push_back(f.dateRecorded);
  return days(std::move(instants));
}

// The result is an exclusive limit, matching the strict comparisons in historyAsOf and
// recordsAsOf. At a month's end day() + 1 is past its last day, so this relies on DateTime::local
// carrying over.
DateTime ToothChart::endOfDay(const DateTime& day) {
  return ClinicClock::dayStart(DateTime::local(day.year(), day.month(), day.day() + 1));
}

}  // namespace qiv
