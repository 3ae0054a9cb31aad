/*
 * Rates each interview row by what it says and what is planned today, then derives the review
 * queue from that rating. The queue functions rest on placeForReview, which takes its strongest
 * reason from tierA; queueReasonOf first views a reviewed row as open, so its reason survives the
 * review. Corrections build a changed copy and leave the given row alone. No state is kept between
 * calls, so the same rows and procedure classes give the same answer.
 */
#include "domain/interview/interview_review.h"

#include "core/utils/json_as_text.h"
#include "domain/entities/visit_note.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/interview_catalog.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/next_time_asks.h"

#include <algorithm>

namespace qiv {
namespace {

bool startsWithAny(const QString& text, std::initializer_list<const char*> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const char* p) { return text.startsWith(QLatin1String(p)); });
}

bool isAnyOf(const QString& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text == QLatin1String(w); });
}

// The first matching check wins, so their order is the ranking of reasons: a red-flagged,
// examinable, present row of weight 2 without conflicts answers examinable, not redFlag. Review
// status is not looked at here; callers decide whether the reason still counts.
std::optional<QueueReason> tierA(const InterviewItem& item, const ProcedureClasses& today) {
  if (!item.conflictsWith.empty()) return QueueReason::conflict;
  // A denied finding needs more weight than a reported one: weight 2 queues a present row but not
  // an absent one. Other polarities never pass this check.
  if (item.examinable && ((item.polarity == Polarity::present && item.weight >= 2) ||
                          (item.polarity == Polarity::absent && item.weight >= 3)))
    return QueueReason::examinable;
  // A gate counts only when one of its classes is planned today; with an empty set no row gets
  // safetyGate.
  const ProcedureClasses gates = InterviewReview::gateClassesOf(item.attr);
  if (std::any_of(gates.begin(), gates.end(), [&](ProcedureClass c) { return today.count(c) > 0; }))
    return QueueReason::safetyGate;
  if (item.redFlag) return QueueReason::redFlag;
  // The stored category wins; the one derived from attr only fills a gap.
  const QString category = item.category.value_or(BaseFormItems::categoryOf(item.attr));
  if ((item.novelty == u"new" || item.novelty == u"changed") &&
      isAnyOf(category, {"medical", "medication", "allergy", "pregnancy"}))
    return QueueReason::safetyChange;
  return std::nullopt;
}

// A reviewed row looked at as it was while open.
InterviewItem unreviewedView(const InterviewItem& item) {
  // Erased rows stay as they are, so placeForReview gives them no reason even in this view.
  if (item.status == ItemStatus::unreviewed || item.tombstone) return item;
  InterviewItem::Changes open;
  open.status = ItemStatus::unreviewed;
  // Needed because an absent value in Changes keeps the current one; the old reviewer fields would
  // otherwise remain.
  open.clearReview = true;
  return item.with(open);
}

// Red flags first, then the heavier row, then the one recorded earlier.
void sortByQueueOrder(std::vector<InterviewItem>& items) {
  // Rows equal on all three keep the order they came in.
  std::stable_sort(items.begin(), items.end(), [](const InterviewItem& a, const InterviewItem& b) {
    if (a.redFlag != b.redFlag) return a.redFlag;
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.recordedAt < b.recordedAt;
  });
}

// Makes typed variants comparable: " Can’t Assess" becomes "can't assess".
QString commonKey(const QString& option) { return option.trimmed().toLower().replace(u'’', u'\''); }

}  // namespace

bool InterviewReview::fromTheChair(ItemSource source) {
  return source == ItemSource::dentist || source == ItemSource::record;
}

bool InterviewReview::inModelWords(const InterviewItem& item) {
  // A row without a run was not restated by a model, and a corrected one now carries the
  // corrector's words.
  if (!item.runId || item.status == ItemStatus::corrected) return false;
  const auto quote = item.sourceRef.is_object() ? item.sourceRef.find("quote") : item.sourceRef.end();
  // Without a textual quote the row counts as restated. Only a quote equal to the text, outer
  // spaces aside, shows that the answer was kept. The is_object test must come first, since the
  // iterator is meaningful only for an object.
  return !item.sourceRef.is_object() || quote == item.sourceRef.end() || !quote->is_string() ||
         QString::fromStdString(quote->get<std::string>()).trimmed() != item.text.trimmed();
}

