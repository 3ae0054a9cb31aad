#pragma once

// The warnings a prescriber acknowledged when signing, as stamped into the
// prescription's medications JSON, read back and put into words for the
// printed script.

#include "core/utils/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

// One entry of a medication's "ack" list.
struct RxAcknowledgement {
  QString name;  // the medication that carries the entry, trimmed
  QString kind;  // "allergy", "interaction", "duplicate", "dose", "patient", "unchecked" or newer
  QString with;  // the other party: allergen, other drug, ingredient
  QString code;  // the rule's code
  std::optional<double> value;
  std::optional<double> limit;
  QString reason;
  QString by;                    // the signer's user id
  std::optional<DateTime> told;  // local time: when the patient told the fact behind it

  friend bool operator==(const RxAcknowledgement&, const RxAcknowledgement&) = default;
};

// Every entry in medication and entry order, exact repeats once. Unreadable
// JSON, wrong types and unparsable numbers or dates never fail: they are
// skipped or read as none; entries without a kind are skipped.
QList<RxAcknowledgement> readRxAcknowledgements(const QString& medicationsJson);

// Without entries that say the same thing as an earlier one: one "unchecked"
// for all lines, an interaction or duplicate once for both of its drugs, and
// so on. First occurrence kept, order kept.
QList<RxAcknowledgement> distinctRxAcknowledgements(const QList<RxAcknowledgement>& acknowledgements);

using RxTextMap = std::function<QString(const QString&)>;

// The printed lines: one per distinct acknowledgement, then one "Reason: "
// line per distinct reason. Words, dates and numbers are in the document's
// language; `nameOf` gives the name to print for a stored medication name and
// `wrap` readies an embedded piece for the document's bidirectional layout.
QStringList rxAcknowledgementWords(const QList<RxAcknowledgement>& acknowledgements, const RxTextMap& nameOf, bool fa,
                                   const RxTextMap& wrap);

// "patient said, " and the clinic day of the instant.
QString rxToldMark(const DateTime& told, bool fa);
// " (" that mark ")" when the patient told it; nothing otherwise.
QString rxToldSuffix(const std::optional<DateTime>& told, bool fa);
QString rxInteractionReasonWords(const QString& code, bool fa);
QString rxDuplicateWords(const QString& name, const QString& other, const QString& code, bool fa,
                         const RxTextMap& wrap);
QString rxDoseWords(const QString& code, bool fa, const QString& ingredient, std::optional<double> limit,
                    const QString& name, const RxTextMap& wrap, std::optional<double> value);
QString rxPatientFactorWords(const QString& name, const QString& code, bool fa, const RxTextMap& wrap);
// The display name of an ingredient of the dose-limit table, or "".
QString rxIngredientLabel(const QString& ingredient, bool fa);

}  // namespace qiv
