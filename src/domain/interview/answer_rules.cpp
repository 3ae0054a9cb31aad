/*
 * Decides which follow-up questions are open, whether a page is complete, and which answers count.
 * Answers are looked up by question id in an AnswerMap, and follow-ups open on the condition keys
 * drawn from those answers. The page-wide checks first fill in defaults for the review rows, then
 * look at each question and its open follow-ups. They work on copies, so the caller's answers are
 * left as they were.
 */
#include "domain/interview/answer_rules.h"

#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

const QString kConfirm = QStringLiteral("confirm");

// A missing answer and an empty one are treated alike throughout.
bool answered(const InterviewAnswer* a) { return a && !a->isEmpty(); }

// The condition may name a question other than the follow-up's parent. One without an answer
// yields no keys, so the condition fails.
bool conditionHolds(const FollowUpCondition& c, const AnswerMap& answers) {
  const auto keys = AnswerRules::conditionKeys(answers.find(c.q));
  return std::any_of(c.any.begin(), c.any.end(), [&](const QString& k) { return keys.count(k) > 0; });
}

// Without showIf, the parent's own answer must hold the `when` key. With it, `when` is ignored and
// one group whose conditions all hold is enough: [[A, B], [C]] opens on A and B together, or on C
// alone.
bool isOpen(const QuestionFollowUp& f, const std::set<QString>& ownKeys, const AnswerMap& answers) {
  if (f.showIf.empty()) return ownKeys.count(f.when) > 0;
  return std::any_of(f.showIf.begin(), f.showIf.end(), [&](const auto& group) {
    // all_of is true for an empty range, so without this test an empty group would open the
    // follow-up for any answers.
    return !group.empty() && std::all_of(group.begin(), group.end(),
                                         [&](const FollowUpCondition& c) { return conditionHolds(c, answers); });
  });
}

}  // namespace

// With a repeated question id the later answer wins, at the place of the first.
AnswerMap::AnswerMap(std::initializer_list<InterviewAnswer> answers) {
  for (const InterviewAnswer& a : answers) put(a.q, a);
}

// The pointer leads into the map itself, so a later put for the same id overwrites what it shows.
// Null when there is no entry.
const InterviewAnswer* AnswerMap::find(const QString& q) const {
  for (const auto& [id, a] : entries_)
    if (id == q) return &a;
  return nullptr;
}

void AnswerMap::put(const QString& q, InterviewAnswer answer) {
  for (auto& [id, a] : entries_) {
    if (id == q) {
      a = std::move(answer);
      return;
    }
  }
  entries_.emplace_back(q, std::move(answer));
}

// Turns an answer into the texts that conditions compare with: its selected ids, and its number
// rounded to a whole one, halves away from zero, so 6.5 matches "7". A general answer gives no
// keys and opens nothing.
std::set<QString> AnswerRules::conditionKeys(const InterviewAnswer* answer) {
  std::set<QString> keys;
  if (!answer || answer->general) return keys;
  keys.insert(answer->selected.begin(), answer->selected.end());
  if (const auto n = answer->numberValue()) keys.insert(QString::number(static_cast<qint64>(std::round(*n))));
  return keys;
}

std::vector<InterviewQuestion> AnswerRules::openFollowUps(const InterviewQuestion& question, const AnswerMap& answers) {
  std::vector<InterviewQuestion> out;
  const auto keys = conditionKeys(answers.find(question.id));
  for (const QuestionFollowUp& f : question.followUps)
    if (!f.question.empty() && isOpen(f, keys, answers)) out.push_back(f.followUpQuestion());
  return out;
}

bool AnswerRules::questionSatisfied(const InterviewQuestion& question, const InterviewAnswer* answer) {
  return !question.required || answered(answer);
}

// The stored limit is 64-bit, so it is clamped before narrowing: a negative one becomes 0 and a
// huge one the largest int. Types other than text use the default even if a limit is set.
int AnswerRules::textLimit(const InterviewQuestion& question) {
  if (question.type == QuestionType::text && question.maxLength)
    return static_cast<int>(std::clamp<qint64>(*question.maxLength, 0, std::numeric_limits<int>::max()));
  return kDefaultTextLimit;
}

// Length is counted in UTF-16 units, as QString does, so many emoji count as two. No text counts
// as 0.
bool AnswerRules::answerFits(const InterviewQuestion& question, const InterviewAnswer* answer) {
  const qsizetype length = (answer && answer->text) ? answer->text->size() : 0;
  return length <= textLimit(question);
}

