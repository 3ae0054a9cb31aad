#include "presentation/features/board/visit_cancel.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/board/front_desk_seams.h"
#include "uikit/components/question_dialog.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/router/quick_actions.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

namespace qiv {
namespace {

const QString kVisitCancelTag = QStringLiteral("VisitCancel");

QCoro::Task<std::optional<Appointment>> storedVisit(AppointmentRepository* appointments, QString id, DateTime start) {
  for (const Appointment& a : co_await appointments->getAppointmentsForDate(ClinicClock::dayOf(start)))
    if (a.id == id) co_return a;
  co_return std::nullopt;
}

QString withLine(const QString& notes, const QString& line) {
  return notes.trimmed().isEmpty() ? line : notes + u'\n' + line;
}

}  // namespace

QString VisitCancel::noteLine(Reason reason, bool fa) {
  return reason == Reason::patientAsked ? pick(fa, "Cancelled at the patient's request", u"لغو به درخواست بیمار")
                                        : pick(fa, "Cancelled by the clinic", u"لغو از سوی مطب");
}

QCoro::Task<std::optional<VisitCancel::Reason>> VisitCancel::ask(QWidget* context, Appointment visit,
                                                                 QString patientName) {
  const bool fa = AppDate::isFa(context);
  const QLocale locale(fa ? QLocale::Persian : QLocale::English, fa ? QLocale::Iran : QLocale::UnitedStates);
  const QString at = locale.toString(ClinicClock::timeOf(visit.startTime), QLocale::ShortFormat);
  // A name from outside the clinic keeps its own direction inside the sentence.
  const QString who = QString(QChar(0x2068)) + patientName + QChar(0x2069);
  const QString text = fa ? QStringLiteral("نوبت ") + who + QStringLiteral(" ساعت ") + isolatedText(at) +
                                QStringLiteral(" لغو می‌شود. چرا؟")
                          : QStringLiteral("The visit of ") + who + QStringLiteral(" at ") + at +
                                QStringLiteral(" is taken off the day. Why?");
  const std::optional<int> answer = co_await askQuestion(
      context, QStringLiteral("visit:cancel"), pick(fa, "Cancel this visit?", u"نوبت لغو شود؟"), text,
      {{pick(fa, "Keep the visit", u"نوبت بماند"), QStringLiteral("keep")},
       {pick(fa, "The clinic cancels", u"مطب لغو می‌کند"), QStringLiteral("clinic"), true},
       {pick(fa, "The patient asked", u"بیمار خواسته است"), QStringLiteral("patient"), true}});
  if (answer == 1) co_return Reason::clinicChanged;
  if (answer == 2) co_return Reason::patientAsked;
  co_return std::nullopt;
}

QCoro::Task<bool> VisitCancel::cancel(QWidget* context, AppointmentRepository* appointments, Appointment visit,
                                      Reason reason) {
  QPointer<QWidget> where = context;
  const bool fa = AppDate::isFa(context);
  if (!co_await appointments->setVisitStatus(visit.id, VisitStatus::cancelled)) {
    if (where) showAppNotice(where, FrontDeskNotices::deleted(fa));
    co_return false;
  }
  // The reason joins what the note said; the note as this desk last read it
  // is all the edit claims, so another desk's words of it stand.
  if (const std::optional<Appointment> now = co_await storedVisit(appointments, visit.id, visit.startTime)) {
    Appointment noted = *now;
    noted.notes = withLine(now->notes.value_or(QString()), noteLine(reason, fa));
    co_await appointments->saveAppointmentEdit(noted, *now);
  }
  if (!where) co_return true;
  const QString patientId = visit.patientId;
  NoticeRequest told;
  told.message = pick(fa, "Visit cancelled", u"نوبت لغو شد");
  told.durationMs = 8000;
  told.action = NoticeAction{pick(fa, "Undo", u"واگرد"), [where, appointments, visit] {
                               if (where)
                                 startDetached(undo(where, appointments, visit), kVisitCancelTag,
                                               QStringLiteral("undo a cancellation"));
                             }};
  told.secondAction = NoticeAction{pick(fa, "Rebook", u"نوبت تازه"), [where, patientId] {
                                     if (where) {
                                       BookingPrefill prefill;
                                       prefill.patientId = patientId;
                                       startDetached(QuickActions::book(where, std::move(prefill)), kVisitCancelTag,
                                                     QStringLiteral("rebook a cancelled visit"));
                                     }
                                   }};
  showAppNotice(where, told);
  co_return true;
}

QCoro::Task<> VisitCancel::undo(QWidget* context, AppointmentRepository* appointments, Appointment before) {
  QPointer<QWidget> where = context;
  const bool fa = where ? AppDate::isFa(where) : false;
  try {
    const std::optional<Appointment> now = co_await storedVisit(appointments, before.id, before.startTime);
    if (!now) {
      if (where) showAppNotice(where, FrontDeskNotices::deleted(fa));
      co_return;
    }
    if (VisitStatus::normalize(now->visitStatus) != VisitStatus::cancelled) {
      if (where) showAppNotice(where, FrontDeskNotices::notUndone(fa));
      co_return;
    }
    if (!co_await appointments->setVisitStatus(before.id, VisitStatus::normalize(before.visitStatus))) {
      if (where) showAppNotice(where, FrontDeskNotices::deleted(fa));
      co_return;
    }
    // The reason's line goes; a note another desk wrote since stays as it is.
    const QString reasons[] = {noteLine(Reason::patientAsked, fa), noteLine(Reason::clinicChanged, fa),
                               noteLine(Reason::patientAsked, !fa), noteLine(Reason::clinicChanged, !fa)};
    for (const QString& line : reasons)
      if (now->notes.value_or(QString()) == withLine(before.notes.value_or(QString()), line)) {
        Appointment restored = *now;
        restored.notes = before.notes;
        restored.visitStatus = VisitStatus::normalize(before.visitStatus);
        restored.status = VisitStatus::toLegacy(restored.visitStatus);
        Appointment opened = restored;
        opened.notes = now->notes;
        co_await appointments->saveAppointmentEdit(restored, opened);
        break;
      }
    if (where) showAppNotice(where, pick(fa, "Cancellation undone", u"لغو نوبت واگرد شد"));
  } catch (...) {
    if (where) showAppError(where, std::current_exception());
  }
}

}  // namespace qiv
