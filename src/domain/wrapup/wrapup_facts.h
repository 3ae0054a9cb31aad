#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/imaging/film_named_person.h"
#include "domain/procedures/procedure_category.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct Interview;
struct InterviewsWithAnswers;

// A consent (signed once its status is "signed"), a lab case or a consult.
struct WrapupLine {
  QString id;
  QString text;
  bool isSigned = false;
  friend bool operator==(const WrapupLine&, const WrapupLine&) = default;
};

struct WrapupRx {
  QString id;
  bool isSigned = false;
  QList<QString> drugs;
  friend bool operator==(const WrapupRx&, const WrapupRx&) = default;
};

struct WrapupFilm {
  QString id;
  QString kind;
  QList<int> teeth;
  QString note;
  // Who its file named, when it was filed into this patient over another
  // person's name.
  std::optional<FilmNamedPerson> namedInFile{};
  friend bool operator==(const WrapupFilm&, const WrapupFilm&) = default;
};

// A chart record; the condition in the facts' language (its code when the
// condition catalogue lacks it).
struct WrapupChartLine {
  QString id;
  int tooth = 0;
  QString condition;
  QString status;
  // The plan line whose completion wrote the finding: that line's work, on
  // the chart. Empty for any other finding.
  QString doneBy{};
  friend bool operator==(const WrapupChartLine&, const WrapupChartLine&) = default;
};

struct WrapupPlanLine {
  QString id;
  QString code;
  QString name;
  QString status;  // "Completed" once done
  QString acceptance;
  int visitNumber = 0;
  std::optional<int> tooth;
  double fee = 0;
  std::optional<DateTime> completedAt;
  std::optional<ProcedureCategory> category;
  friend bool operator==(const WrapupPlanLine&, const WrapupPlanLine&) = default;
};

// A fact of the visit's interview, or the result of a chair check (which is
// then neither confirmed, in the AI's words, a red flag nor denied).
struct WrapupInterviewFact {
  QString id;
  std::optional<QString> attr;
  QString text;
  // The question as the patient was asked it; empty when not known.
  QString question;
  // The language it was asked in, when known; and, for a question of the
  // clinic's catalog, the question and a chosen answer's words in the other
  // language (empty when there are none: words the patient typed stay as
  // typed), so that a note in that language reads in it throughout.
  std::optional<bool> askedFa;
  QString questionOther;
  QString textOther;
  bool inAiWords = false;
  bool confirmed = false;
  bool redFlag = false;
  bool saidNo = false;
  bool isCheck = false;
  // A measure, a time or a choice (a pain score, since when, "A few days"):
  // its text alone says not what it answers. The patient's own words do.
  bool bareValue = false;
  // An answer's interview (none for a chair check): its id, when it began,
  // and whether a newer interview of the visit replaced it.
  QString interviewId;
  DateTime interviewAt;
  bool interviewReplaced = false;
  friend bool operator==(const WrapupInterviewFact&, const WrapupInterviewFact&) = default;
};

struct WrapupToldAllergy {
  QString itemId;
  QString allergy;
  QString day;  // a date text in the facts' language
  // When the patient told it: an acknowledgement carried from the wrap-up says
  // so, never that the allergy is on file.
  std::optional<DateTime> toldAt;
  friend bool operator==(const WrapupToldAllergy&, const WrapupToldAllergy&) = default;
};

// A line of the patient's history outside the visit, cited by `ref`; no time
// for a resolved problem.
struct WrapupHistoryLine {
  QString ref;
  QString text;
  std::optional<DateTime> at;
  friend bool operator==(const WrapupHistoryLine&, const WrapupHistoryLine&) = default;
};

struct WrapupEarlierOutcome {
  DateTime date;
  QString id;
  QString outcome;  // the outcome's code, "" for none
  QString summary;
  friend bool operator==(const WrapupEarlierOutcome&, const WrapupEarlierOutcome&) = default;
};

struct WrapupEarlierDigest {
  DateTime date;
  QString id;
  QString text;
  friend bool operator==(const WrapupEarlierDigest&, const WrapupEarlierDigest&) = default;
};

// What carries over from earlier visits into a new visit's wrap-up.
struct CarryOver {
  QString recordId;
  DateTime recordAt;
  QString summary;
  QList<ClinicalEntry> treatment;
  QList<ClinicalEntry> checks;
  QList<ClinicalEntry> followUps;
  // Checks and follow-ups of an earlier visit not yet signed.
  QList<ClinicalEntry> pending;
  std::optional<DateTime> pendingAt;

  // Nothing to show: the ids and times are not looked at.
  bool isEmpty() const {
    return summary.isEmpty() && treatment.isEmpty() && checks.isEmpty() && followUps.isEmpty() && pending.isEmpty();
  }
  friend bool operator==(const CarryOver&, const CarryOver&) = default;
};

