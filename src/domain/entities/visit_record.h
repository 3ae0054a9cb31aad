#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/entities/clinical_entry.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace qiv {

enum class VisitRecordKind { visit, between };
enum class VisitOutcome { done, partial, notDone, noClinicalWork };
// "not_done" and "no_clinical_work" are offered only for records made between visits.
enum class QuickOutcome { asPlanned, noNewFindings, normalHealing, consultOnly, notDone, noClinicalWork };
enum class DigestSource { none, ai, dentist, template_ };
enum class NextInterviewMode { auto_, required, off };
enum class PostOpCheck { auto_, on, off };

template <>
struct EnumCodes<VisitRecordKind> {
  using E = VisitRecordKind;
  static constexpr std::string_view type = "VisitRecordKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(visit, "visit"), QIV_CODE(between, "between")};
  static constexpr E fallback = E::visit;
};
// No fallback: an unknown code means no outcome (tryFromCode).
template <>
struct EnumCodes<VisitOutcome> {
  using E = VisitOutcome;
  static constexpr std::string_view type = "VisitOutcome";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(done, "done"), QIV_CODE(partial, "partial"),
                                             QIV_CODE(notDone, "not_done"),
                                             QIV_CODE(noClinicalWork, "no_clinical_work")};
};
template <>
struct EnumCodes<QuickOutcome> {
  using E = QuickOutcome;
  static constexpr std::string_view type = "QuickOutcome";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(asPlanned, "as_planned"),
                                             QIV_CODE(noNewFindings, "no_new_findings"),
                                             QIV_CODE(normalHealing, "normal_healing"),
                                             QIV_CODE(consultOnly, "consult_only"),
                                             QIV_CODE(notDone, "not_done"),
                                             QIV_CODE(noClinicalWork, "no_clinical_work")};
};
// none is written as the empty text, the column's default; "none" reads as none too.
template <>
struct EnumCodes<DigestSource> {
  using E = DigestSource;
  static constexpr std::string_view type = "DigestSource";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(none, ""), QIV_CODE(ai, "ai"), QIV_CODE(dentist, "dentist"),
                                             QIV_CODE_NAMED(template_, "template", "template")};
  static constexpr E fallback = E::none;
};
template <>
struct EnumCodes<NextInterviewMode> {
  using E = NextInterviewMode;
  static constexpr std::string_view type = "NextInterviewMode";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE_NAMED(auto_, "auto", "auto"), QIV_CODE(required, "required"),
                                             QIV_CODE(off, "off")};
  static constexpr E fallback = E::auto_;
};
template <>
struct EnumCodes<PostOpCheck> {
  using E = PostOpCheck;
  static constexpr std::string_view type = "PostOpCheck";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE_NAMED(auto_, "auto", "auto"), QIV_CODE(on, "on"),
                                             QIV_CODE(off, "off")};
  static constexpr E fallback = E::auto_;
};

// A problem the clinician proposes for the patient's problem list while the
// record is a draft (`problems_json`).
struct DraftProblem {
  QString id;
  QString match;  // id of the existing problem it continues; empty for a new one
  QString title;
  ProblemStatus status = ProblemStatus::active;
  ClinicalSubject subject;
  bool edited = false;

  // Nothing for a non-object or one without a text "id"; a non-text "match",
  // "title", "status" or subject code throws JsonShapeError.
  static std::optional<DraftProblem> fromJson(const Json& value);
  Json toJson() const;
  // One bad element empties the whole list; an element without an id is skipped.
  static QList<DraftProblem> decodeList(const QString& text);
  static QString encodeList(const QList<DraftProblem>& list);

  friend bool operator==(const DraftProblem&, const DraftProblem&) = default;
};

struct QuestionAnswer {
  QString run;
  QString q;
  QString pick;
  QString detail;
  QString entry;

  static std::optional<QuestionAnswer> fromJson(const Json& value);
  Json toJson() const;
  friend bool operator==(const QuestionAnswer&, const QuestionAnswer&) = default;
};

struct WarningChoice {
  QString warning;
  QString choice;
  QString reason;

