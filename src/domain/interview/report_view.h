#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

struct Interview;
struct InterviewTurn;

// The state of the AI-built report of an interview, in the order the
// report's banner picks its line by.
enum class ReportState { live, building, stuck, ready, baseOnly };
QString reportStateName(ReportState state);

// The interview still runs, else no assistant ran, else what the engine
// says of its report build, else stuck once ten minutes passed.
ReportState reportStateOf(const Interview& interview, const DateTime& now, const std::vector<InterviewTurn>& turns);
// The interview was closed by a cancelled visit or a replacing interview.
bool closedWithoutReport(const Interview& interview);

struct ReportCombination {
  QList<QString> cites;
  QString testedBy;
  QString text;
  friend bool operator==(const ReportCombination&, const ReportCombination&) = default;
};

struct ReportPossibility {
  QList<QString> against;
  QList<QString> forIds;
  QString possibility;
  QString wouldSettle;
  friend bool operator==(const ReportPossibility&, const ReportPossibility&) = default;
};

// The interviewer's analysis; its texts without the engine's citations
// (the id lists keep them as written).
struct ReportInterpretation {
  QString problem;
  QList<QString> qualifiers;
  QString explanation;
  QList<ReportCombination> combinations;
  QList<ReportPossibility> ledger;
  QList<QString> limits;
  QList<QString> talkTips;
  QList<QString> flags;

  // None without an object or without a problem.
  static std::optional<ReportInterpretation> fromJson(const std::optional<Json>& json);
  friend bool operator==(const ReportInterpretation&, const ReportInterpretation&) = default;
};

// The text without its "(f3, c12)" and "(prev:…)" citations, spaces mended.
QString withoutCites(const QString& text);

}  // namespace qiv
