#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One of the fixed medical conditions an intake ticks; the code is what is stored.
struct MedicalCondition {
  QString code;
  QString labelEn;
  QString labelFa;

  friend bool operator==(const MedicalCondition&, const MedicalCondition&) = default;
};

// The condition codes of a stored or pulled `conditions_json`.
struct ParsedConditions {
  QList<QString> codes;
  // The text was no JSON array (or too long to read): what was ticked is unknown.
  bool unreadable = false;
};

// The 17 conditions of the intake, in the order the intake editor lists them.
// Other features (interview, safety strip, wrap-up) share these codes.
class IntakeConstants {
 public:
  // Limits on outside data: a longer text is not read, further codes and
  // longer codes are cut (and logged).
  static constexpr qsizetype kMaxConditionsBytes = 64 * 1024;
  static constexpr qsizetype kMaxConditionCodes = 64;
  static constexpr qsizetype kMaxConditionCodeLength = 64;

  static const QList<MedicalCondition>& conditions();
  // Exact, case-sensitive match.
  static std::optional<MedicalCondition> byCode(const QString& code);
  // The label in the language; a code outside the list is shown as it is.
  static QString label(const QString& code, bool fa);
  // A JSON array gives the text form of each element (numbers as their digits);
  // anything else gives no codes. Never throws.
  static ParsedConditions parseConditions(const QString& text);
  // The codes as compact JSON text; a list that could not be read is stored
  // as a text that is no array, so every reader (this device, the server,
  // another device) keeps it unreadable rather than as nothing ticked.
  static QString encodeConditions(const QList<QString>& codes, bool unreadable = false);
  // How an answer that could not be read is shown and printed.
  static QString unreadableAnswer(bool fa);
  // How a yes-or-no answer is shown and printed: "Yes", "No", or "Not
  // asked" for a question the form never asked.
  static QString yesNoAnswer(const std::optional<bool>& answer, bool fa);
};

}  // namespace qiv
