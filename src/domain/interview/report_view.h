#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct Interview;
struct InterviewItem;
struct InterviewTurn;
struct PatientReport;

// The state of the AI-built report of an interview, in the order the
// report's banner picks its line by.
enum class ReportState { live, building, stuck, ready, baseOnly };
QString reportStateName(ReportState state);

// The interview still runs, else no assistant ran, else what the engine
// says of its report build, else stuck once ten minutes passed.
ReportState reportStateOf(const Interview& interview, const DateTime& now, const std::vector<InterviewTurn>& turns);
// The interview was closed by a cancelled visit or a replacing interview.
bool closedWithoutReport(const Interview& interview);
// Ended with the assistant run, asked for a report, and none built, erased
// or closed without one yet: the background report pass asks the engine.
bool reportOwed(const Interview& interview, const std::vector<InterviewTurn>& turns);

// A part of the report; payloads name it by its enumerator's name.
enum class ReportPart { facts, interpretation, visit };

// Why the assistant's questions (inReport false) or the report build
// (inReport true) stopped, by the engine's code.
struct ReportStop {
  QString code;
  bool inReport = false;
  friend bool operator==(const ReportStop&, const ReportStop&) = default;
};

// What the current report does not know.
struct ReportGaps {
  std::set<ReportPart> missing;
  std::optional<ReportStop> stop;
  int lateAnswers = 0;
  bool isEmpty() const { return missing.empty() && !stop && lateAnswers == 0; }
  friend bool operator==(const ReportGaps&, const ReportGaps&) = default;
};
ReportGaps reportGapsOf(const Interview& interview, const std::vector<InterviewTurn>& turns);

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

// The ids of rows the dentist changed after the analysis cited them.
std::set<QString> staleCitations(const std::vector<InterviewItem>& items);
std::optional<PatientReport> patientReportOf(const Interview& interview);

// What the assistant still owed when it showed the read-back.
struct NotAskedEntry {
  QString attr;
  QString text;
  friend bool operator==(const NotAskedEntry&, const NotAskedEntry&) = default;
};

// Today's work: the form pages an urgency stop cut off (each title once),
// what was not asked, the facts the patient left for the chair, and what
// changed since the last visit (safety first, then the heavier).
QList<QString> formCutPages(const std::vector<InterviewTurn>& turns);
std::vector<NotAskedEntry> notAsked(const std::vector<InterviewTurn>& turns);
std::vector<InterviewItem> onlyYouCanAsk(const std::vector<InterviewItem>& items);
std::vector<InterviewItem> sinceLastTime(const std::vector<InterviewItem>& items);

}  // namespace qiv