std::vector<InterviewQuestion> AnswerRules::reviewRows(const InterviewPage& page) {
  std::vector<InterviewQuestion> out;
  for (const PagePart& part : page.parts())
    if (part.section.id == kConfirm) out.insert(out.end(), part.questions.begin(), part.questions.end());
  return out;
}

// A review row left untouched means "same", which lets a required one pass as answered. An answer
// already given there is kept.
AnswerMap AnswerRules::withReviewDefaults(const InterviewPage& page, const AnswerMap& answers) {
  AnswerMap out = answers;
  for (const InterviewQuestion& q : reviewRows(page))
    if (!answered(out.find(q.id))) out.put(q.id, InterviewAnswer{.q = q.id, .selected = {QStringLiteral("same")}});
  return out;
}

bool AnswerRules::isReviewOnly(const InterviewPage& page) {
  const auto parts = page.parts();
  // all_of is true for an empty range, so a page without parts counts as review-only.
  return std::all_of(parts.begin(), parts.end(), [](const PagePart& p) { return p.section.id == kConfirm; });
}

// An answer to a follow-up that has since closed is dropped: change "yes" to "no" and what was
// entered under "yes" no longer counts. Follow-ups of an unanswered question are dropped with it,
// even if another answer would open them.
AnswerMap AnswerRules::liveAnswers(const InterviewPage& page, const AnswerMap& answers) {
  const AnswerMap all = withReviewDefaults(page, answers);
  AnswerMap kept;
  for (const InterviewQuestion& q : page.questions) {
    const InterviewAnswer* a = all.find(q.id);
    if (!answered(a)) continue;
    kept.put(q.id, *a);
    for (const InterviewQuestion& f : openFollowUps(q, all))
      if (const InterviewAnswer* fa = all.find(f.id); answered(fa)) kept.put(f.id, *fa);
  }
  return kept;
}

std::optional<InterviewQuestion> AnswerRules::firstIncomplete(const InterviewPage& page, const AnswerMap& answers) {
  const AnswerMap all = withReviewDefaults(page, answers);
  for (const PagePart& part : page.parts()) {
    for (const InterviewQuestion& q : part.questions) {
      if (q.required && !answered(all.find(q.id))) return q;
      // A missing required follow-up reports its parent question, not itself. Optional questions
      // are checked too, since their open follow-ups may be required.
      for (const InterviewQuestion& f : openFollowUps(q, all))
        if (f.required && !answered(all.find(f.id))) return q;
    }
  }
  return std::nullopt;
}

bool AnswerRules::pageComplete(const InterviewPage& page, const AnswerMap& answers) {
  return !firstIncomplete(page, answers);
}

bool AnswerRules::pageFits(const InterviewPage& page, const AnswerMap& answers) {
  // Measures live answers only, so an overlong text under a closed follow-up does not hold the
  // page back.
  const AnswerMap live = liveAnswers(page, answers);
  const auto questions = page.allQuestions();
  return std::all_of(questions.begin(), questions.end(),
                     [&](const InterviewQuestion& q) { return answerFits(q, live.find(q.id)); });
}

// The id prefix keeps the write-in off review questions, even those of a choice type.
bool AnswerRules::offersWriteIn(const InterviewQuestion& question) {
  return (question.type == QuestionType::single || question.type == QuestionType::multi) &&
         !question.id.startsWith(QStringLiteral("confirm."));
}

std::vector<QString> AnswerRules::toggleMulti(const InterviewQuestion& question, const std::vector<QString>& selected,
                                              const QString& id) {
  // A second tap removes the id and may leave nothing selected.
  if (const auto at = std::find(selected.begin(), selected.end(), id); at != selected.end()) {
    std::vector<QString> out = selected;
    out.erase(out.begin() + (at - selected.begin()));
    return out;
  }
  const auto isExclusive = [&](const QString& optionId) {
    return std::any_of(question.options.begin(), question.options.end(),
                       [&](const InterviewOption& o) { return o.id == optionId && o.exclusive; });
  };
  // With "a" and "b" selected, tapping an exclusive "none" leaves "none" alone; tapping "a" after
  // that drops "none" and leaves "a". An id missing from the question's own options, as the
  // write-in may be, counts as not exclusive.
  if (isExclusive(id)) return {id};
  std::vector<QString> out;
  for (const QString& s : selected)
    if (!isExclusive(s)) out.push_back(s);
  out.push_back(id);
  return out;
}

}  // namespace qiv
