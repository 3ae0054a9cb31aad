/*
 * Turns the interviews stored for a visit into the chip that day views draw on it, and routes a
 * tap on that chip. Interviews come either from a live watch of a whole day or from a single read
 * for one visit, and both go through the same reduction to one VisitInterview. That value carries
 * two badges, one with urgency and one without, and the choice between them waits until the
 * visit's status is known. The visit types that can suggest an interview are held from the first
 * day watch on, so badges asked for before it get no suggestion from the type.
 */
#include "presentation/features/interview/interview_visit_badges.h"

#include "core/utils/clinic_clock.h"
#include "domain/appointments/appointment_types.h"
#include "domain/entities/status_codes.h"
#include "domain/interview/interview_repository.h"
#include "domain/wrapup/wrapup_facts.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_theme_x.h"

namespace qiv {

InterviewBadge interviewBadgeLook(InterviewBadgeKind kind, bool fa, const OrvaneColors& c) {
  // A chip draws its words on a wash of their own colour over a card or the
  // page: they are made to read on either at 4.5:1, with a hair to spare.
  const auto look = [fa, &c](const char16_t* en, const char16_t* persian, const QColor& colour) {
    // The colour is fitted to the page first, and that result is then fitted to the card. The
    // target of 4.6 leaves the margin over 4.5.
    const QColor onPage = VisitStatusVisuals::readableOn(colour, c.canvas, 0.12, 4.6);
    return InterviewBadge{QString::fromUtf16(fa ? persian : en),
                          VisitStatusVisuals::readableOn(onPage, c.surface, 0.12, 4.6)};
  };
  switch (kind) {
    case InterviewBadgeKind::suggested:
      return look(u"Interview suggested", u"مصاحبه پیشنهاد می‌شود", c.inkSoft);
    case InterviewBadgeKind::erased:
      return look(u"Deleted at the patient's request", u"به درخواست بیمار حذف شد", c.inkMuted);
    case InterviewBadgeKind::urgentNow: return look(u"Urgent: see now", u"فوری: همین حالا", c.danger);
    case InterviewBadgeKind::seeToday: return look(u"See today", u"امروز دیده شود", c.warnDeep);
    case InterviewBadgeKind::linkLocked: return look(u"Phone link locked", u"لینک تلفن قفل شد", c.warnDeep);
    case InterviewBadgeKind::inProgress: return look(u"Interview in progress", u"در حال مصاحبه", c.brand);
    case InterviewBadgeKind::reportReady: return look(u"Report ready", u"گزارش آماده", c.upInk);
    case InterviewBadgeKind::interviewIncomplete: return look(u"Interview incomplete", u"مصاحبه ناقص", c.warnDeep);
    case InterviewBadgeKind::formReady: return look(u"Form ready", u"فرم آماده", c.upInk);
    case InterviewBadgeKind::formIncomplete: return look(u"Form incomplete", u"فرم ناقص", c.warnDeep);
  }
  // Reached only by a value outside the cases above; the switch has no default, so a new badge
  // kind needs its own case or it gets an empty badge.
  return {};
}

std::optional<VisitInterview> dayVisitInterview(const InterviewsWithAnswers& interviews, const QString& appointmentId,
                                                const DateTime& day) {
  // The chip tells the highest tier of the visit's interviews, each read on its own.
  const std::optional<Interview> iv = mostUrgentVisitInterviewOf(interviews, appointmentId, day);
  // Everything below reads through iv, so a visit without an interview has to leave here.
  if (!iv) return std::nullopt;
  VisitInterview v;
  v.id = iv->id;
  v.appointmentId = appointmentId;
  v.patientId = iv->patientId;
  v.startedAt = iv->startedAt;
  v.status = iv->isOpen() ? QStringLiteral("open") : QStringLiteral("ended");
  v.hasAnswers = interviews.answered.count(iv->id) > 0;
  v.open = iv->isOpen();
  // The result is dereferenced untested: this relies on interviewBadgeKind giving a kind whenever
  // it is handed an interview.
  v.badge = *interviewBadgeKind(iv, false);
  v.urgency = iv->urgency;
  // The settled badge starts from the visit's own interview, which may differ from the most urgent
  // one, and falls back to that one when there is none. Urgency is cleared on this copy only, so
  // v.urgency and v.badge keep the tier.
  std::optional<Interview> own = visitInterviewOf(interviews, appointmentId, day);
  if (!own) own = iv;
  own->urgency = UrgencyTier::none;
  v.settledBadge = *interviewBadgeKind(own, false);
  return v;
}

QCoro::Task<std::optional<VisitInterview>> readVisitInterview(InterviewRepository& store, Appointment appointment) {
  InterviewsWithAnswers all;
  all.interviews = co_await store.getForPatient(appointment.patientId);
  std::vector<QString> ids;
  // The ids are collected before the await because the turns are asked for in one call, which
  // takes the list over.
  for (const Interview& i : all.interviews) ids.push_back(i.id);
  // Only an interview with at least one answers turn counts as answered; an empty list leaves it
  // out of the set, and hasAnswers then stays false.
  for (const auto& [id, turns] : co_await store.getTurnsOfKinds(std::move(ids), {TurnKind::answers}))
    if (!turns.empty()) all.answered.insert(id);
  // The day comes from the appointment's start on the clinic's clock, not from today, so an older
  // visit is matched against its own day.
  co_return dayVisitInterview(all, appointment.id, ClinicClock::dayOf(appointment.startTime));
}

InterviewVisitBadges::InterviewVisitBadges(Deps deps) : d_(std::move(deps)) {}

std::unique_ptr<ValueWatch<QHash<QString, VisitInterview>>> InterviewVisitBadges::watchForDayVisits(QDate day) {
  // Created once and kept for later days, since badgeFor reads its current value without waiting.
  if (!types_ && d_.watchTypes) types_ = d_.watchTypes();
  // Captured by value below, because the mapping runs on updates long after this call has
  // returned.
  const DateTime midnight = DateTime::local(day.year(), day.month(), day.day());
  return ValueWatch<QHash<QString, VisitInterview>>::mapped(
      d_.interviews->watchForDayVisits(midnight), [midnight](const std::map<QString, InterviewsWithAnswers>& visits) {
        QHash<QString, VisitInterview> out;
        for (const auto& [appointmentId, interviews] : visits) {
          // A visit without an interview gets no entry, so a missing key means none.
          if (std::optional<VisitInterview> v = dayVisitInterview(interviews, appointmentId, midnight))
            out.insert(appointmentId, *v);
        }
        return out;
      });
}

// Asks for one appointment at a time and keeps only the exceptions: if one of three has a mode
// other than auto_, the hash holds one entry, and a missing id is to be read as auto_.
QCoro::Task<QHash<QString, NextInterviewMode>> InterviewVisitBadges::nextModes(QList<Appointment> appointments) {
  QHash<QString, NextInterviewMode> out;
  if (!d_.nextMode) co_return out;
  for (const Appointment& a : appointments) {
    const NextInterviewMode mode = co_await d_.nextMode(a);
    if (mode != NextInterviewMode::auto_) out.insert(a.id, mode);
  }
  co_return out;
}

// Gathers the facts for visitInterviewChip, which decides whether a chip shows and what a tap
// does; the words and colour come from the kind picked here. With no interview the kind is
// suggested.
std::optional<InterviewBadge> InterviewVisitBadges::badgeFor(const Appointment& appointment,
                                                             const std::optional<VisitInterview>& interview, bool live,
                                                             NextInterviewMode mode, bool fa) const {
  VisitChipInputs in;
  in.visitStatus = appointment.visitStatus;
  if (interview) in.interviewOpen = interview->open;
  // A visit done has met what the answers asked for: its badge says where the interview stands.
  const QString status = VisitStatus::normalize(appointment.visitStatus);
  const bool done = status == VisitStatus::completed || status == VisitStatus::checkedOut;
  InterviewBadgeKind kind = interview ? interview->badge : InterviewBadgeKind::suggested;
  // Must come before in.urgent is set, so that the decision and the words follow the same kind.
  // For a completed visit whose badge is urgentNow and whose settledBadge is reportReady, the chip
  // reads "Report ready" and in.urgent is false.
  if (interview && done && isUrgentBadge(kind)) kind = interview->settledBadge;
  in.urgent = interview && isUrgentBadge(kind);
  // Both the watch and its value may still be absent; typeSuggests then keeps its default, as it
  // does for a type code that is not found.
  if (types_ && types_->value())
    if (const std::optional<AppointmentType> type = appointmentTypeFor(appointment.typeCode, *types_->value()))
      in.typeSuggests = type->suggestInterview;
  in.live = live;
  in.mode = mode;
  // An unset permission callback counts as a refusal.
  in.mayRun = d_.mayRun && d_.mayRun();
  in.maySeeReport = d_.maySeeReport && d_.maySeeReport();
  const std::optional<VisitChipDecision> chip = visitInterviewChip(in);
  if (!chip) return std::nullopt;
  InterviewBadge badge = interviewBadgeLook(kind, fa, OrvaneThemeX::mc(nullptr));
  badge.tap = chip->tap;
  return badge;
}

// The report and alert taps need an interview and do nothing without one; a tap whose callback is
// not set is ignored too.
void InterviewVisitBadges::open(QWidget* context, const Appointment& appointment,
                                const std::optional<VisitInterview>& interview, InterviewChipTap tap) {
  switch (tap) {
    case InterviewChipTap::none: return;
    case InterviewChipTap::startSheet:
      if (d_.startSheet) d_.startSheet(context, appointment);
      return;
    case InterviewChipTap::report:
      if (interview && d_.openReport) d_.openReport(context, interview->id);
      return;
    case InterviewChipTap::alert:
      if (interview && d_.urgentSheet) d_.urgentSheet(context, appointment, *interview);
      return;
  }
}

}  // namespace qiv
