#pragma once

// The change sets the interview store writes for the items the device builds
// and for an erasure at the patient's request. Pure: the store runs them in
// its own transactions and queues what it uploads.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/tables/interview_items_table.h"
#include "data/local/tables/interview_turns_table.h"
#include "data/local/tables/interviews_table.h"
#include "domain/interview/interview_codes.h"

#include <optional>
#include <vector>

namespace qiv {

// One answer of the offline base form that becomes a fact.
struct BaseFormFact {
  QString interviewId;
  QString patientId;
  QString attr;  // a dotted key of the catalog, such as "allergy.penicillin"
  QString text;
  Json value = Json::object();
  Polarity polarity = Polarity::present;
  RecordedVia recordedVia = RecordedVia::patient;
  Respondent respondent = Respondent::patient;
  // The turn that recorded the page's answers, and when.
  QString turnId;
  DateTime turnAt;
  QString questionId;
  QString asked;
  std::optional<QString> followUp;
  QString clinicId;
};

// What settling a check or an answered question writes: the result, and the
// settled item and those it settles, each with its new review.
struct ItemSettlement {
  InterviewItemsCompanion result;
  std::vector<InterviewItemsCompanion> reviewed;
};

struct InterviewChangeSets {
  // The topic of a base-form attribute, from its first dotted part.
  static QString categoryOf(const QString& attr);

  // A fact of the offline base form: id "<interview>:<attr>", recorded and
  // observed when its turn was, its source from who answered. `now` stamps
  // the change (the sync clock's time).
  static InterviewItemsCompanion baseFormFact(const BaseFormFact& fact, const DateTime& now);

  // The result of a check the dentist records or of a question whose answer
  // the dentist enters (`finding`), id "<settled id>:result"; the settled item
  // becomes confirmed and every unreviewed item among `named` that its
  // settles_json lists becomes resolved, both by examination, superseded by
  // the result. `reviewer` is the signed-in member, none keeping each item's
  // former reviewer.
  static ItemSettlement settle(const InterviewItemRow& settled, const QString& finding,
                               const std::vector<InterviewItemRow>& named, const std::optional<QString>& reviewer,
                               const QString& clinicId, const DateTime& now);

  // A question the dentist leaves for the next interview (a new random id).
  static InterviewItemsCompanion nextVisitQuestion(const QString& interviewId, const QString& patientId,
                                                   const QString& text, const QString& clinicId, const DateTime& now);

  // The erasure of an interview: "tombstone" joins its flags (written sorted),
  // what the patient told or the engine made of it is cleared; the change
  // time stays.
  static InterviewsCompanion interviewErased(const InterviewRow& stored);
  // The erasure of an item's content, none when the item belongs to another
  // interview or is erased already; its id, kind, review and change time stay.
  static std::optional<InterviewItemsCompanion> itemErased(const InterviewItemRow& stored, const QString& interviewId);
  // The turns of an erased interview with their payload and text cleared,
  // but for the event turns that record an erasure and turns already clear.
  static std::vector<InterviewTurnsCompanion> turnsErased(const std::vector<InterviewTurnRow>& turns);
};

}  // namespace qiv
