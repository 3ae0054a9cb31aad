#include "domain/charting/tooth_chart.h"

#include "core/utils/clinic_clock.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"

#include <algorithm>
#include <map>

namespace qiv {
namespace {

bool isPlanned(const ClinicalRecord& r) { return ToothStatus::normalize(r.status) == ToothStatus::planned; }

int byAge(const ClinicalRecord& a, const ClinicalRecord& b) {
  if (ToothChart::newer(a, b)) return 1;
  if (ToothChart::newer(b, a)) return -1;
  return 0;
}

void sortByAge(std::vector<ClinicalRecord>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return byAge(a, b) < 0; });
}

QString keyOf(const ClinicalRecord& r) { return QString::number(r.toothNumber) + u'/' + r.surfaceId; }

}  // namespace

bool WholeToothState::showsGap() const {
  if (!loss) return false;
  if (!replacement) return true;
  return isPlanned(*replacement);
}

bool ToothChart::isWholeToothRecord(const ClinicalRecord& finding) {
  const auto* def = DentalConstants::conditionByCode(finding.conditionCode);
  return (def && def->wholeTooth) || finding.surfaceId == DentalConstants::whole;
}

bool ToothChart::isReplacement(const QString& code) { return code == u"IMPLANT" || code == u"BRIDGE"; }

bool ToothChart::isLoss(const ClinicalRecord& r) {
  if (r.conditionCode == u"MISSING") return ToothStatus::isEstablished(r.status);
  if (r.conditionCode == u"EXTRACT") return ToothStatus::normalize(r.status) == ToothStatus::completed;
  return false;
}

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
      if (!candidate || (isPlanned(candidate->record) && !isPlanned(layer.record))) candidate = &layer;
    }
    if (candidate) state.replacement = candidate->record;
  }
  return state;
}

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

std::vector<DateTime> ToothChart::days(std::vector<DateTime> instants) {
  std::sort(instants.begin(), instants.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<DateTime> out;
  // One clinic-clock conversion per distinct day: later instants of the day
  // just found fall at or after its start.
  std::optional<DateTime> start;
  for (const auto& t : instants) {
    if (start && !(t < *start)) continue;
    const DateTime day = ClinicClock::today(t);
    if (out.empty() || out.back() != day) out.push_back(day);
    start = ClinicClock::dayStart(day);
  }
  return out;
}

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

DateTime ToothChart::endOfDay(const DateTime& day) {
  return ClinicClock::dayStart(DateTime::local(day.year(), day.month(), day.day() + 1));
}

}  // namespace qiv
