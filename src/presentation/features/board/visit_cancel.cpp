/*
 * Asks why a visit is to be cancelled, writes the cancellation and offers to take it back. ask and
 * askMany word the question and share askWhy, which turns the chosen button into a reason or none;
 * that reason then goes into cancel. cancel makes one guarded write and shows a notice whose
 * actions start undo or a new booking as detached tasks. No state is kept between calls: the visit
 * as shown, and the copies from before and after the write, travel as values. The widget may be
 * destroyed while the store is awaited, so it is held through a QPointer there.
 */
#include "presentation/features/board/visit_cancel.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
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

}  // namespace

QString VisitCancel::noteLine(Reason reason, bool fa) {
  return reason == Reason::patientAsked ? pick(fa, "Cancelled at the patient's request", u"لغو به درخواست بیمار")
                                        : pick(fa, "Cancelled by the clinic", u"لغو از سوی مطب");
}

QCoro::Task<std::optional<VisitCancel::Reason>> VisitCancel::ask(QWidget* context, Appointment visit,
                                                                 QString patientName) {
  const bool fa = AppDate::isFa(context);
  // The locale follows the page's language, so the time in the question gets the digits and the
  // short form that belong to it.
  const QLocale locale(fa ? QLocale::Persian : QLocale::English, fa ? QLocale::Iran : QLocale::UnitedStates);
  const QString at = locale.toString(ClinicClock::timeOf(visit.startTime), QLocale::ShortFormat);
  // A name from outside the clinic keeps its own direction inside the sentence.
  const QString who = QString(QChar(0x2068)) + patientName + QChar(0x2069);
  // In the Persian sentence the time is isolated as well, so that its digits and separator are not
  // reordered by the right-to-left text around them.
  const QString text = fa ? QStringLiteral("نوبت ") + who + QStringLiteral(" ساعت ") + isolatedText(at) +
                                QStringLiteral(" لغو می‌شود. چرا؟")
                          : QStringLiteral("The visit of ") + who + QStringLiteral(" at ") + at +
                                QStringLiteral(" is taken off the day. Why?");
  co_return co_await askWhy(context, pick(fa, "Cancel this visit?", u"نوبت لغو شود؟"), text,
                            pick(fa, "Keep the visit", u"نوبت بماند"));
}

QCoro::Task<std::optional<VisitCancel::Reason>> VisitCancel::askMany(QWidget* context, int count, QString patientName) {
  const bool fa = AppDate::isFa(context);
  // U+2068 opens a first-strong isolate and U+2069 closes it; without the closing mark the rest of
  // the sentence would be laid out as part of the name.
  const QString who = QString(QChar(0x2068)) + patientName + QChar(0x2069);
  // The number is put into the digits of the page's language. In English a count of 1 takes a
  // singular sentence without the number, while the Persian wording is the same for every count.
  const QString n = MoneyContext(fa).localDigits(QString::number(count));
  const QString text = fa ? n + QStringLiteral(" نوبت آیندهٔ ") + who + QStringLiteral(" لغو می‌شود. چرا؟")
                       : count == 1
                           ? QStringLiteral("The visit still to come of ") + who + QStringLiteral(" is cancelled. Why?")
                           : QStringLiteral("The ") + n + QStringLiteral(" visits still to come of ") + who +
                                 QStringLiteral(" are cancelled. Why?");
  co_return co_await askWhy(context,
                            count == 1 ? pick(fa, "Cancel this visit?", u"نوبت لغو شود؟")
                                       : pick(fa, "Cancel these visits?", u"این نوبت‌ها لغو شوند؟"),
                            text, pick(fa, "Go back", u"بازگشت"));
}

QCoro::Task<std::optional<VisitCancel::Reason>> VisitCancel::askWhy(QWidget* context, QString title, QString text,
                                                                    QString keep) {
  const bool fa = AppDate::isFa(context);
  // The answer is the position of the button in this list: 0 keeps the visit, 1 is the clinic, 2
  // is the patient. Reordering the buttons means changing the comparisons below with them, or the
  // wrong reason is written on the note.
  const std::optional<int> answer = co_await askQuestion(
      context, QStringLiteral("visit:cancel"), title, text,
      {{keep, QStringLiteral("keep")},
       {pick(fa, "The clinic cancels", u"مطب لغو می‌کند"), QStringLiteral("clinic"), true},
       {pick(fa, "The patient asked", u"بیمار خواسته است"), QStringLiteral("patient"), true}});
  if (answer == 1) co_return Reason::clinicChanged;
  if (answer == 2) co_return Reason::patientAsked;
  // Button 0 and a question that ends without an answer both land here, so only an explicit reason
  // leads to a cancellation.
  co_return std::nullopt;
}

