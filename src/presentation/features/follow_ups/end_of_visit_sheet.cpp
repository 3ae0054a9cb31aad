/*
 * Offers the front desk the next steps when a visit ends, and carries out the one picked. A status
 * change passes through the rights checks, then a fresh read of the visit, plan, recall, balance
 * and care sheet, then the choice dialog, and ends in one offer's action or the caller's undo. The
 * dialog answers with a row index, so the rows must stay in the same order as the offers. The work
 * is done in coroutines that can outlive this object or the window, so both are checked again
 * after a wait before they are used. Failed reads of the balance, the recall interval or the care
 * sheet cost just that piece, while other failures mean no sheet is shown.
 */
#include "presentation/features/follow_ups/end_of_visit_sheet.h"

#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_rules.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/reminders/recall_service.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/visit_wrapup/elements/wrapup_sheet_pdf.h"
#include "uikit/feedback/app_error.h"
#include "uikit/icons/app_icon.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/within_limit.h"
#include "uikit/router/router_view.h"

#include <QPointer>

namespace qiv {

namespace {

const QString kSheetTag = QString::fromLatin1(EndOfVisitSheet::kTag);

// The offer each row stands for; the closing and undo rows after them.
constexpr int kNotNow = -1;
// Both markers are negative so they can't be mistaken for a position in the offer list.
constexpr int kUndo = -2;

}  // namespace

EndOfVisitSheet::EndOfVisitSheet(EndOfVisitSheetDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

// The name is empty when the patient wasn't found or has no name, and the heading then does
// without one.
QString EndOfVisitSheet::heading(bool fa, const QString& name) {
  if (name.isEmpty()) return pick(fa, u"Follow-ups", u"پیگیری‌ها");
  return fa ? QString::fromUtf16(u"پیش از رفتن ") + isolatedText(name)
            : QStringLiteral("Before ") + isolatedText(name) + QStringLiteral(" leaves");
}

// Adds exactly one row per offer, in the given order, then "Not now" and, if asked, "Undo".
// maybeShow turns the picked index back into an offer by position, so a skipped, extra or
// reordered row here would start the wrong action.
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
        // Shows the same day that carryOut later puts into the booking, so the row and the opened
        // form agree.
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

// Ends quietly when the change doesn't end a visit, in patient mode, or when nothing can be
// offered. The request is taken by value, so its undo stays usable through all the waits.
QCoro::Task<> EndOfVisitSheet::maybeShow(QWidget* context, EndOfVisitRequest request) {
  if (!endsVisit(request.previousStatus, request.newStatus)) co_return;
  if (deps_.patientMode && deps_.patientMode()) co_return;
  // A right whose check isn't set counts as not granted.
  const bool canBook = deps_.canBook && deps_.canBook();
  const bool canSeeLedger = deps_.canSeeLedger && deps_.canSeeLedger();
  const bool canFollowUp = deps_.canFollowUp && deps_.canFollowUp();
  const bool canSeeProfile = deps_.canSeeProfile && deps_.canSeeProfile();
  // With none of the four rights there is nothing to offer, so the reads are spared.
  if (!canBook && !canSeeLedger && !canFollowUp && !canSeeProfile) co_return;

  // The reads and the open dialog both give control back to the event loop, where this object or
  // the window may be destroyed; these pointers turn null when that happens.
  QPointer<EndOfVisitSheet> self(this);
  QPointer<QWidget> screen(context);
  std::optional<std::pair<EndOfVisitFacts, EndOfVisitDetails>> read;
  try {
    // The local result has the same name as the method, which is why the call goes through this.
    read = co_await this->read(request.appointmentId, request.patientId, canSeeProfile);
  } catch (...) {
    // The status change is already stored, so a failed read is logged and the sheet simply doesn't
    // appear.
    AppLogger::failure(kSheetTag, QStringLiteral("end-of-visit facts"), std::current_exception());
    co_return;
  }
  if (!self) co_return;
  const QList<EndOfVisitOffer> offers =
      endOfVisitOffers(read->first, canBook, canSeeProfile, canFollowUp, canSeeLedger);
  // An undo alone doesn't bring up the sheet; there has to be at least one offer.
  if (offers.isEmpty() || !screen) co_return;

  const bool hasUndo = bool(request.undo);
  const std::optional<int> index = co_await askFollowUpChoice(
      screen,
      [name = read->second.name, facts = read->first, offers, hasUndo](bool fa) {
        return FollowUpChoiceTexts{heading(fa, name), rows(fa, facts, offers, hasUndo), QString()};
      },
      false);
  // Closing the dialog without a choice has the same effect as "Not now", and the undo isn't run.
  if (!index) co_return;
  // With three offers, indexes 0 to 2 are the offers, 3 is "Not now" and 4 is "Undo".
  const int picked = *index < offers.size() ? *index : *index == offers.size() ? kNotNow : kUndo;
  if (picked == kUndo) {
    // The caller's undo runs even when its screen went.
    request.undo();
    co_return;
  }
  if (picked == kNotNow || !self || !screen) co_return;
  co_await carryOut(screen, offers[picked], request.patientId, read->first, read->second);
}

// Starts the action of one offer. An action that isn't set is skipped without a message. The facts
// and details are those the sheet was built from, so the action matches the row that was picked.
QCoro::Task<> EndOfVisitSheet::carryOut(QWidget* screen, EndOfVisitOffer offer, QString patientId,
                                        EndOfVisitFacts facts, EndOfVisitDetails details) {
  // The screens hand over their window, which outlives them: what an offer
  // opens goes over the page the window shows now.
  QWidget* context = screen;
  // When the given widget has no router view of its own, the one inside its window is used; if the
  // window has none either, the widget itself stays the context.
  if (!RouterView::of(screen))
    if (auto* view = screen->window()->findChild<RouterView*>()) context = view;
  BookingPrefill prefill;
  prefill.patientId = patientId;
  switch (offer) {
    case EndOfVisitOffer::bookNext:
      prefill.kind = AppointmentKind::treatment;
      prefill.planId = details.planId;
      // Plan and visit number come from the ending visit's plan, so the booking continues that
      // plan instead of starting a loose visit.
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
    case EndOfVisitOffer::careSheet:
      if (details.careSheet) co_await printCareSheet(screen, *details.careSheet);
      break;
    case EndOfVisitOffer::followUp:
      if (deps_.addFollowUp) co_await deps_.addFollowUp(context, patientId, details.providerId);
      break;
  }
}

// Errors are shown to the user here, unlike those of the reads, because printing was asked for.
// After the wait only the guarded window is used, not this object.
QCoro::Task<> EndOfVisitSheet::printCareSheet(QWidget* context, EndOfVisitCareSheet sheet) {
  QPointer<QWidget> screen(context);
  try {
    if (deps_.printCareSheet) {
      co_await deps_.printCareSheet(std::move(sheet));
    } else {
      // The local shared pointer keeps the exporter alive until the handover is done, including
      // one made just for this call.
      const std::shared_ptr<PdfExport> exporter = deps_.exporter ? deps_.exporter : std::make_shared<PdfExport>();
      co_await exporter->present([sheet] { return buildWrapupSheetPdf(sheet.visitTime, sheet.fa, sheet.lines); },
                                 QStringLiteral("care-sheet"));
    }
  } catch (...) {
    if (screen) showAppError(screen, std::current_exception());
  }
}

// Collects everything the offers are decided on, plus the details needed to carry them out. A
// failure while reading the visits, the plan lines or the patient goes to the caller; the balance
// and the care sheet are caught here and the recall interval in its own method.
QCoro::Task<std::pair<EndOfVisitFacts, EndOfVisitDetails>> EndOfVisitSheet::read(QString appointmentId,
                                                                                 QString patientId,
                                                                                 bool canSeeProfile) {
  QPointer<EndOfVisitSheet> self(this);
  const DateTime now = deps_.now ? deps_.now() : DateTime::now();
  EndOfVisitFacts facts;
  EndOfVisitDetails details;
  // The sheet gone (the app closing): what was read, which nobody shows.
  const auto gone = [&] { return std::pair{facts, details}; };
  const QList<Appointment> visits = co_await deps_.appointments->getAppointmentsForPatient(patientId);
  if (!self) co_return gone();
  // Stays empty when the appointment isn't among the patient's visits. Then there is no plan,
  // provider or care sheet, and the recall is counted from now.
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
  // The patient's own interval wins over the clinic's, and 6 months is used when the clinic's
  // isn't set either.
  if (!months) months = deps_.recallMonths ? deps_.recallMonths() : 6;
  const QList<int> workingDays = deps_.workingDays ? deps_.workingDays() : QList<int>{};
  facts.recallDue =
      ClinicClock::dayOf(RecallService::nextRecallDue(ending ? ending->startTime : now, *months, workingDays));
  if (deps_.balance) {
    try {
      facts.balance = (co_await deps_.balance(patientId)).toReal();
    } catch (...) {
      // Zero stands for an unknown balance, so a failed read doesn't stop the other offers.
      facts.balance = 0;
    }
    if (!self) co_return gone();
  }
  if (deps_.patients) {
    // Trimming removes the space left over when one of the two names is empty, and leaves an empty
    // text when both are.
    if (const auto patient = co_await deps_.patients->getPatientById(patientId))
      details.name = (patient->firstName + u' ' + patient->lastName).trimmed();
    if (!self) co_return gone();
  }
  // The care sheet shows parts of the patient's profile, so it isn't even read without that right.
  if (canSeeProfile && ending) {
    try {
      details.careSheet = co_await careSheet(*ending);
    } catch (...) {
      AppLogger::failure(kSheetTag, QStringLiteral("end-of-visit care sheet"), std::current_exception());
      // A care sheet that fails or takes too long is dropped and logged, and the remaining offers
      // still appear.
      details.careSheet.reset();
    }
    if (!self) co_return gone();
  }
  // Set last, from the outcome itself, so the offer appears only when there is a sheet to print.
  facts.hasCareSheet = details.careSheet.has_value();
  co_return std::pair{facts, details};
}

// Builds the lines in one of two ways: from the dentist's care rows if the visit has any, else
// from catalog templates for the work done. An empty result means there is nothing to print;
// errors are passed on to read, which handles them.
QCoro::Task<std::optional<EndOfVisitCareSheet>> EndOfVisitSheet::careSheet(Appointment appointment) {
  if (!deps_.wrapups || !deps_.catalog || !deps_.readFacts) co_return std::nullopt;
  QPointer<EndOfVisitSheet> self(this);
  const std::optional<VisitRecord> record = co_await deps_.wrapups->getRecord(visitRecordIdFor(appointment.id));
  if (!self) co_return std::nullopt;
  QList<ClinicalEntry> entries;
  if (record) {
    entries = co_await deps_.wrapups->entriesFor(record->id);
    if (!self) co_return std::nullopt;
  }
  // Without a record the visit is dated by its appointment. The day taken from this time decides
  // which interviews count as the visit's and which day is asked about for completed plan lines.
  const DateTime visitTime = record ? recordTime(*record, appointment.startTime) : appointment.startTime;
  const DateTime visitDay = ClinicClock::dayOf(visitTime);
  std::vector<Interview> interviews;
  if (deps_.interviews) {
    interviews = co_await deps_.interviews->getForPatient(appointment.patientId);
    if (!self) co_return std::nullopt;
  }
  const std::optional<QString> interview = pickVisitInterview(
      appointment.id, interviews, [visitDay](const DateTime& at) { return ClinicClock::dayOf(at) == visitDay; },
      record ? record->interviewId : std::nullopt);
  std::optional<QString> stored;
  if (deps_.patientLanguage) {
    stored = co_await deps_.patientLanguage(appointment.patientId);
    if (!self) co_return std::nullopt;
  }
  // Settled before any line is built, because both ways below write their lines in this language
  // and the sheet carries it on to the PDF.
  const bool fa = WrapupFactsReader::patientFaOf(interviews, interview, stored);

  QList<CareSheetLine> lines;
  // The dentist's care rows are the sheet, whatever the catalog holds.
  if (std::any_of(entries.begin(), entries.end(),
                  [](const ClinicalEntry& e) { return e.section == EntrySection::care; })) {
    const WrapupCatalog catalog = co_await deps_.catalog();
    if (!self) co_return std::nullopt;
    lines = careSheetOf(entries, catalog, fa).lines;
  } else {
    // Otherwise the catalog's lines for the work done, only when work was.
    const QList<ClinicalEntry> kept = keptRows(entries);
    // When the kept rows show no work, a plan line completed that day can still justify a sheet.
    // If there was none, the patient gets no care advice for work that wasn't done.
    if (!workShown(kept)) {
      const bool completed = deps_.completedOn ? co_await deps_.completedOn(appointment.patientId, visitDay) : true;
      if (!self || !completed) co_return std::nullopt;
    }
    const WrapupCatalog catalog = co_await deps_.catalog();
    // This check guards the catalog's own templates; the dentist's rows above don't depend on it.
    if (!self || !catalog.careUsableInRelease()) co_return std::nullopt;
    // The facts reader needs a record, so a visit without one gets a temporary record filled from
    // its appointment, under the id the stored one would have.
    VisitRecord reading;
    if (record) {
      reading = *record;
    } else {
      // For this reading alone; never stored.
      reading.id = visitRecordIdFor(appointment.id);
      reading.patientId = appointment.patientId;
      reading.occurredAt = appointment.startTime;
      reading.appointmentId = appointment.id;
      reading.providerId = appointment.providerId;
    }
    // The copied function and record let the read run on without touching this object, even if it
    // is destroyed while the time limit is still running.
    auto readFacts = deps_.readFacts;
    const std::optional<WrapupFacts> facts = co_await withinLimit<WrapupFacts>(
        [readFacts, reading, fa] { return readFacts(reading, fa); }, deps_.factsLimit);
    if (!self) co_return std::nullopt;
    // No facts means the limit, 8000 ms unless set otherwise, ran out. Throwing keeps this apart
    // from a visit without lines, so read logs it.
    if (!facts) throw TimeoutException(QStringLiteral("end-of-visit care sheet facts"));
    const ProcedureCatalog procedures = deps_.procedures ? deps_.procedures() : ProcedureCatalog::builtIn();
    lines = careTemplateLines(todaysCareGroups(catalog, *facts, kept, procedures), fa);
  }
  // Keeps the rule that an existing sheet has at least one line, which the offer and the PDF build
  // on.
  if (lines.isEmpty()) co_return std::nullopt;
  co_return EndOfVisitCareSheet{fa, visitTime, lines};
}

// After its wait this works on local data alone, so it needs no check that the object still
// exists; the caller makes that check before going on.
QCoro::Task<std::optional<int>> EndOfVisitSheet::patientRecallMonths(QString patientId) {
  if (!deps_.wrapups) co_return std::nullopt;
  try {
    const QList<VisitRecord> records = co_await deps_.wrapups->recordsForPatient(patientId);
    QList<FuWrapup> signedOnes;
    // Records that don't yield a signed wrap-up are passed over, so an unfinished one can't change
    // the interval.
    for (const VisitRecord& r : records)
      if (auto w = FuWrapup::ofRecord(r)) signedOnes.append(std::move(*w));
    const SignedWrapupInputs inputs = signedWrapupInputs(signedOnes);
    if (inputs.recallMonths.contains(patientId)) co_return inputs.recallMonths.value(patientId);
  } catch (...) {
    // A failure counts as having no interval of the patient's own, and the caller falls back to
    // the clinic's.
    AppLogger::info(kSheetTag,
                    QStringLiteral("patient recall interval (ignored): ") + errorLogText(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace qiv
