/*
 * Turns the facts of a visit into lines of text in the caller's language, and picks which
 * interview speaks for the visit. On the text side, factLine settles the wording and saidNo adds a
 * denial, naming whoever answered through interviewSpeaker. On the picking side, visitInterviewOf
 * wraps pickVisitInterview to return the interview itself, and mostUrgentVisitInterviewOf starts
 * from that result and lets a more urgent one take its place. The facts and interviews passed in
 * are only read.
 */
#include "domain/wrapup/wrapup_facts.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/radiograph_type.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"

#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

const QString kReplacedFlag = QStringLiteral("replaced");

bool hasFlag(const Interview& interview, const QString& flag) { return interview.flags.count(flag) > 0; }

bool erasedOrReplaced(const Interview& interview) {
  return interview.isTombstoned() || hasFlag(interview, kReplacedFlag);
}

}  // namespace

QString WrapupFacts::interviewSpeaker(bool inFa) const {
  if (!companion) return inFa ? QStringLiteral("بیمار") : QStringLiteral("patient");
  struct Relation {
    const char16_t* code;
    const char16_t* en;
    const char16_t* fa;
  };
  static constexpr Relation relations[] = {
      {u"parent", u"parent", u"والد"}, {u"child", u"child", u"فرزند"}, {u"spouse", u"spouse", u"همسر"}};
  const QString word = inFa ? QStringLiteral("همراه") : QStringLiteral("companion");
  for (const Relation& r : relations) {
    if (*companion == QStringView(r.code))
      return word + QStringLiteral(" (") + QString::fromUtf16(inFa ? r.fa : r.en) + u')';
  }
  // A relation outside the table gives the bare word without brackets, so a stored code never
  // reaches the reader.
  return word;
}

QString WrapupFacts::saidNo(const QString& text, bool inFa) const {
  return text + QStringLiteral(" (") + interviewSpeaker(inFa) + u' ' +
         (inFa ? QStringLiteral("گفت ندارد") : QStringLiteral("says no")) + u')';
}

QString WrapupFacts::factLine(const WrapupInterviewFact& fact, bool inFa) const {
  // Wording switches only when the asking language is known and differs from the reader's. Text
  // and question then fall back separately: one without a translation stays as asked while the
  // other is still switched.
  const bool other = fact.askedFa && *fact.askedFa != inFa;
  const QString text = (other && !fact.textOther.isEmpty() ? fact.textOther : fact.text).trimmed();
  const QString question = (other && !fact.questionOther.isEmpty() ? fact.questionOther : fact.question).trimmed();
  if (text.isEmpty() && question.isEmpty()) return {};
  // An answer without words of its own: "Fever?" becomes "Fever? — yes", or "Fever? (patient says
  // no)" when denied.
  if (text.isEmpty())
    return fact.saidNo ? saidNo(question, inFa)
                       : question + QStringLiteral(" — ") + (inFa ? QStringLiteral("بله") : QStringLiteral("yes"));
  // A bare value (a pain score) in the line's own digits.
  const QString said =
      fact.bareValue && !question.isEmpty() ? question + QStringLiteral(" — ") + (inFa ? faDigits(text) : text) : text;
  return fact.saidNo ? saidNo(said, inFa) : said;
}

QList<WrapupInterviewFact> WrapupFacts::shownInterviewFacts() const {
  QList<WrapupInterviewFact> out;
  for (const WrapupInterviewFact& fact : interviewFacts)
    if (!fact.isCheck) out.append(fact);
  // An interview not among those shown (none named) keeps its place after them.
  const auto rank = [this](const WrapupInterviewFact& f) {
    const qsizetype at = shownInterviews.indexOf(f.interviewId);
    return at < 0 ? shownInterviews.size() : at;
  };
  // The sort must be stable: facts equal in red flag and rank keep their order from
  // interviewFacts, which a plain sort could shuffle. With two shown interviews the ranks are 0
  // and 1, and an unlisted one gets 2.
  std::stable_sort(out.begin(), out.end(), [&](const WrapupInterviewFact& a, const WrapupInterviewFact& b) {
    if (a.redFlag != b.redFlag) return a.redFlag;
    return rank(a) < rank(b);
  });
  return out;
}

QString WrapupFacts::interviewOf(const WrapupInterviewFact& fact, bool fa) const {
  // Looks at the whole fact list, so either every answer gets a label or none does. Chair checks
  // are passed over because they belong to no interview and would otherwise count as a second one.
  const bool oneInterview = std::all_of(interviewFacts.begin(), interviewFacts.end(), [&](const auto& other) {
    return other.isCheck || other.interviewId == fact.interviewId;
  });
  if (oneInterview) return {};
  const QString time = ClinicClock::timeOf(fact.interviewAt).toString(QStringLiteral("HH:mm"));
  return QStringList{fact.interviewReplaced ? pick(fa, "Replaced interview", u"مصاحبهٔ جایگزین‌شده")
                                            : pick(fa, "Interview", u"مصاحبه"),
                     AppDate::formatAtFor(fact.interviewAt, fa), fa ? faDigits(time) : time}
      .join(listComma(fa));
}

