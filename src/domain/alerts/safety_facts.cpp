/*
 * Turns alert labels, free-text allergy answers and condition codes into lists in which a clinical
 * fact already covered is not repeated. Free text is cut at list separators, and the pieces are
 * compared with says(), which works one way: a wider text covers a narrower one, not the reverse.
 * Both allergy functions drop a covered piece and let a wider one take the narrower one's place,
 * so the order of first mention holds. Where alerts are passed in, their labels decide what needs
 * no second mention.
 */
#include "domain/alerts/safety_facts.h"

#include "core/utils/text_helpers.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/forms/intake_constants.h"
#include "domain/patients/patient_context_builder.h"
#include "domain/patients/patient_identity.h"
#include "domain/prescriptions/rx_text_matching.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace qiv::safety {
namespace {

// Letters and digits of any script count, and the result is lower case: "Penicillin V, 500" gives
// "penicillin" and "500", the single "v" being dropped.
QSet<QString> factWordsOf(const QString& text) {
  QSet<QString> out;
  static const QRegularExpression split(QStringLiteral("[^\\p{L}\\p{N}]+"));
  for (const QString& w : text.toLower().split(split, Qt::SkipEmptyParts))
    if (w.size() >= 2) out.insert(w);
  return out;
}

const QString kSeparators = QStringLiteral(";,\u060C\u061B");

// A text's pieces between list separators, trimmed; a piece that tells only
// the reaction of the allergy before it ("penicillin, I get hives") stays
// with it, as one allergy.
QStringList listPieces(const QString& text) {
  QStringList parts{text};
  // One pass per separator, each cutting what the pass before left: "a; b, c" becomes "a" and " b,
  // c", then "a", " b" and " c".
  for (const QChar sep : kSeparators) {
    QStringList next;
    for (const QString& p : parts) next << p.split(sep);
    parts = next;
  }
  QStringList out;
  for (const QString& p : parts) {
    const QString t = p.trimmed();
    // A reaction with nothing before it, or only a blank piece, stands as its own piece. Blank
    // pieces stay in the result, so callers have to skip them.
    if (!out.isEmpty() && !out.last().isEmpty() && rxIsReactionOnly(t)) out.last() += QStringLiteral(" \u2014 ") + t;
    else out << t;
  }
  return out;
}

}  // namespace

bool says(const QString& a, const QString& b) {
  if (!PatientContextBuilder::sameClinicalEntity(a, b)) return false;
  // The word test makes the match one-way: once the entities agree, "penicillin hives" says
  // "penicillin", but "penicillin" does not say "penicillin hives".
  const QSet<QString> wa = factWordsOf(a);
  for (const QString& w : factWordsOf(b))
    if (!wa.contains(w)) return false;
  return true;
}

QStringList alertLabels(const QList<PatientAlert>& alerts) {
  QList<PatientAlert> sorted = alerts;
  // Equal ranks keep the order they came in, so a list given newest first stays that way within
  // each severity.
  std::stable_sort(sorted.begin(), sorted.end(), [](const PatientAlert& x, const PatientAlert& y) {
    return alertSeverityRank(x.severity) > alertSeverityRank(y.severity);
  });
  QStringList out;
  for (const PatientAlert& a : sorted)
    if (const QString l = a.label.trimmed(); !l.isEmpty()) out << l;
  return out;
}

