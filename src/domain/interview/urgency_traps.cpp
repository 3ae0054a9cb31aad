/*
 * Finds warning phrases in a patient's text and turns them into an urgency tier, and replays an
 * interview's event turns to tell which reasons and rules stand. Rule phrases, negation words and
 * patient text share one normal form, because matching is plain word equality. matchTraps cuts the
 * text with clausesOf, looks up each phrase part with seenIn and lets disqualified judge the words
 * around it; tierOf then takes the highest tier among the hits. The built-in word sets are built
 * on first use and only read afterwards.
 */
#include "domain/interview/urgency_traps.h"

#include "core/utils/digits.h"
#include "core/utils/search_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {
namespace {

QString textFormOf(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return QStringLiteral("null");
  return QString::fromStdString(v.dump());
}

// A list under the key: absent or null is empty; anything else but a list
// is a format error.
const Json& listAt(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json* list = object.is_object() ? shapeArray(object, key) : nullptr;
  return list ? *list : empty;
}

std::set<QString> normalizedSet(std::initializer_list<const char*> words) {
  std::set<QString> out;
  for (const char* w : words) out.insert(UrgencyTraps::normalizePatientText(QString::fromUtf8(w)));
  return out;
}

struct BuiltInWords {
  std::set<QString> affirmative =
      normalizedSet({"دارم",  "داره", "دارد", "داریم", "دارید", "داشتم", "داشته", "داشت", "کرده", "کرد",
                     "کردم",  "شده",  "شد",   "شدم",   "میشه",  "میشود", "هست",   "هستم", "است",  "بود",
                     "اومده", "آمده", "میاد", "میآید", "میکنه", "میکند", "زده",   "زد",   "گرفته"});
  std::set<QString> listOr = normalizedSet({"or", "nor", "یا"});
  std::set<QString> contrast = normalizedSet({"ولی", "اما", "ولیکن", "but", "however", "although", "though"});
  std::set<QString> beforeExtra = normalizedSet(
      {"نه",     "بدون",   "no",      "not",     "without", "never",  "don't", "didn't",  "doesn't", "isn't",
       "wasn't", "aren't", "weren't", "haven't", "hasn't",  "hadn't", "nor",   "neither", "none",    "nothing"});
  std::set<QString> afterExtra = normalizedSet(
      {"ندارم", "نداره", "ندارد", "نداریم", "ندارید", "نداشتم", "نداشته", "نداشت", "نیست", "نیستم", "نبود",
       "نبوده", "نشده",  "نشد",   "نکرده",  "نکردم",  "نه",     "ندیدم",  "ندیده", "نشدم", "no",    "none"});
  bool isItem(const QString& w) const {
    return !afterExtra.count(w) && !beforeExtra.count(w) && !affirmative.count(w) && !contrast.count(w) &&
           !listOr.count(w);
  }
  // The "|" mark can only come from joinLists, because normalizePatientText strips it from the
  // patient's own text.
  bool isSeparator(const QString& w) const { return w == u"|" || listOr.count(w); }
};

// normalizePatientText must not call this: it runs while the sets are being built and would
// re-enter their initialization.
const BuiltInWords& words() {
  static const BuiltInWords built;  // once, on first use
  return built;
}

QStringList wordsOf(const QString& normalized) { return normalized.split(u' ', Qt::SkipEmptyParts); }

// Finds the "or" that closes an enumeration among the piece's first three words, with only items
// before it and an item right after: 1 for "chills or pain", 0 for "or pain", -1 for "no chills or
// pain".
int closingOr(const QStringList& piece) {
  const BuiltInWords& w = words();
  for (int k = 0; k <= 2 && k < piece.size() - 1; ++k) {
    if (!w.listOr.count(piece[k])) continue;
    for (int i = 0; i < k; ++i)
      if (!w.isItem(piece[i])) return -1;
    return w.isItem(piece[k + 1]) ? k : -1;
  }
  return -1;
}

// From each piece, steps over following pieces of one or two item words to one with a closing
// "or". "no fever, chills or pain" arrives as [no fever] [chills or pain] and leaves as [no fever
// | chills | pain]. Without a closing "or" the piece stays alone and the next one is tried as a
// start.
std::vector<QStringList> joinLists(const std::vector<QStringList>& pieces) {
  const BuiltInWords& w = words();
  const auto itemsOnly = [&](const QStringList& p) {
    return std::all_of(p.begin(), p.end(), [&](const QString& word) { return w.isItem(word); });
  };
  std::vector<QStringList> out;
  size_t i = 0;
  while (i < pieces.size()) {
    size_t end = i + 1;
    while (end < pieces.size() && !pieces[end].isEmpty() && pieces[end].size() <= 2 && itemsOnly(pieces[end])) ++end;
    const int k = end < pieces.size() ? closingOr(pieces[end]) : -1;
    if (k < 0) {
      out.push_back(pieces[i]);
      ++i;
      continue;
    }
    QStringList joined = pieces[i];
    for (size_t p = i + 1; p < end; ++p) joined << QStringLiteral("|") << pieces[p];
    joined << QStringLiteral("|");
    QStringList last = pieces[end];
    last[k] = QStringLiteral("|");
    joined << last;
    out.push_back(std::move(joined));
    i = end + 1;
  }
  return out;
}

// The range check also refuses a negative start, which the backward scan in disqualified can
// produce near the clause's beginning.
bool wordsAt(const QStringList& clause, qsizetype start, const QStringList& seq) {
  if (start < 0 || start + seq.size() > clause.size()) return false;
  for (qsizetype i = 0; i < seq.size(); ++i)
    if (clause[start + i] != seq[i]) return false;
  return true;
}

struct Negation {
  std::set<QString> after;
  std::set<QString> before;
};

// Looks up to three words past the phrase, then up to three before it, for a negation or an
// "unless" sequence. Each list separator restarts the count, so in [no fever | chills | pain] the
// "no" still reaches "pain".
bool disqualified(const QStringList& clause, qsizetype start, qsizetype end, const Negation& negation,
                  const TrapWords& unless) {
  const BuiltInWords& w = words();
  // An affirmative verb ends the forward look, so a negation standing after that verb does not
  // count against the phrase.
  for (qsizetype b = end, counter = 0; b < clause.size() && counter < 3; ++b) {
    const QString& word = clause[b];
    if (w.isSeparator(word)) counter = 0;
    else if (w.affirmative.count(word)) break;
    else if (negation.after.count(word)) return true;
    else if (std::any_of(unless.begin(), unless.end(), [&](const QStringList& u) { return wordsAt(clause, b, u); }))
      return true;
    else ++counter;
  }
  // Going backward, an "unless" sequence has to end at the current word, and affirmative verbs do
  // not stop the scan.
  for (qsizetype a = start - 1, counter = 0; a >= 0 && counter < 3; --a) {
    const QString& word = clause[a];
    if (w.isSeparator(word)) counter = 0;
    else if (negation.before.count(word)) return true;
    else if (std::any_of(unless.begin(), unless.end(),
                         [&](const QStringList& u) { return wordsAt(clause, a - u.size() + 1, u); }))
      return true;
    else ++counter;
  }
  return false;
}

enum class Seen { plain, negated, absent };

// One undisqualified occurrence is enough for plain, so "no fever today. fever again" reads as
// fever present. Negated means that every occurrence found was disqualified, be it by a negation,
// a past phrase or an "unless" phrase.
Seen seenIn(const std::vector<QStringList>& clauses, const QStringList& part, const Negation& negation,
            const TrapWords& unless) {
  bool negated = false;
  for (const QStringList& clause : clauses)
    for (qsizetype start = 0; start + part.size() <= clause.size(); ++start) {
      if (!wordsAt(clause, start, part)) continue;
      if (!disqualified(clause, start, start + part.size(), negation, unless)) return Seen::plain;
      negated = true;
    }
  return negated ? Seen::negated : Seen::absent;
}

std::set<QString> normalizedEntries(const Json& negation, const char* key) {
  std::set<QString> out;
  for (const Json& v : listAt(negation, key)) {
    const QString n = UrgencyTraps::normalizePatientText(textFormOf(v));
    if (!n.isEmpty()) out.insert(n);
  }
  return out;
}

}  // namespace