bool WrapupFacts::visitBegunAt(const DateTime& time) const {
  return startTime && visitBegun(time, *startTime, visitState);
}

QString filmKindName(const WrapupFilm& film, bool fa) {
  return radiographTypeLabel(fromCode<RadiographType>(film.kind), fa);
}

QString filmLineText(const WrapupFilm& film, bool fa) {
  QStringList teeth;
  for (int tooth : film.teeth) teeth.append(QString::number(tooth));
  QString line = filmKindName(film, fa) + u' ' + teeth.join(QStringLiteral(", "));
  const QString note = film.note.trimmed();
  if (!note.isEmpty()) line += QStringLiteral(": ") + note;
  if (film.namedInFile) line += QStringLiteral(" — ") + film.namedInFile->markText(fa);
  return line;
}

std::optional<QString> pickVisitInterview(const std::optional<QString>& appointmentId,
                                          const std::vector<Interview>& interviews,
                                          const std::function<bool(const DateTime&)>& onVisitDay,
                                          const std::optional<QString>& chosen, const std::set<QString>& withAnswers) {
  // The choice gives way only when its interview is in the list and tombstoned; a replaced one, or
  // an id the list lacks, is returned as chosen.
  if (chosen) {
    const auto it =
        std::find_if(interviews.begin(), interviews.end(), [&](const Interview& i) { return i.id == *chosen; });
    if (it == interviews.end() || !it->isTombstoned()) return chosen;
  }
  std::vector<const Interview*> candidates;
  if (appointmentId) {
    for (const Interview& i : interviews)
      if (i.appointmentId == appointmentId && !erasedOrReplaced(i)) candidates.push_back(&i);
  }
  // Interviews without an appointment are considered only when the appointment has no usable one,
  // so a linked interview without answers still beats an answered walk-in.
  if (candidates.empty()) {
    for (const Interview& i : interviews)
      if (!i.appointmentId && !erasedOrReplaced(i) && onVisitDay(i.startedAt)) candidates.push_back(&i);
  }
  if (candidates.empty()) return std::nullopt;
  // The comparator calls the better candidate "less", so min_element yields the best. An answered
  // 09:00 interview beats an unanswered 11:00 one; with both answered, 11:00 wins. The id settles
  // equal starts, so list order does not decide.
  const auto best = std::min_element(candidates.begin(), candidates.end(), [&](const Interview* a, const Interview* b) {
    const bool aAnswered = withAnswers.count(a->id) > 0;
    const bool bAnswered = withAnswers.count(b->id) > 0;
    if (aAnswered != bAnswered) return aAnswered;
    if (a->startedAt.isAfter(b->startedAt)) return true;
    if (b->startedAt.isAfter(a->startedAt)) return false;
    return a->id < b->id;
  });
  return (*best)->id;
}

std::optional<Interview> visitInterviewOf(const InterviewsWithAnswers& interviews,
                                          const std::optional<QString>& appointmentId, const DateTime& day) {
  // The day is compared for equality with ClinicClock::dayOf, so callers must pass a clinic day in
  // that form, not a moment within it.
  const auto id = pickVisitInterview(
      appointmentId, interviews.interviews, [&day](const DateTime& start) { return ClinicClock::dayOf(start) == day; },
      std::nullopt, interviews.answered);
  if (!id) return std::nullopt;
  for (const Interview& i : interviews.interviews)
    if (i.id == *id) return i;
  return std::nullopt;
}

std::optional<Interview> mostUrgentVisitInterviewOf(const InterviewsWithAnswers& interviews,
                                                    const std::optional<QString>& appointmentId, const DateTime& day) {
  std::optional<Interview> shown = visitInterviewOf(interviews, appointmentId, day);
  if (!shown) return shown;
  for (const Interview& i : interviews.interviews) {
    // One a newer interview replaced keeps its tier: its answers still stand,
    // and so does its alert.
    if (i.isTombstoned() || i.id == shown->id) continue;
    const bool ofVisit = appointmentId && i.appointmentId == appointmentId;
    const bool ofDay = !i.appointmentId && ClinicClock::dayOf(i.startedAt) == day;
    if (!ofVisit && !ofDay) continue;
    // The comparison is with the best so far, since shown moves as the loop runs. At an equal tier
    // the later start wins, except at none: a picked 09:00 interview at none is not displaced by
    // an 11:00 one at none.
    if (i.urgency > shown->urgency ||
        (i.urgency == shown->urgency && i.urgency != UrgencyTier::none && i.startedAt.isAfter(shown->startedAt)))
      shown = i;
  }
  return shown;
}

}  // namespace qiv