// Everything known about one visit when its wrap-up is opened, read once;
// the rules, texts and packets only read it. Lists in the window are those
// of the visit's time span as the reader fixes it.
struct WrapupFacts {
  QString patientId;
  QString patientName;  // first and last name, as the clinic wrote them
  DateTime visitAt;
  bool fa = false;
  bool patientFa = false;
  bool universalTeeth = false;
  std::optional<int> age;
  QString sex;
  std::optional<QString> appointmentId;
  QString typeName;
  QString appointmentKind;
  QString visitState;
  std::optional<DateTime> startTime;
  std::optional<DateTime> endTime;
  std::optional<QString> providerId;
  std::optional<QString> planId;
  std::optional<int> visitNumber;
  QList<WrapupPlanLine> plannedToday;
  QList<WrapupPlanLine> doneToday;
  QList<WrapupPlanLine> openPlan;
  QList<WrapupRx> rx;
  QList<WrapupFilm> films;
  QList<WrapupChartLine> chart;
  QList<WrapupLine> consents;
  QList<WrapupLine> labs;
  QList<WrapupLine> consults;
  QList<QString> noteIds;
  std::optional<QString> interviewId;
  QString interviewState = QStringLiteral("none");
  QList<WrapupInterviewFact> interviewFacts;
  // The interviews whose answers and urgency stand on the wrap-up: the
  // visit's own first, then the others of the visit or its day, the latest
  // begun first (the one that replaced another before it). A signing closes
  // the urgent alerts of these alone.
  QList<QString> shownInterviews;
  // Why the patient came: the interview's chief complaint, else the
  // appointment's own note; empty when neither says.
  QString complaint;
  QList<QString> alerts;
  QList<QString> allergies;
  QList<WrapupToldAllergy> toldAllergies;
  QList<QString> medical;
  std::set<int> missingTeeth;
  QList<ClinicalProblem> openProblems;
  std::optional<CarryOver> carryOver;
  QList<WrapupEarlierOutcome> earlierOutcomes;
  QList<WrapupEarlierDigest> earlierDigests;
  QList<WrapupHistoryLine> history;
  QList<QString> unrecordedVisits;
  QList<QString> openAsks;
  int postOpCallDay = 0;
  int recallMonths = 0;
  std::optional<DateTime> nextVisitAt;
  bool noAiAssistant = false;
  QList<QString> names;
  QList<WrapupChartLine> chartAll;
  QList<WrapupFilm> filmsAll;
  QString urgency;
  QList<QString> reasoning;
  bool aiStarted = false;
  // Null when the patient answered, or there is no interview.
  std::optional<QString> companion;
  std::optional<DateTime> answeredOn;

  // Who answered the interview: "patient", or "companion" with the relation
  // when it is a parent, child or spouse.
  QString interviewSpeaker(bool fa) const;
  // The text marked as denied by whoever answered, in the caller's language.
  QString saidNo(const QString& text, bool fa) const;
  // A fact as a line to read: its text (a bare value after the question it
  // answers), or for an answer with no words of its own the question with
  // "yes", marked when the patient said no; empty when neither is known.
  QString factLine(const WrapupInterviewFact& fact, bool fa) const;
  // Every interview fact that is no chair check, the red-flag answers
  // first, each group by its interview in the order of shownInterviews and
  // then in the interview's own order: what the patient answered reaches the
  // visit's background and its signed note whole.
  QList<WrapupInterviewFact> shownInterviewFacts() const;
  // The interview an answer was told in, with when it began in the clinic's
  // day and time ("Interview, Feb 27, 2025, 19:00"; "Replaced interview, …"
  // for one a newer interview replaced); empty while the answers shown are
  // all of one interview.
  QString interviewOf(const WrapupInterviewFact& fact, bool fa) const;
  // Never without an appointment; otherwise the visit-begun rule at `time`.
  bool visitBegunAt(const DateTime& time) const;

  friend bool operator==(const WrapupFacts&, const WrapupFacts&) = default;
};

// The film's kind named in that language ("Periapical", "سایر"): `kind` holds
// the stored code, which no one reads.
QString filmKindName(const WrapupFilm& film, bool fa);
// "<kind> <teeth, …>: <note>" (the note only when not blank), its kind named
// in the language asked, then the film's mark when its file named another
// person.
QString filmLineText(const WrapupFilm& film, bool fa = false);

// The visit's interview: the chosen one unless it was erased, else the
// appointment's (neither erased nor replaced), else one without appointment
// started on the visit's day; answered first, then the later start, then
// the smaller id.
std::optional<QString> pickVisitInterview(const std::optional<QString>& appointmentId,
                                          const std::vector<Interview>& interviews,
                                          const std::function<bool(const DateTime&)>& onVisitDay,
                                          const std::optional<QString>& chosen = std::nullopt,
                                          const std::set<QString>& withAnswers = {});
// The interview of an appointment's visit on a clinic day; none means the
// visit has no interview.
std::optional<Interview> visitInterviewOf(const InterviewsWithAnswers& interviews,
                                          const std::optional<QString>& appointmentId, const DateTime& day);
// The visit's interview as the day's lists tell it: visitInterviewOf, unless
// another interview of the visit, or one without appointment started on its
// day (a walk-in's phone interview), tells a higher tier (one a newer
// interview replaced too: its answers still stand); then the latest of the
// highest.
std::optional<Interview> mostUrgentVisitInterviewOf(const InterviewsWithAnswers& interviews,
                                                    const std::optional<QString>& appointmentId, const DateTime& day);

}  // namespace qiv