// Each run of other characters becomes one space before the prefixes are joined, because the
// prefix pattern expects a single space: "می شود" becomes "میشود". The apostrophe is kept so that
// "don't" stays one word.
QString UrgencyTraps::normalizePatientText(const QString& text) {
  static const QRegularExpression notWord(QStringLiteral("[^\\p{L}\\p{N}']+"));
  static const QRegularExpression prefix(QStringLiteral("(^| )(نمی|می|بی) (?=\\S)"));
  QString out = foldForCommandMatch(latinDigits(text));
  out.replace(notWord, QStringLiteral(" "));
  out = out.trimmed();
  out.replace(prefix, QStringLiteral("\\1\\2"));
  return out;
}

TrapWords UrgencyTraps::trapWords(const Json& list) {
  TrapWords out;
  if (!list.is_array()) return out;
  for (const Json& v : list) {
    const QString n = normalizePatientText(textFormOf(v));
    if (!n.isEmpty()) out.push_back(wordsOf(n));
  }
  return out;
}

TrapRule TrapRule::fromJson(const Json& rule, const TrapWords& past) {
  TrapRule out;
  out.id = rule.is_object() && rule.contains("id") ? textFormOf(rule["id"]) : QStringLiteral("null");
  out.tier = fromCode<UrgencyTier>(shapeText(rule, "tier"));
  for (const char* language : {"fa", "en"})
    for (const Json& alternative : listAt(rule, language)) {
      QStringList parts;
      // "chest pain+sweating" gives two parts that must both be found. The split comes before
      // normalizing, which would turn the "+" into a space.
      for (const QString& part : textFormOf(alternative).split(u'+')) {
        const QString n = UrgencyTraps::normalizePatientText(part);
        if (!n.isEmpty()) parts << n;
      }
      // An alternative without words is dropped; in matchTraps an empty part list would count as
      // fully found and raise the rule.
      if (!parts.isEmpty()) out.phrases.push_back(parts);
    }
  out.unless = UrgencyTraps::trapWords(listAt(rule, "unless"));
  out.unless.insert(out.unless.end(), past.begin(), past.end());
  out.firstAid = shapeText(rule, "firstAid");
  return out;
}

