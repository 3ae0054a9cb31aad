#pragma once

// The base form walked page by page on the device, without the engine: the
// answers so far, the page that comes next, the urgency of every submitted
// page (its safety answers, then its urgent words), a stop at an emergency,
// and the rest of the form replaced
// once by the urgent page when an answer calls for today. In memory only;
// its owner stores each submit as an answers turn and replays them.

#include "domain/interview/answer_rules.h"
#include "domain/interview/base_form_planner.h"
#include "domain/interview/urgency_traps.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

enum class BaseStep { page, emergency, done };

struct BaseSubmitOutcome {
  BaseStep step = BaseStep::done;
  AnswerMap answers;  // the answers that count, in page order
  std::vector<TrapHit> hits;
  std::optional<UrgencyTier> raisedTo;
};

// One earlier submit, as its answers turn recorded it.
struct BaseTurn {
  AnswerMap answers;
  QString page;
};

class BaseFormSession {
 public:
  // Throws what the planner throws for a malformed catalog.
  BaseFormSession(InterviewCatalog catalog, BaseFormInputs inputs);
  static BaseFormSession replay(InterviewCatalog catalog, BaseFormInputs inputs, const std::vector<BaseTurn>& turns);

  const InterviewCatalog& catalog() const { return catalog_; }
  const BaseFormInputs& inputs() const { return inputs_; }
  const std::vector<InterviewPage>& pages() const { return pages_; }
  const AnswerMap& answers() const { return answers_; }
  size_t index() const { return index_; }
  // The highest tier the answers ever raised: what staff keep.
  UrgencyTier tier() const { return tier_; }
  // The tier of the answers as they stand now, each page by its latest
  // submission: an answer taken back no longer counts.
  UrgencyTier answersTier() const;
  bool stopped() const { return stopped_; }
  const std::optional<QString>& firstAid() const { return firstAid_; }

  // None when stopped or finished.
  const InterviewPage* current() const;
  BaseSubmitOutcome submit(const AnswerMap& given);
  void back();
  AnswerMap answersOn(const InterviewPage& page) const;
  // The blocks no page from the current one on touches, in block order.
  std::vector<PageBlock> finishedBlocks() const;
  std::set<QString> answeredAttrs() const;

 private:
  size_t firstUnanswered() const;
  BaseStep step() const;

  InterviewCatalog catalog_;
  BaseFormInputs inputs_;
  std::vector<InterviewPage> pages_;
  AnswerMap answers_;
  std::map<QString, QString> questionAttrs_;
  size_t index_ = 0;
  UrgencyTier tier_ = UrgencyTier::none;
  std::map<QString, UrgencyTier> pageTiers_;
  bool urgentPlanned_ = false;
  std::optional<QString> firstAid_;
  bool stopped_ = false;
  std::set<QString> submitted_;
};

// The trap rules a safety answer of `before` hit that `after` no longer
// does: an answer that raised the tier, taken back; in catalog order, once each.
std::vector<QString> answerRulesTakenBack(const InterviewCatalog& catalog, const AnswerMap& before,
                                          const AnswerMap& after);

}  // namespace qiv
