#pragma once

// What the offline base form needs to know of an interview besides the
// catalog: its language and mode, the kinds of procedure planned, the
// patient's sex and age, the intake on file, the dentist's questions for it,
// the visits nobody recorded and the safety facts already settled. The
// starter writes them into the interview's context snapshot; every later
// plan reads them back from there, so it is the same on every device.

#include "domain/entities/form_template.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/interview_catalog.h"
#include "domain/interview/interview_records.h"

#include <QList>
#include <map>
#include <optional>
#include <vector>

namespace qiv {

// A past visit after the last signed record that has no signed record.
struct UnrecordedVisit {
  QString id;  // its appointment's
  DateTime start;
  QString label;
  std::vector<QString> planned;

  // None for no object, an id or label that is no text, or a start that
  // does not read; throws JsonShapeError for "planned" that is no list.
  static std::optional<UnrecordedVisit> fromJson(const Json& value);
  Json toJson() const;
  // Throws JsonShapeError for a value that is no list.
  static std::vector<UnrecordedVisit> decodeList(const Json& value);
  bool operator==(const UnrecordedVisit&) const = default;
};

// A question the dentist left for the next interview. Equal by id, text and check.
struct NextAsk {
  QString id;
  QString text;
  std::optional<QString> check;
  std::vector<int> teeth;
  std::vector<InterviewOption> options;
  QString hint;
  QString more;

  // None for no object or a blank id or text; throws JsonShapeError for
  // teeth or options that are no list.
  static std::optional<NextAsk> fromJson(const Json& value);
  Json toJson() const;
  // The asks of the interview's snapshot.
  static std::vector<NextAsk> of(const Interview& interview);
  bool operator==(const NextAsk& o) const { return id == o.id && text == o.text && check == o.check; }
};

struct BaseFormInputs {
  bool fa = true;
  bool withAssistant = false;
  BaseMode mode = BaseMode::full;
  std::vector<ProcedureClass> classes{ProcedureClass::every};
  std::optional<QString> sex;
  std::optional<qint64> age;
  std::optional<IntakeForm> intake;
  std::vector<NextAsk> asks;
  std::vector<UnrecordedVisit> unrecorded;
  std::map<QString, SettledAnswer> settled;
};

struct BaseFormInputRules {
  // No intake: the whole form; not a new problem: the safety questions; an
  // intake older than `staleMonths`: the whole form; else a quick review.
  static BaseMode baseModeFor(InterviewKind kind, const std::optional<IntakeForm>& intake, const DateTime& now,
                              int staleMonths);
  // Before local midnight of now's date `months` months back (normalised).
  static bool isStale(const DateTime& date, int months, const DateTime& now);
  // The safety facts earlier interviews (or the intake) settled, by attr.
  // Throws JsonShapeError for safety questions of the wrong kind.
  static std::map<QString, SettledAnswer> settledAnswers(const InterviewCatalog& catalog,
                                                         const std::vector<Interview>& interviews,
                                                         const std::vector<InterviewItem>& items,
                                                         const std::optional<IntakeForm>& intake);
  // Read back from the interview's context snapshot. Throws JsonShapeError
  // for snapshot values of the wrong kind.
  static BaseFormInputs baseFormInputsFor(const Interview& interview, const std::optional<IntakeForm>& intake,
                                          bool withAssistant = false);
  // The intake that counted when the interview started, else `fallback`;
  // none when the snapshot names none.
  static std::optional<IntakeForm> intakeAtStart(const Interview& interview, const QList<IntakeForm>& forms,
                                                 const std::optional<IntakeForm>& fallback);
};

}  // namespace qiv