TrapNegation TrapNegation::fromJson(const Json& negation) {
  // Null stands for no extra negation words. listAt would read a wrong kind as empty too, so it
  // has to be refused here.
  if (!negation.is_null() && !negation.is_object()) throw JsonShapeError{};
  return {normalizedEntries(negation, "faAfter"), normalizedEntries(negation, "enBefore")};
}

std::vector<TrapRule> UrgencyTraps::trapRulesOf(const Json& book) {
  if (!book.is_object()) throw JsonShapeError{};
  const Json negation = book.value("negation", Json());
  if (!negation.is_null() && !negation.is_object()) throw JsonShapeError{};
  const TrapWords past = trapWords(listAt(negation, "past"));
  std::vector<TrapRule> out;
  for (const Json& rule : listAt(book, "rules")) {
    if (!rule.is_object()) throw JsonShapeError{};
    out.push_back(TrapRule::fromJson(rule, past));
  }
  return out;
}

QString UrgencyTraps::trapText(const std::vector<TrapAnswer>& answers, const std::set<QString>& skip) {
  QStringList texts;
  // An answer without an attribute is never skipped, and one without text leaves an empty line.
  // clausesOf ends a sentence at the line break, so neither a phrase nor a negation spans two
  // answers.
  for (const TrapAnswer& a : answers)
    if (!a.attr || !skip.count(*a.attr)) texts << a.text.value_or(QString());
  return texts.join(u'\n');
}

std::vector<QStringList> UrgencyTraps::clausesOf(const QString& text) {
  static const QRegularExpression sentenceMarks(QStringLiteral("[.;:!?\u061B\u061F\\r\\n]+"));
  static const QRegularExpression commas(QStringLiteral("[,\u060C]+"));
  const BuiltInWords& w = words();
  std::vector<QStringList> out;
  // Punctuation is split on the raw text, since normalizing would wipe it out.
  for (const QString& sentence : text.split(sentenceMarks)) {
    std::vector<QStringList> pieces;
    for (const QString& piece : sentence.split(commas)) pieces.push_back(wordsOf(normalizePatientText(piece)));
    for (const QStringList& list : joinLists(pieces)) {
      QStringList clause;
      for (const QString& word : list) {
        // A contrast word closes the clause and is dropped, so in "no fever but cough" the "no"
        // cannot reach "cough".
        if (!w.contrast.count(word)) {
          clause << word;
          continue;
        }
        if (!clause.isEmpty()) out.push_back(clause);
        clause.clear();
      }
      if (!clause.isEmpty()) out.push_back(clause);
    }
  }
  return out;
}

