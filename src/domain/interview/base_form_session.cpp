/*
 * Walks the planned pages one submit at a time and keeps the answers, the urgency and the place in
 * the form in step with each other. A submit drops the answers that do not count, merges the rest,
 * looks for urgent hits on that page alone, raises the tier and moves to the first page not yet
 * submitted. An emergency ends the walk for good, while the first "today" tier swaps the pages
 * still ahead for the urgent plan. A replay feeds stored turns through the same submit, so a
 * restored session reaches its state by the same path, provided the turns come in their first
 * order.
 */
#include "domain/interview/base_form_session.h"

#include <algorithm>

namespace qiv {

namespace {

// The hits of a submitted page: a safety question answered as its marking
// says hits its rule outright; the phrases of the typed words add what they
// find, and never take back or lower what an answer hit. In rule order, one
// hit per rule.
std::vector<TrapHit> pageHits(const InterviewCatalog& catalog, const AnswerMap& live,
                              const std::vector<TrapHit>& phraseHits) {
  std::set<QString> answered;
  for (const AnswerTrap& trap : catalog.answerTraps) {
    const InterviewAnswer* a = live.find(trap.question);
    if (!a || a->general) continue;
    const auto chosen = a->chosen();
    // An answer flagged `general` was passed over above; any other hits when the trap's option is
    // among the chosen ones, whatever else was picked.
    if (std::find(chosen.begin(), chosen.end(), trap.when) != chosen.end()) answered.insert(trap.rule);
  }
  std::vector<TrapHit> out;
  for (const TrapRule& rule : catalog.trapRules) {
    if (answered.count(rule.id)) {
      out.push_back({rule, std::nullopt});
      continue;
    }
    const auto phrase =
        std::find_if(phraseHits.begin(), phraseHits.end(), [&](const TrapHit& h) { return h.rule.id == rule.id; });
    if (phrase != phraseHits.end()) out.push_back(*phrase);
  }
  return out;
}

}  // namespace

BaseFormSession::BaseFormSession(InterviewCatalog catalog, BaseFormInputs inputs)
    : catalog_(std::move(catalog)), inputs_(std::move(inputs)) {
  // Plans from the members, since the parameters were moved from in the initializer list.
  pages_ = BaseFormPlanner::planBaseForm(catalog_, inputs_);
}

BaseFormSession BaseFormSession::replay(InterviewCatalog catalog, BaseFormInputs inputs,
                                        const std::vector<BaseTurn>& turns) {
  BaseFormSession s(std::move(catalog), std::move(inputs));
  for (const BaseTurn& turn : turns) {
    if (s.stopped_) break;
    // Looked up anew for each turn, because a submit can replace the later pages: a turn for the
    // urgent page is found only after the turn that brought that page in. A turn whose page is not
    // in the plan is skipped.
    const auto page =
        std::find_if(s.pages_.begin(), s.pages_.end(), [&](const InterviewPage& p) { return p.id == turn.page; });
    if (page == s.pages_.end()) continue;
    s.index_ = size_t(page - s.pages_.begin());
    s.submit(turn.answers);
  }
  if (!s.stopped_) s.index_ = s.firstUnanswered();
  return s;
}

// The pointer leads into pages_, so it holds only until a submit changes that list.
const InterviewPage* BaseFormSession::current() const {
  if (stopped_ || index_ >= pages_.size()) return nullptr;
  return &pages_[index_];
}

size_t BaseFormSession::firstUnanswered() const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (!submitted_.count(pages_[i].id)) return i;
  // One past the last page stands for "all submitted", which step() reads as done.
  return pages_.size();
}

BaseStep BaseFormSession::step() const {
  if (stopped_) return BaseStep::emergency;
  return index_ < pages_.size() ? BaseStep::page : BaseStep::done;
}

