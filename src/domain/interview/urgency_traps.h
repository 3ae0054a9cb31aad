#pragma once

// Warning phrases in what a patient writes on the offline form ("trap
// rules"): the text's normal form, its clauses, how a phrase is found and
// when a negation, the past or an "unless" phrase next to it disqualifies
// it, and the urgency the hits call for. Also the urgency reasons an
// interview's "urgency" event turns record.

#include "core/utils/json.h"
#include "domain/interview/interview_records.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

using TrapWords = std::vector<QStringList>;

struct TrapRule {
  QString id;
  UrgencyTier tier = UrgencyTier::none;
  // Alternatives, each a list of parts that must all be found; Persian first.
  std::vector<QStringList> phrases;
  // The rule's own "unless" word sequences, then the book's past phrases.
  TrapWords unless;
  std::optional<QString> firstAid;

  // Throws JsonShapeError for a list, tier or first aid of the wrong kind.
  static TrapRule fromJson(const Json& rule, const TrapWords& past);
  bool operator==(const TrapRule&) const = default;
};

struct TrapNegation {
  std::set<QString> after;   // negate a phrase they follow
  std::set<QString> before;  // negate a phrase they precede
  static TrapNegation fromJson(const Json& negation);
  bool operator==(const TrapNegation&) const = default;
};

struct TrapHit {
  TrapRule rule;
  std::optional<UrgencyTier> tier;  // only on a denied emergency, lowered to today
  UrgencyTier effectiveTier() const { return tier.value_or(rule.tier); }
  bool operator==(const TrapHit&) const = default;
};

// One answered question of a submitted page.
struct TrapAnswer {
  std::optional<QString> attr;
  std::optional<QString> text;
};

struct UrgencyTraps {
  // Latin digits, folded letters, words of letters, digits and "'" only, and
  // the verb prefixes "می", "نمی", "بی" joined to their verb.
  static QString normalizePatientText(const QString& text);
  static TrapWords trapWords(const Json& list);
  // The rules of the traps book, in order.
  static std::vector<TrapRule> trapRulesOf(const Json& book);
  // The answers' texts, one a line, but those of the skipped attributes.
  static QString trapText(const std::vector<TrapAnswer>& answers, const std::set<QString>& skip);
  // Sentences cut at commas, enumerations ("no fever, chills or pain") joined
  // into one clause with "|" between their items, and cut at contrast words.
  static std::vector<QStringList> clausesOf(const QString& text);
  // At most one hit per rule, in rule order.
  static std::vector<TrapHit> matchTraps(const QString& text, const std::vector<TrapRule>& rules,
                                         const TrapNegation& negation);
  static UrgencyTier tierOf(const std::vector<TrapHit>& hits);
  // The reasons the interview's "urgency" events give, by seq then creation.
  // Throws JsonShapeError for a tier or rules of the wrong kind.
  static std::vector<UrgencyReason> urgencyReasons(const std::vector<InterviewTurn>& turns);
  // The rules whose raising answer the patient took back ("urgency_taken_back"
  // events) and no later "urgency" event raised again, in the order taken back.
  static QStringList rulesTakenBack(const std::vector<InterviewTurn>& turns);
};

}  // namespace qiv
