/*
 * Ties each coded column of the interview tables to a scoped enum and to a table pairing its
 * members with the texts stored in the database. Each enum is followed by a specialization of
 * EnumCodes that gives its type name, its entries and, for most columns, a fallback; the
 * conversions that read these tables come from code_enum.h. Whether a fallback is declared decides
 * how a column is read: with one, an unknown text becomes an ordinary member, without one it
 * becomes none. The fallbacks reach into the history rules, since item kind, status, polarity and
 * attribute kind decide there what counts as a live fact, a change or a trend.
 */
#pragma once

// The codes the coded columns of the interview tables hold, each listed in
// its enumeration's order. A code this build does not know reads as the
// fallback named here (fromCode); the columns that may be empty have no
// fallback and read an unknown code as none (tryFromCode).

#include "core/utils/code_enum.h"

namespace qiv {

// interviews.kind
enum class InterviewKind { newProblem, continuation, followUp, recall };
// C++ requires a specialization to be declared before the first use that would instantiate the
// general template, so each one stands directly behind its enum.
template <>
struct EnumCodes<InterviewKind> {
  using E = InterviewKind;
  // This is a plain string the compiler does not check against the enum, so renaming the enum
  // means changing it by hand.
  static constexpr std::string_view type = "InterviewKind";
  // The second argument is the stored text and need not match the member: followUp is stored as
  // "follow_up". A member can be renamed freely, but changing its text makes rows already written
  // with the old one read as unknown.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(newProblem, "new_problem"),
                                             QIV_CODE(continuation, "continuation"), QIV_CODE(followUp, "follow_up"),
                                             QIV_CODE(recall, "recall")};
  // After reading, a row with an unknown code can no longer be told from one that really holds
  // "new_problem".
  static constexpr E fallback = E::newProblem;
};

// interviews.base_mode
enum class BaseMode { full, confirm, safetyCore };
template <>
struct EnumCodes<BaseMode> {
  using E = BaseMode;
  static constexpr std::string_view type = "BaseMode";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(full, "full"), QIV_CODE(confirm, "confirm"),
                                             QIV_CODE(safetyCore, "safety_core")};
  // An unknown mode reads as full, so it never shortens an interview to confirm or safetyCore by
  // accident.
  static constexpr E fallback = E::full;
};

// interviews.channel: answered on a clinic device, or through a link sent to the patient.
enum class InterviewChannel { device, link };
template <>
struct EnumCodes<InterviewChannel> {
  using E = InterviewChannel;
  static constexpr std::string_view type = "InterviewChannel";
  // Adding a channel takes both a member above and an entry here, because the enum alone gives no
  // text to store or read.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(device, "device"), QIV_CODE(link, "link")};
  static constexpr E fallback = E::device;
};

// interviews.respondent
enum class Respondent { patient, companion };
template <>
struct EnumCodes<Respondent> {
  using E = Respondent;
  static constexpr std::string_view type = "Respondent";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(patient, "patient"), QIV_CODE(companion, "companion")};
  static constexpr E fallback = E::patient;
};

// interviews.recorded_via: the patient enters the answers, or staff for the patient.
enum class RecordedVia { patient, staffForPatient };
// Being scoped, RecordedVia::patient and Respondent::patient are different types although both are
// stored as "patient"; one cannot be assigned to the other without a cast.
template <>
struct EnumCodes<RecordedVia> {
  using E = RecordedVia;
  static constexpr std::string_view type = "RecordedVia";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(patient, "patient"),
                                             QIV_CODE(staffForPatient, "staff_for_patient")};
  static constexpr E fallback = E::patient;
};

// interviews.consent; empty while not answered.
enum class InterviewConsent { given, declined };
template <>
struct EnumCodes<InterviewConsent> {
  using E = InterviewConsent;
  static constexpr std::string_view type = "InterviewConsent";
  // There is no fallback on purpose of meaning: an unknown text must count neither as given nor as
  // declined. None therefore covers both an unanswered consent and an unreadable one.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(given, "given"), QIV_CODE(declined, "declined")};
};

// interviews.end_reason; empty while the interview is open.
enum class InterviewEndReason { covered, budget, patient, timeout, staff, urgency, error };
template <>
struct EnumCodes<InterviewEndReason> {
  using E = InterviewEndReason;
  static constexpr std::string_view type = "InterviewEndReason";
  // Without a fallback, an unknown reason reads as none, the same value an open interview has. A
  // new reason needs its entry here before rows that carry it are read.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(covered, "covered"), QIV_CODE(budget, "budget"),
                                             QIV_CODE(patient, "patient"), QIV_CODE(timeout, "timeout"),
                                             QIV_CODE(staff, "staff"),     QIV_CODE(urgency, "urgency"),
                                             QIV_CODE(error, "error")};
};

// interview_items.kind: a fact, a question the dentist means to ask, a check settled at the chair.
enum class InterviewItemKind { fact, question, check };
template <>
struct EnumCodes<InterviewItemKind> {
  using E = InterviewItemKind;
  static constexpr std::string_view type = "InterviewItemKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(fact, "fact"), QIV_CODE(question, "question"),
                                             QIV_CODE(check, "check")};
  // InterviewHistoryRules::isLiveFact tests this kind first, so an item of unknown kind can still
  // pass there as a live fact.
  static constexpr E fallback = E::fact;
};

// interview_items.attr_kind (the members' names are the codes).
enum class AttrKind { state, event, measure };
template <>
struct EnumCodes<AttrKind> {
  using E = AttrKind;
  static constexpr std::string_view type = "AttrKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(state, "state"), QIV_CODE(event, "event"),
                                             QIV_CODE(measure, "measure")};
  // interviewHistory compares state attributes for changes and puts events and measures into
  // trends, so an unknown kind is treated as a possible change, never as a trend.
  static constexpr E fallback = E::state;
};

