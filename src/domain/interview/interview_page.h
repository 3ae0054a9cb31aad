#pragma once

// The page model of an interview: a page of questions, their options and
// follow-ups, and the patient's answers. The same JSON crosses every boundary
// (the engine, the catalog, the turns), so reading keeps key order and the
// kind of numbers, and is strict about the kind of a present value: one
// value of the wrong kind fails the whole read with JsonShapeError.

#include "core/utils/code_enum.h"
#include "core/utils/json.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace qiv {

enum class PageBlock { problem, medical, closing };
template <>
struct EnumCodes<PageBlock> {
  using E = PageBlock;
  static constexpr std::string_view type = "PageBlock";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(problem, "problem"), QIV_CODE(medical, "medical"),
                                             QIV_CODE(closing, "closing")};
  static constexpr E fallback = E::problem;
};

enum class QuestionType { single, multi, yesno, scale, number, date, text, tooth, location };
template <>
struct EnumCodes<QuestionType> {
  using E = QuestionType;
  static constexpr std::string_view type = "QuestionType";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(single, "single"), QIV_CODE(multi, "multi"),   QIV_CODE(yesno, "yesno"),
      QIV_CODE(scale, "scale"),   QIV_CODE(number, "number"), QIV_CODE(date, "date"),
      QIV_CODE(text, "text"),     QIV_CODE(tooth, "tooth"),   QIV_CODE(location, "location")};
  static constexpr E fallback = E::text;
};

enum class GeneralAnswer { dontKnow, inPerson, preferNot };
template <>
struct EnumCodes<GeneralAnswer> {
  using E = GeneralAnswer;
  static constexpr std::string_view type = "GeneralAnswer";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(dontKnow, "dont_know"), QIV_CODE(inPerson, "in_person"),
                                             QIV_CODE(preferNot, "prefer_not")};
};

// The words a patient answers with, one wording on the tablet and on the
// phone: "Yes" and "No" of a yes-or-no question, and the general answers.
QString patientYesNoWord(bool yes, bool fa);
QString generalAnswerWord(GeneralAnswer general, bool fa);

// Counted by the interview metrics; no JSON form.
enum class InterviewMode { formOnly, baseOnly, assistant };
enum class InterviewStopPoint { welcome, baseForm, assistant, readback };

// The text form of a JSON value: text unchanged, numbers and flags as
// written, a missing value or null as "null".
QString jsonTextForm(const Json* value);
QString jsonTextForm(const Json& object, const char* key);

struct InterviewOption {
  QString id;
  QString label;
  bool exclusive = false;

  static InterviewOption fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const InterviewOption&) const = default;
};

struct FollowUpCondition {
  QString q;
  std::vector<QString> any;

  static FollowUpCondition fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const FollowUpCondition&) const = default;
};

struct InterviewQuestion;

// A question that opens under another one when its answer meets a condition
// (not the clinic's follow-up task).
struct QuestionFollowUp {
  QString when;
  std::vector<InterviewQuestion> question;  // exactly one: the question, held by value
  std::vector<std::vector<FollowUpCondition>> showIf;

  const InterviewQuestion& followUpQuestion() const { return question.front(); }
  static QuestionFollowUp fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const QuestionFollowUp&) const;
};

struct InterviewQuestion {
  QString id;
  QString attr = QStringLiteral("free");
  QuestionType type = QuestionType::text;
  QString text;
  std::vector<InterviewOption> options;
  std::vector<QuestionFollowUp> followUps;
  bool required = false;
  bool sensitive = false;
  std::optional<QString> hint;
  std::optional<QString> current;
  std::optional<qint64> maxLength;

  static InterviewQuestion fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const InterviewQuestion&) const = default;
};

struct PageSection {
  QString id;
  PageBlock block = PageBlock::problem;
  QString title;
  std::optional<QString> intro;
  std::vector<QString> questions;

  static PageSection fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PageSection&) const = default;
};

struct PagePart {
  PageSection section;
  std::vector<InterviewQuestion> questions;
  bool operator==(const PagePart&) const = default;
};

struct InterviewPage {
  QString id;
  PageBlock block = PageBlock::problem;
  QString title;
  std::optional<QString> intro;
  std::vector<InterviewQuestion> questions;
  std::vector<PageSection> sections;

  static InterviewPage fromJson(const Json& json);
  Json toJson() const;

  // Top-level questions, each followed by its follow-ups' questions (one level).
  std::vector<InterviewQuestion> allQuestions() const;
  std::vector<PagePart> parts() const;
  // The page's block, then each section's, each once, in first-seen order.
  std::vector<PageBlock> blocks() const;
  bool operator==(const InterviewPage&) const = default;
};

// A whole or a fractional number, kept as given ("7" stays 7, "7.0" stays 7.0).
using AnswerNumber = std::variant<qint64, double>;

struct InterviewAnswer {
  QString q;
  std::vector<QString> selected;
  std::optional<QString> text;
  std::optional<AnswerNumber> number;
  std::optional<GeneralAnswer> general;

  static InterviewAnswer fromJson(const Json& json);
  Json toJson() const;

  // The trimmed words of a write-in choice, none without words.
  std::optional<QString> writeIn() const;
  // `selected`, without "write_in" when it has no words.
  std::vector<QString> chosen() const;
  bool isEmpty() const;
  bool isYes() const;
  bool isNo() const;
  std::optional<double> numberValue() const;

  struct Changes {
    std::optional<std::vector<QString>> selected;
    std::optional<QString> text;
    std::optional<AnswerNumber> number;
    bool clearText = false;
    bool clearNumber = false;
    bool clearGeneral = false;
  };
  InterviewAnswer with(const Changes& changes) const;
  bool operator==(const InterviewAnswer&) const = default;
};

// A label set before its value, with a colon between them; a label that is
// a question as asked ("از کی؟") or a sentence ends in its own mark and takes
// a space alone, never "از کی؟:".
QString labelBefore(QStringView label);
// Whether a value only says its label again ("Diabetes" for "Diabetes"),
// letter case and end marks aside: such a value is shown without its label.
bool valueRepeatsLabel(QStringView label, QStringView value);
// The label before its value, or the value alone when it repeats the label.
QString labelledValue(QStringView label, const QString& value);

}  // namespace qiv