std::vector<TrapHit> UrgencyTraps::matchTraps(const QString& text, const std::vector<TrapRule>& rules,
                                              const TrapNegation& negation) {
  std::vector<TrapHit> hits;
  const std::vector<QStringList> clauses = clausesOf(text);
  if (clauses.empty()) return hits;
  Negation merged{negation.after, negation.before};
  merged.after.insert(words().afterExtra.begin(), words().afterExtra.end());
  merged.before.insert(words().beforeExtra.begin(), words().beforeExtra.end());
  for (const TrapRule& rule : rules) {
    bool lone = false;
    bool hit = false;
    // The first alternative whose parts are all plainly present decides; the parts may stand in
    // different clauses.
    for (const QStringList& alternative : rule.phrases) {
      bool all = true;
      std::vector<Seen> seen;
      for (const QString& part : alternative) {
        seen.push_back(seenIn(clauses, wordsOf(part), merged, rule.unless));
        all = all && seen.back() == Seen::plain;
      }
      if (all) {
        hit = true;
        break;
      }
      // A denied single-part phrase is remembered, because an emergency rule still counts then,
      // lowered to today: "no chest pain" against the emergency phrase "chest pain" gives a today
      // hit. A denied rule of a lower tier gives nothing.
      if (alternative.size() == 1 && seen.front() == Seen::negated) lone = true;
    }
    if (hit) hits.push_back({rule, std::nullopt});
    else if (lone && rule.tier == UrgencyTier::emergency) hits.push_back({rule, UrgencyTier::today});
  }
  return hits;
}

UrgencyTier UrgencyTraps::tierOf(const std::vector<TrapHit>& hits) {
  UrgencyTier tier = UrgencyTier::none;
  // Relies on UrgencyTier being declared in rising order; without hits the tier stays none.
  for (const TrapHit& h : hits) tier = std::max(tier, h.effectiveTier());
  return tier;
}

std::vector<UrgencyReason> UrgencyTraps::urgencyReasons(const std::vector<InterviewTurn>& turns) {
  std::vector<const InterviewTurn*> events;
  for (const InterviewTurn& t : turns)
    if (t.kind == TurnKind::event && jsonString(t.payload, "event") == u"urgency") events.push_back(&t);
  std::stable_sort(events.begin(), events.end(), [](const InterviewTurn* a, const InterviewTurn* b) {
    if (a->seq != b->seq) return a->seq < b->seq;
    return a->createdAt < b->createdAt;
  });
  std::vector<UrgencyReason> out;
  for (const InterviewTurn* t : events) out.push_back(UrgencyReason::fromEvent(t->payload));
  return out;
}

QStringList UrgencyTraps::rulesTakenBack(const std::vector<InterviewTurn>& turns) {
  std::vector<const InterviewTurn*> events;
  for (const InterviewTurn& t : turns)
    if (t.kind == TurnKind::event) events.push_back(&t);
  std::stable_sort(events.begin(), events.end(), [](const InterviewTurn* a, const InterviewTurn* b) {
    if (a->seq != b->seq) return a->seq < b->seq;
    return a->createdAt < b->createdAt;
  });
  QStringList out;
  for (const InterviewTurn* t : events) {
    const QString event = jsonString(t->payload, "event");
    if (event != u"urgency" && event != u"urgency_taken_back") continue;
    const auto rules = t->payload.find("rules");
    if (rules == t->payload.end() || !rules->is_array()) continue;
    for (const Json& r : *rules) {
      if (!r.is_string()) continue;
      const QString rule = QString::fromStdString(r.get<std::string>());
      // Removing first lets the latest event on a rule win and keeps it from standing twice: r1
      // taken back, r2 taken back, then r1 raised again leaves [r2].
      out.removeAll(rule);
      if (event == u"urgency_taken_back") out << rule;
    }
  }
  return out;
}

}  // namespace qiv
