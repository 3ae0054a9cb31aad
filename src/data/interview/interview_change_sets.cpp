/*
 * Builds the column changes for a base-form answer, a settled item, a question for the next
 * interview and an erasure, without touching the store. The methods that make a new item start
 * from builtItem, which fills the defaults of a fresh unreviewed item, and then set what is
 * particular to theirs. Settling also uses reviewedBy, which makes a partial change for a row that
 * exists already. The erasing methods set the id and the columns to clear; a column they leave
 * unset keeps its stored value. No state is kept between calls.
 */
#include "data/interview/interview_change_sets.h"

#include "core/utils/new_uuid.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/interview_tombstones.h"

#include <QSet>
#include <QUuid>
#include <algorithm>

namespace qiv {
namespace {

// A list column read leniently: not a JSON array reads as empty; an element
// that is no text is read as its JSON text.
QStringList textList(const QString& json) {
  QStringList out;
  for (const Json& e : jsonArrayOrEmpty(json))
    out << (e.is_string() ? QString::fromStdString(e.get<std::string>()) : toJsonText(e));
  return out;
}

// The order of the tests matters: staff entry wins over the respondent, so a companion's answer
// typed in by staff is marked staffForPatient, not companion.
ItemSource sourceOf(const BaseFormFact& fact) {
  if (fact.recordedVia == RecordedVia::staffForPatient) return ItemSource::staffForPatient;
  if (fact.respondent == Respondent::companion) return ItemSource::companion;
  return ItemSource::patientForm;
}

// What every item the device builds starts with.
InterviewItemsCompanion builtItem(const QString& id, const QString& interviewId, const QString& patientId,
                                  const QString& attr, const DateTime& recordedAt, const QString& clinicId,
                                  const DateTime& now) {
  // The one recordedAt fills two of insert's arguments, so both times start out equal;
  // baseFormFact passes the turn's time here, the other callers pass now.
  auto c = InterviewItemsCompanion::insert(id, interviewId, patientId, attr, recordedAt, recordedAt, clinicId, now);
  c.status = code(ItemStatus::unreviewed);
  c.tombstone = false;
  c.examinable = false;
  c.redFlag = false;
  c.conflictsWithJson = QStringLiteral("[]");
  c.settlesJson = QStringLiteral("[]");
  c.attrKind = code(AttrKind::state);
  c.deleted = false;
  return c;
}

// A partial change: only the id, the review columns, the superseding id and the change time are
// set, so the item's content is left as stored.
InterviewItemsCompanion reviewedBy(const InterviewItemRow& item, ItemStatus status, const QString& supersededBy,
                                   const std::optional<QString>& reviewer, const DateTime& now) {
  InterviewItemsCompanion c;
  c.id = item.id;
  c.status = code(status);
  c.reviewMode = code(ReviewMode::exam);
  c.reviewedBy = reviewer ? reviewer : item.reviewedBy;
  c.reviewedAt = now;
  c.supersededBy = supersededBy;
  c.updatedAt = now;
  return c;
}

}  // namespace

QString InterviewChangeSets::categoryOf(const QString& attr) { return BaseFormItems::categoryOf(attr); }

InterviewItemsCompanion InterviewChangeSets::baseFormFact(const BaseFormFact& fact, const DateTime& now) {
  // The id follows from the interview and the attribute, so building the same answer again gives
  // the same id and not a second fact: interview "i1" with "allergy.penicillin" gives
  // "i1:allergy.penicillin".
  auto c = builtItem(fact.interviewId + u':' + fact.attr, fact.interviewId, fact.patientId, fact.attr, fact.turnAt,
                     fact.clinicId, now);
  c.kind = code(InterviewItemKind::fact);
  c.category = categoryOf(fact.attr);
  // The value column holds a JSON object in every case; a bare number, text or list in fact.value
  // is replaced by {}.
  c.valueJson = toJsonText(fact.value.is_object() ? fact.value : Json::object());
  c.itemText = fact.text;
  c.polarity = code(fact.polarity);
  c.weight = 1;
  c.source = code(sourceOf(fact));
  Json ref = {{"turn", fact.turnId}, {"question", fact.questionId}, {"asked", fact.asked}};
  // The key is left out when there was no follow-up, so its presence alone tells that one was
  // asked.
  if (fact.followUp) ref["follow_up"] = *fact.followUp;
  c.sourceRefJson = toJsonText(ref);
  c.observedAt = fact.turnAt;
  return c;
}

ItemSettlement InterviewChangeSets::settle(const InterviewItemRow& settled, const QString& finding,
                                           const std::vector<InterviewItemRow>& named,
                                           const std::optional<QString>& reviewer, const QString& clinicId,
                                           const DateTime& now) {
  // Fixed before anything else because the result and every review below refer to it. Settling
  // "q7" gives "q7:result" each time, so a repeated call aims at the same result row.
  const QString resultId = settled.id + QStringLiteral(":result");
  auto result = builtItem(resultId, settled.interviewId, settled.patientId, settled.attr, now, clinicId, now);
  result.kind = code(InterviewItemKind::fact);
  result.weight = settled.weight;
  // The polarity is present whatever the finding says; the outcome itself is carried by the text
  // and the value.
  result.polarity = code(Polarity::present);
  result.observedAt = now;
  result.sourceRefJson = toJsonText(Json{{"settles", settled.id}});
  result.itemText = settled.itemText + QStringLiteral(" — ") + finding;
  // Whatever is not a check is handled as a question: its answer stays under the question's own
  // category and counts as the patient's, while a check's result is filed as the dentist's
  // finding.
  if (fromCode<InterviewItemKind>(settled.kind) == InterviewItemKind::check) {
    result.category = QStringLiteral("dentist_finding");
    result.source = code(ItemSource::dentist);
    result.valueJson = toJsonText(Json{{"check", settled.id}, {"result", finding}});
  } else {
    result.category = settled.category;
    result.source = code(ItemSource::patientQuestion);
    result.valueJson = toJsonText(Json{{"question", settled.id}, {"answer", finding}});
  }
  // The result is moved from here on; the code below uses resultId, a separate string, and must
  // not read result again.
  ItemSettlement out{std::move(result), {}};
  out.reviewed.push_back(reviewedBy(settled, ItemStatus::confirmed, resultId, reviewer, now));
  const QStringList listed = textList(settled.settlesJson);
  for (const InterviewItemRow& item : named) {
    // The settled item is skipped even if it lists itself, or it would get a second review that
    // contradicts its confirmed one. With ["a","b"] listed and "b" and "c" named, only "b" can be
    // resolved: "c" is not listed and "a" was not passed in.
    if (item.id == settled.id || !listed.contains(item.id)) continue;
    // An item that already has a review keeps it; settling does not overwrite an earlier decision.
    if (fromCode<ItemStatus>(item.status) != ItemStatus::unreviewed) continue;
    out.reviewed.push_back(reviewedBy(item, ItemStatus::resolved, resultId, reviewer, now));
  }
  return out;
}

InterviewItemsCompanion InterviewChangeSets::nextVisitQuestion(const QString& interviewId, const QString& patientId,
                                                               const QString& text, const QString& clinicId,
                                                               const DateTime& now) {
  // The random id means that two calls with the same text leave two separate questions.
  auto c = builtItem(newUuid(), interviewId, patientId, QStringLiteral("next.ask"), now, clinicId, now);
  c.kind = code(InterviewItemKind::question);
  c.category = QStringLiteral("dentist_asks");
  c.valueJson = toJsonText(Json{{"nextTime", true}});
  c.itemText = text;
  c.polarity = code(Polarity::present);
  c.weight = 2;
  c.source = code(ItemSource::dentist);
  c.sourceRefJson = QStringLiteral("{}");
  c.observedAt = std::nullopt;
  return c;
}

InterviewsCompanion InterviewChangeSets::interviewErased(const InterviewRow& stored) {
  QStringList flags = textList(stored.flagsJson);
  flags << QStringLiteral("tombstone");
  // Erasing an interview twice must not add the flag twice. Stored ["b","a"] becomes
  // ["a","b","tombstone"], and a second pass gives the same list.
  flags.removeDuplicates();
  std::sort(flags.begin(), flags.end());
  Json list = Json::array();
  for (const QString& f : flags) list.push_back(f);
  InterviewsCompanion c;
  c.id = stored.id;
  // Assigning nullopt writes an empty column, which differs from not mentioning the column at all;
  // updatedAt is not mentioned and so stays.
  c.companionRelation = std::nullopt;
  c.flagsJson = toJsonText(list);
  c.profilesJson = QStringLiteral("[]");
  c.contextSnapshotJson = std::nullopt;
  c.patientReportJson = std::nullopt;
  c.interpretationJson = std::nullopt;
  return c;
}

std::optional<InterviewItemsCompanion> InterviewChangeSets::itemErased(const InterviewItemRow& stored,
                                                                       const QString& interviewId) {
  // Returning none for an erased item makes a repeated erasure produce no change for it.
  if (stored.interviewId != interviewId || stored.tombstone) return std::nullopt;
  InterviewItemsCompanion c;
  c.id = stored.id;
  c.category = std::nullopt;
  c.attr = QStringLiteral("erased");
  c.valueJson = QStringLiteral("{}");
  c.itemText = QString();
  c.conflictsWithJson = QStringLiteral("[]");
  c.queueReason = std::nullopt;
  c.novelty = std::nullopt;
  c.changedFrom = std::nullopt;
  c.sourceRefJson = QStringLiteral("{}");
  c.originalJson = std::nullopt;
  c.detail = std::nullopt;
  c.meaningJson = std::nullopt;
  c.meaningHash = std::nullopt;
  c.expandedJson = std::nullopt;
  c.expandedHash = std::nullopt;
  c.tombstone = true;
  return c;
}

std::vector<InterviewTurnsCompanion> InterviewChangeSets::turnsErased(const std::vector<InterviewTurnRow>& turns) {
  std::vector<InterviewTurnsCompanion> out;
  // Payload and text are judged together: a turn with payload "{}" but with text is still cleared.
  // A cleared turn matches the skip test, so a second run leaves it out.
  for (const InterviewTurnRow& turn : turns) {
    // Only a payload stored as "{}" is empty: one that does not read as an
    // object may still hold what the patient said.
    if (isTombstoneEvent(turn.kind, jsonObjectOrEmpty(turn.payloadJson)) ||
        (turn.payloadJson == u"{}" && !turn.turnText))
      continue;
    InterviewTurnsCompanion c;
    c.id = turn.id;
    c.payloadJson = QStringLiteral("{}");
    c.turnText = std::nullopt;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace qiv
