#pragma once

// What filing an interview's confirmed facts writes into the patient's
// chart: a new intake-form version and the critical alerts not yet on the
// patient, decided row by row. Pure: the filing service writes the plan,
// after checking that neither the form nor a row changed since (by the
// rows' fingerprints, made by the one routine here).

#include "core/utils/date_time.h"
#include "domain/entities/form_template.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct InterviewItem;
enum class Polarity;

// The words a filing writes, in the interface language.
struct FilingWords {
  QString none;    // the entry of an empty list ("None")
  QString header;  // the first line the filing puts into the notes
  std::function<QString(const QString& attr, const std::optional<QString>& category)> labelOf;
  std::function<std::optional<QString>(const InterviewItem& row)> alertLabelOf;
  std::function<QString(Polarity polarity)> polarityWord;  // empty for yes and no
  QString sep;                                             // between list entries the filing appends
  QString saidNoToday;                                     // noted when the patient denies today what the chart holds
  // A row's words in this language where the patient chose them (an option
  // of the clinic's catalog), else its own words; none: its own words.
  std::function<QString(const InterviewItem& row)> answerOf;
};

struct FilingPlan {
  std::optional<IntakeForm> before;
  std::optional<IntakeForm> form;
  QList<QString> newAlerts;
  QList<QString> formRowIds;
  QList<QString> alertRowIds;
  std::map<QString, QString> fingerprints;
  std::set<QString> interviewIds;

  bool isEmpty() const { return !form && newAlerts.isEmpty(); }
  // The rows filed into the form, then the ones that raise an alert, each once.
  QList<QString> filedIds() const;
};

struct FilingRemovals {
  QList<QString> conditions;
  QList<QString> medications;
  QList<QString> allergies;
  bool smoker = false;
  bool pregnant = false;
  bool isEmpty() const {
    return conditions.isEmpty() && medications.isEmpty() && allergies.isEmpty() && !smoker && !pregnant;
  }
  friend bool operator==(const FilingRemovals&, const FilingRemovals&) = default;
};

struct FilingRules {
  // The same text for a row as long as nothing a filing reads of it changed.
  static QString fingerprint(const InterviewItem& row);
  // Confirmed or corrected facts, not yet filed, not erased; in order.
  static std::vector<InterviewItem> fileableItems(const std::vector<InterviewItem>& rows);
  static bool hasChartPlace(const QString& attr);
  // A no from the dentist, the record or a correction takes the fact off the chart.
  static bool noTakesFactOff(const InterviewItem& row);
  // The patient's own whole list of medicines or allergies.
  static bool namesWholeList(const InterviewItem& row);

  // The plan's form version is made from `latest` under `newFormId`: a new
  // version, or, when `newFormId` is the latest's own id (a confirmation
  // session's draft filed again), that version again with what was
  // confirmed since, at its own time.
  static FilingPlan planFiling(const QList<QString>& alertLabels, const std::vector<InterviewItem>& rows,
                               const std::optional<IntakeForm>& latest, const QString& newFormId, const DateTime& now,
                               const QString& patientId, const FilingWords& words);
  static FilingRemovals filingRemovals(const std::optional<IntakeForm>& before, const IntakeForm& after);
  // Whether `version` holds what `row` files: filing the row over it would
  // change none of the chart's answers (a row that only adds a line to the
  // notes is taken as held).
  static bool holds(const IntakeForm& version, const InterviewItem& row, const FilingWords& words);
  // The rows a filing would file, judged against an empty chart.
  static QList<QString> rowsToFile(const std::vector<InterviewItem>& rows, const FilingWords& words);
  // The patient alert a fact raises ("Blood thinner"); none for most.
  static std::optional<QString> alertLabelForAttr(const QString& attr, bool fa);
};

}  // namespace qiv