// interview_items.polarity. An unknown code reads as unknown, although the
// column's default is present.
enum class Polarity { present, absent, unknown, declined, inPerson };
template <>
struct EnumCodes<Polarity> {
  using E = Polarity;
  static constexpr std::string_view type = "Polarity";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(present, "present"), QIV_CODE(absent, "absent"),
                                             QIV_CODE(unknown, "unknown"), QIV_CODE(declined, "declined"),
                                             QIV_CODE(inPerson, "in_person")};
  // sameValue compares polarity before anything else. With this fallback, an unreadable polarity
  // differs from present and absent but equals a stored "unknown".
  static constexpr E fallback = E::unknown;
};

// interview_items.source: who or what gave the item.
enum class ItemSource {
  patient,
  patientForm,
  companion,
  staffForPatient,
  patientQuestion,
  record,
  dentist,
  assistant,
  appointmentNote
};
template <>
struct EnumCodes<ItemSource> {
  using E = ItemSource;
  static constexpr std::string_view type = "ItemSource";
  // Several texts also occur in other columns, such as "companion" in respondent and
  // "staff_for_patient" in recorded_via. Each table is read by itself, so changing a text here
  // does not change it there.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(patient, "patient"),
                                             QIV_CODE(patientForm, "patient_form"),
                                             QIV_CODE(companion, "companion"),
                                             QIV_CODE(staffForPatient, "staff_for_patient"),
                                             QIV_CODE(patientQuestion, "patient_question"),
                                             QIV_CODE(record, "record"),
                                             QIV_CODE(dentist, "dentist"),
                                             QIV_CODE(assistant, "assistant"),
                                             QIV_CODE(appointmentNote, "appointment_note")};
  static constexpr E fallback = E::patient;
};

// interview_items.status
enum class ItemStatus { unreviewed, confirmed, corrected, rejected, notAssessable, resolved };
template <>
struct EnumCodes<ItemStatus> {
  using E = ItemStatus;
  static constexpr std::string_view type = "ItemStatus";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(unreviewed, "unreviewed"), QIV_CODE(confirmed, "confirmed"),          QIV_CODE(corrected, "corrected"),
      QIV_CODE(rejected, "rejected"),     QIV_CODE(notAssessable, "not_assessable"), QIV_CODE(resolved, "resolved")};
  // The history rules drop rejected and resolved items and carry forward unreviewed ones. An
  // unknown status thus leaves a fact live and still waiting for review instead of hiding it or
  // passing it as confirmed.
  static constexpr E fallback = E::unreviewed;
};

// interview_items.reject_reason; empty unless rejected.
enum class RejectReason { wrong, stale, irrelevant };
template <>
struct EnumCodes<RejectReason> {
  using E = RejectReason;
  static constexpr std::string_view type = "RejectReason";
  // An unknown reason reads as none, so a rejected item can also come without a reason; the
  // rejection itself is held by the status.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(wrong, "wrong"), QIV_CODE(stale, "stale"),
                                             QIV_CODE(irrelevant, "irrelevant")};
};

// interview_items.review_mode: reviewed on its own, with others at once, or by examination.
enum class ReviewMode { item, batch, exam };
template <>
struct EnumCodes<ReviewMode> {
  using E = ReviewMode;
  static constexpr std::string_view type = "ReviewMode";
  // With no fallback, an unknown mode is not taken for any of the three ways of reviewing.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(item, "item"), QIV_CODE(batch, "batch"), QIV_CODE(exam, "exam")};
};

// interview_turns.role: whom the turn speaks for.
enum class TurnRole { interviewer, patient, companion, staff, dentist, assistant, system };
template <>
struct EnumCodes<TurnRole> {
  using E = TurnRole;
  static constexpr std::string_view type = "TurnRole";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(interviewer, "interviewer"),
                                             QIV_CODE(patient, "patient"),
                                             QIV_CODE(companion, "companion"),
                                             QIV_CODE(staff, "staff"),
                                             QIV_CODE(dentist, "dentist"),
                                             QIV_CODE(assistant, "assistant"),
                                             QIV_CODE(system, "system")};
  // The fallback is the last member, not the first as in most tables here, so a turn of unknown
  // role is not put in the mouth of the patient or the staff.
  static constexpr E fallback = E::system;
};

// interview_turns.kind: what the turn is.
enum class TurnKind {
  note,
  page,
  answers,
  correction,
  event,
  readback,
  patientReport,
  structure,
  fallbackPage,
  dentistNote,
  opened,
  alertSeen,
  interpretationReview,
  closed,
  flag
};
template <>
struct EnumCodes<TurnKind> {
  using E = TurnKind;
  static constexpr std::string_view type = "TurnKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(note, "note"),
                                             QIV_CODE(page, "page"),
                                             QIV_CODE(answers, "answers"),
                                             QIV_CODE(correction, "correction"),
                                             QIV_CODE(event, "event"),
                                             QIV_CODE(readback, "readback"),
                                             QIV_CODE(patientReport, "patient_report"),
                                             QIV_CODE(structure, "structure"),
                                             QIV_CODE(fallbackPage, "fallback_page"),
                                             QIV_CODE(dentistNote, "dentist_note"),
                                             QIV_CODE(opened, "opened"),
                                             QIV_CODE(alertSeen, "alert_seen"),
                                             QIV_CODE(interpretationReview, "interpretation_review"),
                                             QIV_CODE(closed, "closed"),
                                             QIV_CODE(flag, "flag")};
  // An unknown kind reads as a plain event rather than as a page, answers or a correction. This
  // "event" is unrelated to the one in AttrKind, which describes an item's attribute.
  static constexpr E fallback = E::event;
};

}  // namespace qiv