ProcedureClasses InterviewReview::gateClassesOf(const QString& attr) {
  // Names under "cond." are compared whole, while the other attrs match by prefix.
  // "cond.latex_allergy" yields "latex_allergy" and so gates anesthesia and prescription;
  // "cond.latex" gates nothing.
  const std::optional<QString> condition =
      attr.startsWith(u"cond.") ? std::optional<QString>(attr.mid(5)) : std::nullopt;
  const QString name = condition.value_or(QString());
  if (startsWithAny(attr, {"med.anticoag", "med.antiresorptive", "rt.head_neck", "cardiac.premed"}) ||
      (condition && isAnyOf(name, {"anticoagulants", "bleeding", "osteoporosis", "head_neck_radiotherapy",
                                   "prosthetic_valve_or_joint"})))
    return {ProcedureClass::invasive};
  if (attr.startsWith(u"allergy.") || (condition && isAnyOf(name, {"anesthetic_reaction", "latex_allergy"})))
    return {ProcedureClass::anesthesia, ProcedureClass::prescription};
  if (attr.startsWith(u"preg.")) return {ProcedureClass::radiograph, ProcedureClass::prescription};
  if (attr.startsWith(u"sedation.")) return {ProcedureClass::sedation};
  return {};
}

ReviewPlacement InterviewReview::placeForReview(const InterviewItem& item, const ProcedureClasses& today) {
  // Tested before any reason, so even a conflicting row from the chair stays out of the queue.
  if (InterviewReview::fromTheChair(item.source)) return {ReviewTier::c, std::nullopt};
  const std::optional<QueueReason> reason = tierA(item, today);
  // Only an open row may carry a reason. Once reviewed or erased, it keeps tier a if a reason
  // applies, but returns none and so leaves the open queue.
  if (item.status == ItemStatus::unreviewed && !item.tombstone) {
    if (reason) return {ReviewTier::a, reason};
    // The stored text only has to be non-blank; its wording does not affect the result. It counts
    // only when tierA found nothing, and the row stays in tier b.
    const bool suggested = item.queueReason && !item.queueReason->trimmed().isEmpty();
    return {ReviewTier::b, suggested ? std::optional(QueueReason::suggested) : std::nullopt};
  }
  return {reason ? ReviewTier::a : ReviewTier::b, std::nullopt};
}

std::optional<QueueReason> InterviewReview::queueReasonOf(const InterviewItem& item, const ProcedureClasses& today) {
  return placeForReview(unreviewedView(item), today).reason;
}

std::vector<QueueGroup> InterviewReview::queueByReason(const std::vector<InterviewItem>& items,
                                                       const ProcedureClasses& today) {
  std::vector<QueueGroup> groups;
  for (const InterviewItem& item : items) {
    const std::optional<QueueReason> reason = queueReasonOf(item, today);
    // Rows without a reason are not dropped: the empty optional compares like a value and forms a
    // group of its own.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const QueueGroup& g) { return g.reason == reason; });
    // Inserting may move the vector's storage, so the iterator is taken from the result.
    if (group == groups.end()) group = groups.insert(groups.end(), QueueGroup{{}, reason});
    group->items.push_back(item);
  }
  return groups;
}

// A row stays listed after its review, because queueReasonOf looks at it as if still open.
std::vector<InterviewItem> InterviewReview::todaysQueue(const std::vector<InterviewItem>& items,
                                                        const ProcedureClasses& today) {
  std::vector<InterviewItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out),
               [&](const InterviewItem& item) { return queueReasonOf(item, today).has_value(); });
  sortByQueueOrder(out);
  return out;
}

// Asks placeForReview directly, so reviewed rows drop out; what remains is a subset of todaysQueue
// in the same order.
std::vector<InterviewItem> InterviewReview::openQueue(const std::vector<InterviewItem>& items,
                                                      const ProcedureClasses& today) {
  std::vector<InterviewItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out),
               [&](const InterviewItem& item) { return placeForReview(item, today).reason.has_value(); });
  sortByQueueOrder(out);
  return out;
}

DocumentReviewState InterviewReview::documentReviewOf(const std::vector<InterviewItem>& facts,
                                                      const std::vector<InterviewTurn>& turns) {
  DocumentReviewState out;
  for (const InterviewItem& fact : facts) {
    // Skipped before either count, so these rows affect neither total nor reviewed.
    if (fact.tombstone || InterviewReview::fromTheChair(fact.source)) continue;
    ++out.total;
    if (fact.status != ItemStatus::unreviewed) ++out.reviewed;
  }
  // Only a closed turn completes the document: 5 of 5 rows reviewed without one is still partial,
  // and 2 of 5 with one is reviewed.
  const bool closed =
      std::any_of(turns.begin(), turns.end(), [](const InterviewTurn& t) { return t.kind == TurnKind::closed; });
  out.state = closed             ? DocumentReview::reviewed
              : out.reviewed > 0 ? DocumentReview::partial
                                 : DocumentReview::unreviewed;
  return out;
}