BaseSubmitOutcome BaseFormSession::submit(const AnswerMap& given) {
  const InterviewPage* page = current();
  // Once stopped or finished, a submit records nothing and just reports the state.
  if (!page) return {step(), {}, {}, std::nullopt};
  const InterviewPage shown = *page;
  const AnswerMap live = AnswerRules::liveAnswers(shown, given);
  // Submitting a page again replaces all of its answers.
  std::set<QString> onPage;
  for (const InterviewQuestion& q : shown.allQuestions()) {
    questionAttrs_[q.id] = q.attr;
    onPage.insert(q.id);
  }
  // An answer missing from a resubmitted page goes away: if q1 and q2 were given before and only
  // q1 now, q2 is dropped, while other pages' answers stay.
  AnswerMap kept;
  for (const auto& [id, answer] : answers_.entries())
    if (!onPage.count(id)) kept.put(id, answer);
  for (const auto& [id, answer] : live.entries()) kept.put(id, answer);
  answers_ = std::move(kept);
  submitted_.insert(shown.id);

  std::vector<TrapAnswer> pairs;
  for (const auto& [id, answer] : live.entries()) pairs.push_back({questionAttrs_[id], answer.text});
  const QString text = UrgencyTraps::trapText(pairs, catalog_.skipAttrs);
  std::vector<TrapHit> hits =
      pageHits(catalog_, live, UrgencyTraps::matchTraps(text, catalog_.trapRules, catalog_.negation));
  const UrgencyTier previous = tier_;
  // The page's tier is overwritten but tier_ only rises. A page that gave today and is resubmitted
  // with no hits leaves answersTier() at none and tier_ at today. Both rely on UrgencyTier's
  // values being declared from lowest to highest.
  pageTiers_[shown.id] = UrgencyTraps::tierOf(hits);
  tier_ = std::max(tier_, pageTiers_[shown.id]);
  index_ = firstUnanswered();
  if (tier_ == UrgencyTier::emergency) {
    stopped_ = true;
    // Takes the first emergency hit, in rule order, that has a first aid text.
    if (!firstAid_)
      for (const TrapHit& h : hits)
        if (h.effectiveTier() == UrgencyTier::emergency && h.rule.firstAid) {
          firstAid_ = h.rule.firstAid;
          break;
        }
  } else if (tier_ == UrgencyTier::today && !urgentPlanned_) {
    urgentPlanned_ = true;
    // index_ is already the first unsubmitted page, so the submitted ones before it stay. With
    // base submitted and closing ahead, index_ is 1: closing goes and the urgent page takes its
    // place. An empty urgent plan leaves index_ at the end, so the form is done.
    pages_.erase(pages_.begin() + std::ptrdiff_t(std::min(index_, pages_.size())), pages_.end());
    for (InterviewPage& p : BaseFormPlanner::urgentPlan(catalog_, inputs_, answeredAttrs()))
      pages_.push_back(std::move(p));
  }
  return {step(), live, std::move(hits), tier_ != previous ? std::optional(tier_) : std::nullopt};
}

UrgencyTier BaseFormSession::answersTier() const {
  UrgencyTier out = UrgencyTier::none;
  for (const auto& [page, tier] : pageTiers_) out = std::max(out, tier);
  return out;
}

// Going back keeps the page marked as submitted with its answers, until it is submitted again.
void BaseFormSession::back() {
  if (!stopped_ && index_ > 0) --index_;
}

AnswerMap BaseFormSession::answersOn(const InterviewPage& page) const {
  AnswerMap out;
  for (const InterviewQuestion& q : page.allQuestions())
    if (const InterviewAnswer* a = answers_.find(q.id)) out.put(q.id, *a);
  return out;
}

std::vector<PageBlock> BaseFormSession::finishedBlocks() const {
  std::vector<PageBlock> out;
  for (PageBlock block : {PageBlock::problem, PageBlock::medical, PageBlock::closing}) {
    bool touched = false;
    // Starts at the current page, so going back can reopen a block that had been finished.
    for (size_t i = index_; i < pages_.size() && !touched; ++i) {
      const auto blocks = pages_[i].blocks();
      touched = std::find(blocks.begin(), blocks.end(), block) != blocks.end();
    }
    if (!touched) out.push_back(block);
  }
  return out;
}

std::set<QString> BaseFormSession::answeredAttrs() const {
  std::set<QString> out;
  for (const auto& [id, answer] : answers_.entries())
    if (const auto attr = questionAttrs_.find(id); attr != questionAttrs_.end()) out.insert(attr->second);
  // An answer's attr comes from the page as it was shown at submit, so it is still known after
  // pages are replaced.
  return out;
}

std::vector<QString> answerRulesTakenBack(const InterviewCatalog& catalog, const AnswerMap& before,
                                          const AnswerMap& after) {
  // The same test as in pageHits; hits from typed phrases play no part here.
  const auto hits = [](const AnswerTrap& trap, const AnswerMap& answers) {
    const InterviewAnswer* a = answers.find(trap.question);
    if (!a || a->general) return false;
    const auto chosen = a->chosen();
    return std::find(chosen.begin(), chosen.end(), trap.when) != chosen.end();
  };
  std::vector<QString> out;
  for (const AnswerTrap& trap : catalog.answerTraps)
    if (hits(trap, before) && !hits(trap, after) && std::find(out.begin(), out.end(), trap.rule) == out.end())
      out.push_back(trap.rule);
  return out;
}

}  // namespace qiv
