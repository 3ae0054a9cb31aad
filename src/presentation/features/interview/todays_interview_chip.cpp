/*
 * Shows at most one chip for the patient's visit today: the interview's badge, or a button that
 * opens the start sheet. watch() follows the appointments and the interviews, and updates of
 * either lead to rebuild(), which replaces the child from the current state. The widget stays
 * hidden while a list is missing or nothing can be offered.
 */
#include "presentation/features/interview/todays_interview_chip.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "core/utils/value_watch.h"
#include "data/appointments/appointment_repository.h"
#include "domain/entities/status_codes.h"
#include "domain/interview/interview_repository.h"
#include "presentation/features/interview/interview_visit_badges.h"
#include "presentation/features/patient_profile/todays_visit.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"

#include <QEvent>
#include <QHBoxLayout>

namespace qiv {

TodaysInterviewChip::TodaysInterviewChip(QString patientId, TodaysInterviewChipDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), d_(std::move(deps)) {
  setObjectName(QStringLiteral("todaysInterviewChip"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  // The stretch stays last in the row; each chip goes in at index 0 and so keeps to the leading
  // edge.
  row_->addStretch(1);
  watch();
}

TodaysInterviewChip::~TodaysInterviewChip() = default;

void TodaysInterviewChip::setPatient(const QString& patientId) {
  if (patientId == patientId_) return;
  patientId_ = patientId;
  watch();
}

void TodaysInterviewChip::watch() {
  // The old watches and visit go first, so the rebuild() below hides the former patient's chip
  // before new data arrives.
  appointmentsWatch_.reset();
  interviewsWatch_.reset();
  visit_.reset();
  rebuild();
  if (!d_.appointments || !d_.interviews) return;
  // Errors of either stream leave what is on screen.
  appointmentsWatch_ = d_.appointments->watchAppointmentsForPatient(patientId_);
  const auto readVisit = [this] {
    if (!appointmentsWatch_->value()) return;
    const DateTime now = d_.now ? d_.now() : DateTime::now();
    visit_ = todays_visit::chipVisit(*appointmentsWatch_->value(), now, std::nullopt);
    rebuild();
  };
  connect(appointmentsWatch_.get(), &ValueWatchBase::updated, this, readVisit);
  interviewsWatch_ = d_.interviews->watchForPatientWithAnswers(patientId_);
  connect(interviewsWatch_.get(), &ValueWatchBase::updated, this, [this] { rebuild(); });
  // Picks up a list the watch may already hold; it runs after interviewsWatch_ is set because
  // rebuild() needs both.
  readVisit();
}

void TodaysInterviewChip::rebuild() {
  // deleteLater() keeps the old child alive until the event loop runs again, in case its own tap
  // handler led here.
  if (shown_) shown_->deleteLater();
  shown_ = nullptr;
  text_.clear();
  hide();
  // An unset outer optional means no list yet, an empty inner one no visit today. Waiting for the
  // interviews keeps the send button from appearing before an existing interview is known.
  if (!visit_ || !*visit_ || !interviewsWatch_ || !interviewsWatch_->value() || !d_.badges) return;
  const Appointment visit = **visit_;
  const bool fa = AppDate::isFa(this);
  const std::optional<VisitInterview> interview =
      dayVisitInterview(*interviewsWatch_->value(), visit.id, ClinicClock::dayOf(visit.startTime));
  // The chart's own visit is never a suggestion: live is off.
  if (const std::optional<InterviewBadge> badge =
          d_.badges->badgeFor(visit, interview, false, NextInterviewMode::auto_, fa)) {
    auto* chip = new StatusChip(badge->label, badge->colour, AppIconKind::factCheck);
    // The captures are copies, so the tap acts on the visit and interview this chip was built
    // from.
    if (badge->tap != InterviewChipTap::none)
      chip->setTapAction([this, visit, interview, tap = badge->tap] { d_.badges->open(this, visit, interview, tap); });
    shown_ = chip;
    text_ = badge->label;
  } else if (!VisitStatus::isTerminal(visit.visitStatus) && d_.mayRun && d_.mayRun() && d_.sheets) {
    text_ = pick(fa, u"Send to the interview", u"فرستادن به مصاحبه");
    shown_ = new OrvaneButton(
        OrvaneButton::Variant::tonal, text_,
        [this, visit] {
          startDetached(d_.sheets->show(this, visit.patientId, visit), QStringLiteral("Interview"),
                        QStringLiteral("send to the interview"));
        },
        AppIconKind::badge);
  }
  if (!shown_) return;
  shown_->setObjectName(QStringLiteral("todaysInterviewChip:shown"));
  row_->insertWidget(0, shown_);
  show();
}

QString TodaysInterviewChip::shownText() const { return text_; }

void TodaysInterviewChip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The words are picked when the child is built, so a new language needs a new child.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) rebuild();
}

QWidget* TodaysInterviewChips::chipFor(const QString& patientId, QWidget* parent) {
  // deps_() runs for each chip, so a chip gets the services as they are at its creation.
  return new TodaysInterviewChip(patientId, deps_(), parent);
}

}  // namespace qiv