  static std::optional<WarningChoice> fromJson(const Json& value);
  Json toJson() const;
  friend bool operator==(const WarningChoice&, const WarningChoice&) = default;
};

struct TreePick {
  QString run;
  QString node;
  QString value;

  static std::optional<TreePick> fromJson(const Json& value);
  Json toJson() const;
  friend bool operator==(const TreePick&, const TreePick&) = default;
};

// Node id to picked value, in the order the picks were made.
using NodePicks = QList<std::pair<QString, QString>>;

// The lines of a record its signer was shown (its notes and rows that
// stand), as their count and one digest of them (domain/wrapup/signed_lines.h).
// `form` says which columns of a line the digest reads: a release before
// every column of a line counted (form 1, not written) left some out, and
// its digest proves nothing of those.
struct SignedLines {
  static constexpr int kForm = 2;
  int count = 0;
  QString digest;
  int form = 1;

  static std::optional<SignedLines> fromJson(const Json& value);
  Json toJson() const;
  friend bool operator==(const SignedLines&, const SignedLines&) = default;
};

// The clinician's answers to the wrap-up questions, warnings and decision
// trees (`answers_json`).
struct WrapupAnswers {
  QList<QuestionAnswer> questions;
  QList<WarningChoice> warnings;
  QList<TreePick> tree;
  std::optional<bool> reviewUseful;
  // Written at signing: the interviews whose answers the signer was shown.
  QList<QString> shownInterviews;
  // Written at signing: the record's lines as the signer was shown them.
  // The server refuses a signing whose lines it holds otherwise; a signing
  // from a release before it names none.
  std::optional<SignedLines> shownLines;

  // Blank, damaged or wrongly shaped text gives the empty answers.
  static WrapupAnswers decode(const QString& text);
  QString encode() const;
  Json toJson() const;

  std::optional<QuestionAnswer> answerTo(QStringView run, QStringView q) const;
  std::optional<WarningChoice> choiceFor(QStringView warning) const;
  // A later pick of the same node replaces the value of the earlier one.
  NodePicks picksOf(QStringView run) const;

  WrapupAnswers withAnswer(const QuestionAnswer& answer) const;
  WrapupAnswers withChoice(const WarningChoice& choice) const;
  WrapupAnswers withoutChoice(QStringView warning) const;
  WrapupAnswers withPicks(const QString& run, const NodePicks& picks) const;
  WrapupAnswers withReviewUseful(bool flag) const;

  friend bool operator==(const WrapupAnswers&, const WrapupAnswers&) = default;
};

// The clinician's structured account of one visit, or of contact between
// visits. A draft until signed, read-only afterwards.
struct VisitRecord {
  QString id;
  QString patientId;
  DateTime occurredAt;
  std::optional<QString> appointmentId;
  std::optional<QString> providerId;
  std::optional<QString> interviewId;
  VisitRecordKind kind = VisitRecordKind::visit;
  QString sourceNote;
  QString status = QStringLiteral("draft");
  QString visitKind;     // the wrap-up catalog profile
  QString quickOutcome;  // a QuickOutcome code or empty
  std::optional<VisitOutcome> outcome;
  QString narrative;
  QList<DraftProblem> problems;
  WrapupAnswers answers;
  QString catalogVersion;
  QString summary;
  QString digest;
  DigestSource digestSource = DigestSource::none;
  NextInterviewMode nextInterviewMode = NextInterviewMode::auto_;
  PostOpCheck postOpCheck = PostOpCheck::auto_;
  std::optional<int> recallMonths;
  std::optional<QString> soapNoteId;
  int entryCount = 0;
  std::optional<QString> signedBy;
  std::optional<DateTime> signedAt;
  bool late = false;
  std::optional<QString> createdBy;
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;

  bool isSigned() const { return status == u"signed"; }
  std::optional<QuickOutcome> quick() const { return tryFromCode<QuickOutcome>(quickOutcome); }

  friend bool operator==(const VisitRecord&, const VisitRecord&) = default;
};

}  // namespace qiv
