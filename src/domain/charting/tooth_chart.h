#pragma once

#include "domain/entities/clinical_record.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

// A finding with the moment it left the chart (none while it is live): the
// history form of the chart.
struct ChartedRecord {
  ClinicalRecord record;
  std::optional<DateTime> removedAt;
  friend bool operator==(const ChartedRecord&, const ChartedRecord&) = default;
};

// The declaration order is the order of a tooth's whole-tooth layers.
enum class WholeToothLayerKind { endo, restoration, extraction, pathology, other };

struct WholeToothLayer {
  ClinicalRecord record;
  WholeToothLayerKind kind = WholeToothLayerKind::other;
  friend bool operator==(const WholeToothLayer&, const WholeToothLayer&) = default;
};

// What the whole-tooth findings of one tooth make of it.
struct WholeToothState {
  // The newest finding that took the tooth out of the mouth.
  std::optional<ClinicalRecord> loss;
  // The implant or bridge in its place; only with a loss.
  std::optional<ClinicalRecord> replacement;
  std::vector<WholeToothLayer> layers;

  // The tooth is drawn as an empty space until a replacement is placed.
  bool showsGap() const;
};

// The winners of one tooth surface, kept apart for established and planned work.
struct ResolvedSurface {
  std::optional<ClinicalRecord> established;
  std::optional<ClinicalRecord> planned;
};

// A key of `ToothChart::resolve` with its winners, in the map's order.
struct ResolvedEntry {
  QString key;  // "16/O", "21/WHOLE": the tooth and the surface as stored
  ResolvedSurface surface;
};

// The rules that turn a patient's findings into what the chart shows. Findings
// are never edited in place: every view of a tooth goes through these, so that
// the 2D chart, the 3D scene, documents and plans agree.
class ToothChart {
 public:
  static WholeToothState wholeTooth(const std::vector<ClinicalRecord>& findings, int tooth);
  static bool isWholeToothRecord(const ClinicalRecord& finding);
  static bool isReplacement(const QString& conditionCode);
  // Per tooth and surface, in insertion order: first the keys with an
  // established winner, then those with only a planned one.
  static std::vector<ResolvedEntry> resolve(const std::vector<ClinicalRecord>& findings);

  // The findings on the chart just before `end`: charted before it and not yet
  // taken off at it. A past day is viewed with `end` the start of the next
  // clinic day, so everything of that day counts and nothing of the next.
  static std::vector<ClinicalRecord> historyAsOf(const std::vector<ChartedRecord>& history, const DateTime& end);
  // The same from the live findings only (while no history is loaded); it
  // cannot bring back removed findings.
  static std::vector<ClinicalRecord> recordsAsOf(const std::vector<ClinicalRecord>& findings, const DateTime& end);
  // The clinic days on which the chart changed, newest first.
  static std::vector<DateTime> historyDays(const std::vector<ChartedRecord>& history);
  static std::vector<DateTime> chartedDays(const std::vector<ClinicalRecord>& findings);
  // The instant the view of a past clinic day ends at: the next day's start.
  static DateTime endOfDay(const DateTime& day);

  // a is newer than b: later effective time, then the larger id.
  static bool newer(const ClinicalRecord& a, const ClinicalRecord& b);
  // Established a wins a surface over b: later, then higher status, then larger id.
  static bool beats(const ClinicalRecord& a, const ClinicalRecord& b);
  static WholeToothLayerKind kindOf(const QString& conditionCode);
  static bool isLoss(const ClinicalRecord& finding);
  // Distinct clinic days, newest first.
  static std::vector<DateTime> days(std::vector<DateTime> instants);
};

}  // namespace qiv