std::optional<QString> allergySummary(const QList<PatientAlert>& alerts, const QStringList& sources) {
  const QStringList said = alertLabels(alerts);
  std::optional<QChar> separator;
  QStringList kept;
  for (const QString& source : sources) {
    // The first separator met fixes the joiner for the whole summary, even when the pieces around
    // it are dropped later.
    if (!separator)
      for (const QChar ch : source)
        if (kSeparators.contains(ch)) {
          separator = ch;
          break;
        }
    for (QString piece : listPieces(source)) {
      piece = piece.trimmed();
      if (piece.isEmpty()) continue;
      if (std::any_of(said.begin(), said.end(), [&](const QString& l) { return says(l, piece); })) continue;
      if (std::any_of(kept.begin(), kept.end(), [&](const QString& k) { return says(k, piece); })) continue;
      // The order of these tests matters: a piece already said is gone by now, so a match here
      // means the new piece adds words and may overwrite the kept one.
      const auto wider = std::find_if(kept.begin(), kept.end(), [&](const QString& k) { return says(piece, k); });
      if (wider != kept.end()) *wider = piece;
      else kept << piece;
    }
  }
  if (kept.isEmpty()) return std::nullopt;
  if (separator) return kept.join(QString(*separator) + u' ');
  // Reached only when no source held a separator, for example two sources naming one allergy each.
  const bool persian = std::any_of(kept.begin(), kept.end(), [](const QString& k) { return hasPersianLetter(k); });
  return kept.join(persian ? QStringLiteral("؛ ") : QStringLiteral("; "));
}

QStringList allergyFacts(const QStringList& own, const QStringList& found) {
  QStringList pieces;
  for (const QString& text : own) {
    for (const QString& t : listPieces(text)) {
      // The answer's other words (a medicine taken, an instruction) stay out.
      if (std::any_of(found.begin(), found.end(), [&](const QString& f) { return says(t, f.trimmed()); })) pieces << t;
    }
  }
  // The patient's wording goes first, so the loop below drops a found piece it already says, while
  // a found piece that says more takes its place.
  pieces += found;
  static const QRegularExpression dash(QStringLiteral("\\s+[-\u2013]\\s+"));
  QStringList kept;
  for (QString piece : pieces) {
    // The dash needs a space on both sides: "Penicillin - hives" is rewritten, while the hyphen in
    // "beta-lactam" stays.
    piece = piece.trimmed().replace(dash, QStringLiteral(" \u2014 "));
    if (piece.isEmpty()) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const QString& k) { return says(k, piece); })) continue;
    const auto wider = std::find_if(kept.begin(), kept.end(), [&](const QString& k) { return says(piece, k); });
    if (wider != kept.end()) *wider = piece;
    else kept << piece;
  }
  return kept;
}

std::optional<QString> conditionFlagLabel(const QString& code, bool fa) {
  if (code == u"anticoagulants") return pick(fa, "Blood thinner", u"رقیق‌کنندهٔ خون");
  if (code == u"osteoporosis")
    return pick(fa, "Antiresorptive bone medicine (jaw necrosis risk)", u"داروی ضدجذب استخوان (خطر استئونکروز فک)");
  if (code == u"head_neck_radiotherapy") return pick(fa, "Head and neck radiotherapy", u"پرتودرمانی سر و گردن");
  if (code == u"prosthetic_valve_or_joint")
    return pick(fa, "Heart valve / joint — check premedication",
                u"دریچهٔ قلب یا مفصل — پیش‌دارو بررسی شود");
  return std::nullopt;
}

QStringList conditionLabels(const QStringList& boxes, const QList<PatientAlert>& alerts, bool fa) {
  // The conditions that change what may be done or prescribed; latex and
  // anaesthetic reactions are among the allergies.
  static const QStringList kGates{QStringLiteral("anticoagulants"), QStringLiteral("bleeding"),
                                  QStringLiteral("osteoporosis"), QStringLiteral("head_neck_radiotherapy"),
                                  QStringLiteral("prosthetic_valve_or_joint")};
  const QStringList said = alertLabels(alerts);
  QStringList out;
  for (const QString& code : boxes) {
    if (!kGates.contains(code)) continue;
    const QString label = IntakeConstants::label(code, fa);
    // "bleeding" is among the gates but has no flag label, so for it only the says() test on the
    // intake label can find an alert.
    const std::optional<QString> flag = conditionFlagLabel(code, fa);
    const bool flagged = std::any_of(said.begin(), said.end(), [&](const QString& alert) {
      // The flag label is compared as a whole text, ignoring case, because its wording may differ
      // from the intake label that says() is given.
      return (flag && alert.toLower() == flag->trimmed().toLower()) || says(alert, label);
    });
    if (flagged || out.contains(label)) continue;
    out << label;
  }
  return out;
}

}  // namespace qiv::safety
