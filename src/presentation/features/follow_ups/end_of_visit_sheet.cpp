#include "presentation/features/follow_ups/end_of_visit_sheet.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_rules.h"
#include "domain/patients/patient_repository.h"
#include "domain/reminders/recall_service.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/board/front_desk_seams.h"
#include "uikit/icons/app_icon.h"
#include "uikit/router/router_view.h"

#include <QPointer>

namespace qiv {

namespace {

const QString kSheetTag = QString::fromLatin1(EndOfVisitSheet::kTag);

// The offer each row stands for; the closing and undo rows after them.
constexpr int kNotNow = -1;
constexpr int kUndo = -2;

}  // namespace

EndOfVisitSheet::EndOfVisitSheet(EndOfVisitSheetDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

QString EndOfVisitSheet::heading(bool fa, const QString& name) {
  if (name.isEmpty()) return pick(fa, u"Follow-ups", u"پیگیری‌ها");
  return fa ? QString::fromUtf16(u"پیش از رفتن ") + isolatedText(name)
            : QStringLiteral("Before ") + isolatedText(name) + QStringLiteral(" leaves");
}

QList<FollowUpSheetRow> EndOfVisitSheet::rows(bool fa, const EndOfVisitFacts& facts,
                                              const QList<EndOfVisitOffer>& offers, bool undo) {
  const MoneyContext m(fa);
  QList<FollowUpSheetRow> out;
  auto row = [&](const char* name, QString title, AppIconKind icon) {
    out.append({QString::fromLatin1(name), std::move(title), {}, false, false, int(icon)});
  };
  for (EndOfVisitOffer offer : offers) {
    switch (offer) {
      case EndOfVisitOffer::bookNext:
        row("endOfVisit:bookNext", pick(fa, u"Book the next visit of the plan", u"ثبت نوبت بعدی طرح درمان"),
            AppIconKind::checkCircle);
        break;
      case EndOfVisitOffer::book:
        row("endOfVisit:book", pick(fa, u"Book another visit", u"ثبت نوبت دیگر"), AppIconKind::eventAvailable);
        break;
      case EndOfVisitOffer::recall:
        row("endOfVisit:recall",
            pick(fa, u"Book the check-up for ", u"ثبت نوبت مراجعهٔ دوره‌ای برای ") +
                AppDate::formatFor(facts.recallDue, fa),
            AppIconKind::repeat);
        break;
      case EndOfVisitOffer::pay:
        row("endOfVisit:pay",
            pick(fa, u"Take a payment (", u"دریافت پرداخت (") + m.money(facts.balance) + pick(fa, u" owed)", u" بدهی)"),
            AppIconKind::currency);
        break;
      case EndOfVisitOffer::careSheet:
        row("endOfVisit:careSheet", pick(fa, u"Print the care sheet", u"چاپ برگهٔ مراقبت"), AppIconKind::pdf);
        break;
      case EndOfVisitOffer::followUp:
        row("endOfVisit:followUp", pick(fa, u"Add a follow-up", u"افزودن پیگیری"), AppIconKind::notifications);
        break;
    }
  }
  row("endOfVisit:notNow", pick(fa, u"Not now", u"فعلاً نه"), AppIconKind::close);
  if (undo) row("endOfVisit:undo", pick(fa, u"Undo", u"واگرد"), AppIconKind::undo);
  return out;
}

QCoro::Task<> EndOfVisitSheet::maybeShow(QWidget* context, EndOfVisitRequest request) {
  if (!endsVisit(request.previousStatus, request.newStatus)) co_return;
  if (deps_.patientMode && deps_.patientMode()) co_return;
  const bool canBook = deps_.canBook && deps_.canBook();
  const bool canSeeLedger = deps_.canSeeLedger && deps_.canSeeLedger();
  const bool canFollowUp = deps_.canFollowUp && deps_.canFollowUp();
  const bool canSeeProfile = deps_.canSeeProfile && deps_.canSeeProfile();
  if (!canBook && !canSeeLedger && !canFollowUp && !canSeeProfile) co_return;

  QPointer<EndOfVisitSheet> self(this);
  QPointer<QWidget> screen(context);
  std::optional<std::pair<EndOfVisitFacts, EndOfVisitDetails>> read;
  try {
    read = co_await this->read(request.appointmentId, request.patientId);
  } catch (...) {
    AppLogger::failure(kSheetTag, QStringLiteral("end-of-visit facts"), std::current_exception());
    co_return;
  }
  if (!self) co_return;
  // No care sheet can be printed by this build yet.
  read->first.hasCareSheet = false;
  const QList<EndOfVisitOffer> offers =
      endOfVisitOffers(read->first, canBook, canSeeProfile, canFollowUp, canSeeLedger);
  if (offers.isEmpty() || !screen) co_return;

  const bool fa = AppDate::isFa(screen);
  const bool hasUndo = bool(request.undo);
  const std::optional<int> index =
      co_await askFollowUpChoice(screen, heading(fa, read->second.name), rows(fa, read->first, offers, hasUndo), false);
  if (!index) co_return;
  const int picked = *index < offers.size() ? *index : *index == offers.size() ? kNotNow : kUndo;
  if (picked == kUndo) {
    // The caller's undo runs even when its screen went.
    request.undo();
    co_return;
  }
  if (picked == kNotNow || !self || !screen) co_return;
  co_await carryOut(screen, offers[picked], request.patientId, read->first, read->second);
}

QCoro::Task<> EndOfVisitSheet::carryOut(QWidget* screen, EndOfVisitOffer offer, QString patientId,
                                        EndOfVisitFacts facts, EndOfVisitDetails details) {
  // The screens hand over their window, which outlives them: what an offer
  // opens goes over the page the window shows now.
  QWidget* context = screen;
  if (!RouterView::of(screen))
    if (auto* view = screen->window()->findChild<RouterView*>()) context = view;
  BookingPrefill prefill;
  prefill.patientId = patientId;
  switch (offer) {
    case EndOfVisitOffer::bookNext:
      prefill.kind = AppointmentKind::treatment;
      prefill.planId = details.planId;
      prefill.visitNumber = facts.nextPlanVisit;
      if (deps_.book) co_await deps_.book(context, std::move(prefill));
      break;
    case EndOfVisitOffer::book:
      if (deps_.book) co_await deps_.book(context, std::move(prefill));
      break;
    case EndOfVisitOffer::recall:
      prefill.kind = AppointmentKind::recall;
      prefill.date = facts.recallDue.toQDateTime();
      if (deps_.book) co_await deps_.book(context, std::move(prefill));
      break;
    case EndOfVisitOffer::pay:
      if (deps_.takePayment) co_await deps_.takePayment(context, patientId);
      break;
    case EndOfVisitOffer::careSheet: break;
    case EndOfVisitOffer::followUp:
      if (deps_.addFollowUp) co_await deps_.addFollowUp(context, patientId, details.providerId);
      break;
  }
}

QCoro::Task<std::pair<EndOfVisitFacts, EndOfVisitDetails>> EndOfVisitSheet::read(QString appointmentId,
                                                                                 QString patientId) {
  QPointer<EndOfVisitSheet> self(this);
  const DateTime now = deps_.now ? deps_.now() : DateTime::now();
  EndOfVisitFacts facts;
  EndOfVisitDetails details;
  // The sheet gone (the app closing): what was read, which nobody shows.
  const auto gone = [&] { return std::pair{facts, details}; };
  const QList<Appointment> visits = co_await deps_.appointments->getAppointmentsForPatient(patientId);
  if (!self) co_return gone();
  std::optional<Appointment> ending;
  for (const Appointment& a : visits)
    if (a.id == appointmentId) {
      ending = a;
      break;
    }
  facts.hasUpcoming = hasUpcomingVisit(visits, appointmentId, now);
  if (ending) {
    details.planId = ending->planId;
    details.providerId = ending->providerId;
    if (ending->planId && deps_.plans) {
      const std::vector<TreatmentPlanItem> lines = co_await deps_.plans->getItemsForPlan(*ending->planId);
      if (!self) co_return gone();
      facts.nextPlanVisit = nextPlanVisitOf(*ending, lines);
    }
  }
  std::optional<int> months = co_await patientRecallMonths(patientId);
  if (!self) co_return gone();
  if (!months) months = deps_.recallMonths ? deps_.recallMonths() : 6;
  const QList<int> workingDays = deps_.workingDays ? deps_.workingDays() : QList<int>{};
  facts.recallDue =
      ClinicClock::dayOf(RecallService::nextRecallDue(ending ? ending->startTime : now, *months, workingDays));
  if (deps_.balance) {
    try {
      facts.balance = (co_await deps_.balance(patientId)).toReal();
    } catch (...) {
      facts.balance = 0;
    }
    if (!self) co_return gone();
  }
  if (deps_.patients) {
    if (const auto patient = co_await deps_.patients->getPatientById(patientId))
      details.name = (patient->firstName + u' ' + patient->lastName).trimmed();
    if (!self) co_return gone();
  }
  co_return std::pair{facts, details};
}

QCoro::Task<std::optional<int>> EndOfVisitSheet::patientRecallMonths(QString patientId) {
  if (!deps_.wrapups) co_return std::nullopt;
  try {
    const QList<VisitRecord> records = co_await deps_.wrapups->recordsForPatient(patientId);
    QList<FuWrapup> signedOnes;
    for (const VisitRecord& r : records)
      if (auto w = FuWrapup::ofRecord(r)) signedOnes.append(std::move(*w));
    const SignedWrapupInputs inputs = signedWrapupInputs(signedOnes);
    if (inputs.recallMonths.contains(patientId)) co_return inputs.recallMonths.value(patientId);
  } catch (...) {
    AppLogger::info(kSheetTag,
                    QStringLiteral("patient recall interval (ignored): ") + errorLogText(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace qiv