CorrectionForm InterviewReview::correctionFormOf(const InterviewItem& item) {
  // Comes before the source and measure checks, so a pregnancy row keeps its own form even when it
  // came from the chair.
  if (item.attr == u"preg.status") return CorrectionForm::pregnancy;
  if (item.attrKind == AttrKind::measure) return CorrectionForm::words;
  if (InterviewReview::fromTheChair(item.source) || item.source == ItemSource::patientQuestion)
    return CorrectionForm::words;
  if (isAnyOf(item.attr, {"complaint.main", "pt.anxiety", "pt.communication", "pt.concern", "pt.expectation",
                          "pt.question_for_doctor", "sedation.last_meal"}))
    return CorrectionForm::words;
  if (nextAskIdOf(item.attr)) return CorrectionForm::words;
  return CorrectionForm::yesNo;
}

InterviewItem InterviewReview::correctedItem(const InterviewItem& item, const QString& words,
                                             const std::optional<QString>& choice,
                                             const std::optional<Polarity>& polarity) {
  const QString text = words.trimmed();
  const CorrectionForm form = correctionFormOf(item);
  QString choiceCode;
  if (form == CorrectionForm::pregnancy) {
    // An unlisted or absent choice falls back to the stored one, which is taken without checking
    // it against the list.
    if (choice && isAnyOf(*choice, {"pregnant", "maybe", "breastfeeding", "neither"})) choiceCode = *choice;
    else if (item.value.is_object() && item.value.contains("choice")) choiceCode = jsonAsText(item.value.at("choice"));
  }
  // Stands for the words form, where a free-text correction counts as present whatever the row
  // said before.
  Polarity newPolarity = Polarity::present;
  if (form == CorrectionForm::pregnancy) {
    newPolarity = choiceCode == u"neither" ? Polarity::absent : Polarity::present;
  } else if (form == CorrectionForm::yesNo) {
    // With no polarity given, absent stays absent and anything else becomes present.
    newPolarity = polarity ? *polarity : item.polarity == Polarity::absent ? Polarity::absent : Polarity::present;
  }
  // A second correction keeps the wording from before the first.
  const Json original =
      item.original ? *item.original
                    : Json{{"text", item.text.toStdString()}, {"value", item.value}, {"polarity", code(item.polarity)}};
  const Json old = item.value.is_object() ? item.value : Json::object();
  Json value = old;
  // These keys described the old answer and could contradict the new one; "none" returns below
  // only if it was true and the row is still absent. With {"none": true, "answer": "no"} corrected
  // to present, "none" goes and "answer" becomes "yes".
  for (const char* key : {"same", "current", "general", "none"}) value.erase(key);
  if (newPolarity == Polarity::absent && old.value("none", Json()) == Json(true)) value["none"] = true;
  // Rewritten only where the row already had an answer, never added.
  if (old.contains("answer")) value["answer"] = newPolarity == Polarity::absent ? "no" : "yes";
  if (!choiceCode.isEmpty()) value["choice"] = choiceCode;
  value["text"] = text;

  InterviewItem out = item;
  out.status = ItemStatus::corrected;
  out.reviewMode = ReviewMode::item;
  out.original = original;
  out.text = text;
  out.value = value;
  out.polarity = newPolarity;
  return out;
}

QList<RejectReason> InterviewReview::rejectReasonsFor(const InterviewItem& item) {
  QList<RejectReason> out;
  // A patient's own answer without a run cannot be rejected as wrong, only as stale or irrelevant.
  if (item.runId || InterviewReview::fromTheChair(item.source)) out.append(RejectReason::wrong);
  out.append({RejectReason::stale, RejectReason::irrelevant});
  return out;
}

// Compares the whole phrase, so "normal bite" has no common meaning.
std::optional<CheckCommon> InterviewReview::checkCommonOf(const QString& option) {
  const QString key = commonKey(option);
  if (key == u"normal" || key == u"طبیعی") return CheckCommon::normal;
  if (key == u"can't assess" || key == u"cant assess" || key == u"cannot assess" || key == u"قابل ارزیابی نیست")
    return CheckCommon::cantAssess;
  return std::nullopt;
}

QList<QString> InterviewReview::checkOptionsShown(const QList<QString>& options) {
  QList<QString> out;
  std::set<CheckCommon> seen;
  for (const QString& option : options) {
    const std::optional<CheckCommon> common = checkCommonOf(option);
    // Drops later spellings of a meaning already shown. Other options pass even when repeated:
    // "Normal", "طبیعی", "Swollen", "Swollen" keeps the first, third and fourth.
    if (common && !seen.insert(*common).second) continue;
    out.append(option);
  }
  return out;
}

}  // namespace qiv