void VisitCancel::tellRefused(QWidget* context, const VisitStatusWritten& written) {
  if (!context) return;
  const bool fa = AppDate::isFa(context);
  // Without a copy of the visit as the write found it there is no status to name, so that case is
  // told as a deletion too.
  if (written.outcome == GuardedWrite::gone || !written.before) showAppNotice(context, FrontDeskNotices::deleted(fa));
  else showAppNotice(context, FrontDeskNotices::movedOn(VisitStatus::label(written.before->visitStatus, fa), fa));
}

QCoro::Task<bool> VisitCancel::cancel(QWidget* context, AppointmentRepository* appointments, Appointment visit,
                                      Reason reason) {
  QPointer<QWidget> where = context;
  // The language is read before the wait, while the widget is known to exist; the note and the
  // notice then use the same one.
  const bool fa = AppDate::isFa(context);
  // One write, weighed against the visit as the question showed it: a
  // patient checked in at another desk while the question stood stays in.
  const VisitStatusWritten written = co_await appointments->setVisitStatusFrom(
      {visit.id, visit.visitStatus, VisitStatus::cancelled, noteLine(reason, fa)});
  if (written.outcome != GuardedWrite::written) {
    tellRefused(where, written);
    co_return false;
  }
  // The cancellation is already stored at this point, so the result is true even though no page is
  // left to show the notice on.
  if (!where) co_return true;
  const QString patientId = visit.patientId;
  NoticeRequest told;
  told.message = pick(fa, "Visit cancelled", u"نوبت لغو شد");
  told.durationMs = 8000;
  // Undo needs both copies, the visit to go back to and the one the write left, and is not offered
  // when either is absent. The action holds its own copy of them because it can run after this
  // coroutine has ended; the repository is a plain pointer and must outlive the notice.
  if (written.before && written.after)
    told.action = NoticeAction{pick(fa, "Undo", u"واگرد"), [where, appointments, written] {
                                 if (where)
                                   startDetached(undo(where, appointments, *written.before, *written.after),
                                                 kVisitCancelTag, QStringLiteral("undo a cancellation"));
                               }};
  // Only the patient is carried into the new booking; nothing else of the cancelled visit is
  // prefilled.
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

QCoro::Task<> VisitCancel::undo(QWidget* context, AppointmentRepository* appointments, Appointment before,
                                Appointment after) {
  QPointer<QWidget> where = context;
  // The undo is started detached from the notice, with no caller awaiting its result, so a failure
  // has to be caught and shown here.
  try {
    const VisitStatusWritten undone = co_await appointments->undoVisitStatus(before, after);
    if (!where) co_return;
    const bool fa = AppDate::isFa(where);
    if (undone.outcome == GuardedWrite::written)
      showAppNotice(where, pick(fa, "Cancellation undone", u"لغو نوبت واگرد شد"));
    else showAppNotice(where, notUndoneText(undone, after, fa));
  } catch (...) {
    if (where) showAppError(where, std::current_exception());
  }
}

// The causes are tested from the most to the least telling: a deleted visit, another status,
// another note, then a general message. If a colleague has both checked the patient in and edited
// the note, the status is what gets named.
QString VisitCancel::notUndoneText(const VisitStatusWritten& undone, const Appointment& left, bool fa) {
  if (undone.outcome == GuardedWrite::gone || !undone.before) return FrontDeskNotices::deleted(fa);
  const Appointment& now = *undone.before;
  // Both sides are normalised first, so that two spellings of one status do not pass for a change.
  if (VisitStatus::normalize(now.visitStatus) != VisitStatus::normalize(left.visitStatus))
    return FrontDeskNotices::notUndoneMovedOn(VisitStatus::label(now.visitStatus, fa), fa);
  if (now.notes != left.notes) return FrontDeskNotices::notUndoneNote(fa);
  // Reached when status and note both still match, so whatever stopped the undo lies elsewhere and
  // cannot be named.
  return FrontDeskNotices::notUndone(fa);
}

}  // namespace qiv
