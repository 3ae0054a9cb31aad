// What the plan body does on a person's word: adding a procedure, scheduling
// a visit, a line's sheet, completing a line with its materials, deleting,
// proposing and accepting the plan, and its PDF.

#include "presentation/features/treatment_plan/plan_detail_body.h"

#include "core/errors/app_exception.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/plans/picked_procedure.h"
#include "domain/plans/plan_rules.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/material_picks.h"
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_detail_page.h"
#include "presentation/features/treatment_plan/plan_fee_dialog.h"
#include "presentation/features/treatment_plan/plan_insurance_estimate.h"
#include "presentation/features/treatment_plan/plan_labels.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/plan_materials_editor.h"
#include "presentation/features/treatment_plan/plan_progress_bar.h"
#include "presentation/features/treatment_plan/plan_retired_lines_card.h"
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The same tag text as the body's own constant, so log entries from the actions and from the
// drawing code appear under one name.
const QString kPlanActionsTag = QStringLiteral("TreatmentPlan");

// The routed page the body is on (the notice goes with it), else the body.
QWidget* pageOf(QWidget* body) {
  // The walk starts at the body itself and goes up, so the nearest routed page wins. With no such
  // page above it the body is answered, which gives the notice a widget to follow in either case.
  for (QWidget* w = body; w; w = w->parentWidget())
    if (qobject_cast<TreatmentPlanPage*>(w) || qobject_cast<PlanDetailPage*>(w)) return w;
  return body;
}

}  // namespace

// ---- the actions

std::vector<TreatmentMaterial> PlanDetailBody::materialsFromPicks(const std::vector<MaterialPick>& picks,
                                                                  const QString& lineId) {
  // Turns confirmed picks into material rows of the line, in the order of the picks. Picks are not
  // merged: two picks of the same item with quantities 1 and 2 give two rows, not one row of 3.
  std::vector<TreatmentMaterial> out;
  for (const MaterialPick& p : picks) {
    TreatmentMaterial m;
    // A pick that came from a stored material keeps that row's id; one added by hand gets a new
    // uuid.
    m.id = p.materialId.value_or(newUuid());
    m.planItemId = lineId;
    m.itemId = p.itemId;
    m.itemName = p.name;
    m.qty = p.qty;
    m.unit = p.unit;
    // No earlier consumption is carried over: the row says how much is meant to be used, with
    // nothing taken and no time of taking.
    m.consumedQty = 0;
    m.consumedAt = std::nullopt;
    out.push_back(std::move(m));
  }
  return out;
}

// Asks for procedures and adds them to this plan in one call to the holder, together with the
// materials built for them. A cancelled picker and an empty choice both end without a write.
QCoro::Task<> PlanDetailBody::addProcedure() {
  // The coroutine can be resumed after the body was destroyed, so a member may be touched after an
  // await only once this pointer was found to be still set.
  QPointer<PlanDetailBody> self(this);
  if (!bloc_ || !deps_.picker) co_return;
  const QList<TreatmentPlanItem> current = lines();
  const QMap<int, DateTime> booked = scheduled();
  const auto picks = co_await showProcedurePicker(this, deps_.picker());
  if (!self || !bloc_ || !picks || picks->empty()) co_return;
  BuiltPlanItems built = buildPlanItems(plan_.id, *picks, int(current.size()));
  // One visit is chosen from the plan's lines and bookings taken together, and the new lines are
  // put in it as a group. The two list types are converted here because the plan rules work on
  // QList and the holder takes std::vector.
  const QList<TreatmentPlanItem> placed =
      inVisit(QList<TreatmentPlanItem>(built.items.begin(), built.items.end()), visitForNewLines(current, booked));
  bloc_->addPlanItems(plan_.id, std::vector<TreatmentPlanItem>(placed.begin(), placed.end()), built.materials);
}

// The booking starts only from the callback given to the gate. The group is captured by value,
// since the row that offered it may be rebuilt before the callback runs.
void PlanDetailBody::scheduleVisitGuarded(VisitGroup group, bool numbered) {
  BookGate::guard(this, [this, group, numbered] {
    startDetached(scheduleVisit(group, numbered), kPlanActionsTag, QStringLiteral("book a plan visit"));
  });
}

// Books an appointment for one visit of the plan. The open lines give both the note and the
// estimated minutes, so a visit with one completed and two open lines is booked for the two.
QCoro::Task<> PlanDetailBody::scheduleVisit(VisitGroup group, bool numbered) {
  QPointer<PlanDetailBody> self(this);
  if (!deps_.bookVisit) co_return;
  const bool fa = this->fa();
  QList<TreatmentPlanItem> open;
  for (const TreatmentPlanItem& l : group.items)
    if (isOpenPlanLine(l)) open.append(l);
  const QString note = visitProcedureNote(open, fa);
  QList<std::optional<QString>> parts;
  // The visit's number goes into the note only when the plan has several visits; the single-visit
  // row passes false and the note then holds the procedures alone.
  if (numbered) parts << pick(fa, u"Visit ", u"ویزیت ") + countText(fa, group.visitNumber);
  parts << note;
  // The parts are joined into one note; when that comes out empty the booking carries no note at
  // all instead of an empty string.
  const QString joined = MoneyContext(fa).joinParts(parts);
  PlanVisitBooking booking{patientId_, plan_.id, group.visitNumber,
                           joined.isEmpty() ? std::nullopt : std::optional<QString>(joined),
                           estimateVisitMinutes(open)};
  // The holder is guarded by a pointer of its own, because the refresh after the booking needs the
  // holder and not the body. Bookings are thus read again even if the body went away while the
  // booking was open.
  QPointer<TreatmentPlanBloc> bloc = bloc_;
  co_await deps_.bookVisit(this, std::move(booking));
  if (bloc && !bloc->closed()) bloc->refreshScheduledVisits();
}

// Shows one line and carries out the action chosen on its sheet. The sheet itself only answers
// what was chosen; the further questions and the writes happen here, and dismissing it changes
// nothing.
QCoro::Task<> PlanDetailBody::openItemSheet(TreatmentPlanItem line) {
  QPointer<PlanDetailBody> self(this);
  if (!bloc_) co_return;
  const bool edit = canEdit();
  const std::vector<TreatmentMaterial> materials = bloc_->state().materials.value(line.id);
  // The highest visit in use is one below the next free number: when the next would be 4, the
  // sheet is told 3.
  const int highestVisit = nextVisitNumber(lines()) - 1;
  const std::optional<PlanItemAction> action =
      co_await showPlanItemSheet(this, line, materials, highestVisit, !edit, bloc_.data());
  if (!self || !action || !bloc_) co_return;
  // Copied before the questions that follow, because setPlan() may replace plan_ while one of them
  // is open, and the line belongs to the plan it was opened from.
  const QString planId = plan_.id;
  const bool fa = this->fa();
  if (std::holds_alternative<RemoveItem>(*action)) {
    const bool yes = co_await askPlanQuestion(
        this, {pick(fa, u"Remove procedure", u"حذف خدمت"),
               pick(fa, u"Remove this procedure from the plan?", u"این خدمت از طرح درمان حذف شود؟"),
               pick(fa, u"Cancel", u"انصراف"), pick(fa, u"Delete", u"حذف")});
    // The holder is tested again after the question: it may have been closed, or the body
    // destroyed, while the question was open.
    if (yes && self && bloc_ && !bloc_->closed()) bloc_->deletePlanItem(line.id, planId);
  } else if (const auto* move = std::get_if<MoveItemToVisit>(&*action)) {
    bloc_->updateItemVisit(line.id, planId, move->visitNumber);
  } else if (const auto* decide = std::get_if<SetItemAcceptance>(&*action)) {
    bloc_->updateItemAcceptance(line.id, planId, decide->acceptance);
  } else if (std::holds_alternative<EditItemMaterials>(*action)) {
    const auto picks = co_await showMaterialsEditorSheet(this, materials, deps_.inventory);
    if (!picks || !self || !bloc_ || bloc_->closed()) co_return;
    bloc_->saveItemMaterials(line, materialsFromPicks(*picks, line.id));
  } else if (std::holds_alternative<EditItemFee>(*action)) {
    // The dialog offers the fee as it stands now (a pull may have brought
    // another desk's fee while the line's sheet was open), and the new fee is
    // set over the one it offered.
    const Money shown = currentLine(line).fee;
    const auto fee = co_await showPlanFeeDialog(this, shown);
    if (!fee || !self || !bloc_ || bloc_->closed()) co_return;
    bloc_->updateItemFee(line.id, planId, *fee, shown);
  } else if (std::holds_alternative<UndoItemCompleted>(*action)) {
    // Its charge comes off the patient's bill with it: asked first.
    if (line.fee > Money()) {
      // Written in the clinic's currency through the configuration, because it is placed inside a
      // sentence that may run right to left.
      const QString fee = ClinicConfig::instance().isolatedMoney(fa, line.fee.toReal());
      const bool yes = co_await askPlanQuestion(
          this,
          {pick(fa, u"Undo completion", u"واگرد انجام"),
           pick(
               fa, u"Its charge of %1 comes off the patient's bill, and the procedure is planned again.",
               u"هزینهٔ %1 آن از صورت‌حساب بیمار برداشته می‌شود و خدمت دوباره برنامه‌ریزی‌شده می‌شود.")
               .arg(fee),
           pick(fa, u"Cancel", u"انصراف"), pick(fa, u"Undo completion", u"واگرد انجام")});
      if (!yes || !self || !bloc_ || bloc_->closed()) co_return;
    }
    // A line without a fee comes here without a question, as no charge is taken back. No
    // completion time is passed, unlike the undo in the notice of complete(), which names the
    // completion it belongs to.
    bloc_->undoCompleteItem(line);
  } else if (std::holds_alternative<MarkItemCompleted>(*action)) {
    // The completion asks about the line as it stands now: another desk may
    // have changed its fee while the line's sheet was open, and the sheet
    // says what will be billed.
    const TreatmentPlanItem now = currentLine(line);
    // The sheet follows the line while it stands open, and completes the
    // line as it shows it when confirmed.
    const auto answer =
        co_await askCompleteItem(this, now, materials, PlanSheetDeps{deps_.inventory, deps_.preferences}, bloc_.data());
    // The holder is not tested here, as complete() takes its own pointer to it and returns when it
    // is gone.
    if (!answer || !self) co_return;
    co_await complete(answer->line, answer->picks);
  }
}

// Whether this member may take a completion back. Without a charge anyone may; with one only an
// administrator, and a missing isAdmin callback counts as not being one. A line with a fee of 0 is
// therefore open to everybody.
bool PlanDetailBody::mayVoid(bool charged) const {
  if (!charged) return true;
  return deps_.isAdmin && deps_.isAdmin();
}

// Stores the completion, waits for its outcome, remembers the materials for next time, then tells
// the result in a notice that can offer an undo. The notice is followed afterwards, so that it
// does not outlast a completion that was taken back.
QCoro::Task<> PlanDetailBody::complete(TreatmentPlanItem line, std::vector<MaterialPick> picks) {
  QPointer<PlanDetailBody> self(this);
  QPointer<TreatmentPlanBloc> bloc = bloc_;
  if (!bloc) co_return;
  // One time serves both the completion and its undo. A second reading of the clock would differ,
  // and the undo would then name a completion that does not exist.
  const DateTime at = DateTime::now().toLocal();
  Completer<MaterialTake> taken;
  // Two answers come back from the write: this one tells whether it was stored, the other what the
  // stock could give.
  PlanWriteDone done;
  bloc->completeItem(line, materialsFromPicks(picks, line.id), at, taken, done);
  const std::optional<PlanWriteOutcome> outcome = co_await std::move(done).future();
  // Without an outcome, or with an error, nothing is remembered and no notice of completion
  // appears.
  if (!outcome || outcome->error) co_return;
  rememberUsedMaterials(line.procedureCode, picks);
  // The take is known once the completion is stored; a completion without it
  // reads as nothing short and nothing missing.
  const MaterialTake take = taken.isCompleted() ? (co_await taken.future()).value_or(MaterialTake{}) : MaterialTake{};
  if (!self) co_return;
  // The undo names its completion, so it is refused once the line's charge
  // belongs to a later one.
  std::function<void()> undo;
  // When the member may not void the completion the function stays empty, and the notice then
  // comes without its "Undo".
  if (mayVoid(line.fee > Money()))
    undo = [bloc, line, at] {
      // The undo holds the guarded holder and copies of the line and time, not the body, so
      // pressing it does not depend on this widget.
      if (bloc && !bloc->closed()) bloc->undoCompleteItem(line, at);
    };
  // A complete take is told for 4 seconds; one with something short or missing stays for 8.
  const QPointer<BoundNotice> notice = showPageBoundNotice(pageOf(this), bloc, completionNotice(fa(), take),
                                                           take.isComplete() ? 4000 : 8000, std::move(undo));
  if (!notice || !bloc) co_return;
  // A completion the clinic's record did not keep is no longer told as done:
  // once the line, seen completed, stands otherwise again (taken back), its
  // notice goes.
  const auto seenDone = std::make_shared<bool>(false);
  // The flag is shared because connect() keeps its own copy of this function, while the direct
  // call below uses the original. With a plain captured bool, a completion seen by one would be
  // unknown to the other.
  const auto follow = [notice, seenDone, id = line.id](const TreatmentPlanState& state) {
    if (!notice || !state.loaded()) return;
    // If the line is not among the items, for example because another plan is expanded, the loop
    // ends without a verdict and the notice stays.
    for (const TreatmentPlanItem& l : state.items) {
      if (l.id != id) continue;
      if (l.status == PlanCodes::completed) *seenDone = true;
      else if (*seenDone) notice->takeDown();
      return;
    }
  };
  // The notice is the context object, so the connection ends when the notice does.
  connect(bloc, &TreatmentPlanBloc::stateChanged, notice, follow);
  // Run once at once, as the state may already show the line completed. Waiting for the next
  // change could miss that, and a later return to planned would then not take the notice down.
  follow(bloc->state());
}

// One preference holds the materials of many procedures, so it is read, changed for this code and
// written back whole.
void PlanDetailBody::rememberUsedMaterials(QString code, std::vector<MaterialPick> picks) {
  if (!deps_.preferences) return;
  // Remembering is a convenience: a failure to read or write is logged and goes no further, since
  // the completion is already stored.
  try {
    RememberedMaterials remembered = decodeLastMaterials(deps_.preferences->getString(kLastMaterialsPreference));
    std::vector<MaterialPick> kept;
    // Picks that are not in the inventory are left out, as they could not be taken from stock next
    // time.
    for (const MaterialPick& p : picks)
      if (!p.notInInventory) kept.push_back(p);
    // The line id is empty because what is remembered belongs to the procedure and not to one
    // line.
    remembered = rememberMaterials(remembered, code, materialsFromPicks(kept, QString()));
    deps_.preferences->setString(kLastMaterialsPreference, encodeLastMaterials(remembered));
  } catch (const std::exception& e) {
    AppLogger::warning(kPlanActionsTag, QStringLiteral("used materials not remembered: ") + errorLogText(e));
  }
}

// Deletes the plan after a question, unless it has completed lines. The page is told only once the
// deletion is known to be stored.
QCoro::Task<> PlanDetailBody::deletePlan() {
  QPointer<PlanDetailBody> self(this);
  if (!bloc_) co_return;
  const bool fa = this->fa();
  const PlanValueSummary values = bloc_->state().planValues.value(plan_.id);
  // One completed line is enough to stop here. The question has a single button, so it is a plain
  // message and its answer is not read.
  if (values.completedCount > 0) {
    co_await askPlanQuestion(
        this,
        {pick(fa, u"Delete plan", u"حذف طرح"),
         pick(
             fa,
             u"This plan has completed procedures. Undo those completions first — they carry billed charges "
             u"and used materials.",
             u"در این طرح خدمت انجام‌شده وجود دارد. اول انجامِ آن‌ها را واگرد کنید — هزینه‌شان در صورت‌حساب "
             u"ثبت شده و موادشان مصرف شده است."),
         std::nullopt, pick(fa, u"OK", u"باشه")});
    co_return;
  }
  const bool yes =
      co_await askPlanQuestion(this, {pick(fa, u"Delete plan", u"حذف طرح"),
                                      pick(fa, u"Delete this treatment plan and its procedures?",
                                           u"این طرح درمان و خدمت‌هایش حذف شوند؟"),
                                      pick(fa, u"Cancel", u"انصراف"), pick(fa, u"Delete", u"حذف")});
  if (!yes || !self || !bloc_ || bloc_->closed()) co_return;
  PlanWriteDone done;
  bloc_->deletePlan(plan_.id, done);
  const std::optional<PlanWriteOutcome> outcome = co_await std::move(done).future();
  // On a failed write the callback is not called, so the page keeps showing the plan.
  if (!self || !outcome || outcome->error) co_return;
  if (onDeleted_) onDeleted_();
}

// Puts an accepted plan back to proposed, and its accepted lines back to undecided. Started lines
// are left alone: with accepted lines of 300 and 200, the second already begun, the question names
// 300 and one line is changed.
QCoro::Task<> PlanDetailBody::markProposed() {
  QPointer<PlanDetailBody> self(this);
  if (!bloc_) co_return;
  const bool fa = this->fa();
  QList<TreatmentPlanItem> accepted;
  Money sum;
  for (const TreatmentPlanItem& l : lines())
    if (!isStartedLine(l) && resolveItemAcceptance(l) == PlanCodes::accepted) {
      accepted.append(l);
      sum += l.fee;
    }
  const QString planId = plan_.id;
  // The holder, plan id and lines are local copies, so a confirmed answer is carried out even if
  // the body was replaced meanwhile.
  QPointer<TreatmentPlanBloc> bloc = bloc_;
  // With no line to change there is nothing to warn about, and the plan's status is set without
  // asking.
  if (!accepted.isEmpty()) {
    const QString amount = planMoney(fa, sum, 2);
    const bool yes = co_await askPlanQuestion(
        this,
        {pick(fa, u"Mark as proposed", u"برگرداندن به پیشنهادشده"),
         fa ? QStringLiteral("درمان‌هایی که پذیرفته‌شده ثبت شده‌اند (") + amount +
                  QStringLiteral(
                      ") دوباره تصمیم‌نگرفته ثبت می‌شوند. درمان‌های ردشده همان‌طور می‌مانند.")
            : QStringLiteral("The procedures marked accepted (") + amount +
                  QStringLiteral(") go back to undecided. Declined ones stay declined."),
         pick(fa, u"Cancel", u"انصراف"), pick(fa, u"Mark as proposed", u"برگرداندن به پیشنهادشده")});
    if (!yes || !bloc || bloc->closed()) co_return;
  }
  // The lines gathered before the question are the ones changed, so the writes match the amount
  // the member agreed to.
  for (const TreatmentPlanItem& l : accepted) bloc->updateItemAcceptance(l.id, planId, PlanCodes::undecided);
  bloc->updatePlanStatus(planId, PlanCodes::proposed);
}

// Accepts the plan and the lines still undecided. Unlike markProposed() it asks even when no line
// changes; the message is then empty and the question shows only its title and buttons.
QCoro::Task<> PlanDetailBody::acceptPlan() {
  QPointer<PlanDetailBody> self(this);
  if (!bloc_) co_return;
  const bool fa = this->fa();
  QList<TreatmentPlanItem> undecided;
  Money sum;
  for (const TreatmentPlanItem& l : lines())
    if (resolveItemAcceptance(l) == PlanCodes::undecided) {
      undecided.append(l);
      sum += l.fee;
    }
  const QString planId = plan_.id;
  QPointer<TreatmentPlanBloc> bloc = bloc_;
  QString message;
  if (!undecided.isEmpty()) {
    const QString amount = planMoney(fa, sum, 2);
    message =
        fa ? QStringLiteral(
                 "درمان‌هایی که هنوز درباره‌شان تصمیمی گرفته نشده (") +
                 amount +
                 QStringLiteral(
                     ") پذیرفته‌شده ثبت می‌شوند. درمان‌های ردشده همان‌طور می‌مانند.")
           : QStringLiteral("The procedures still undecided (") + amount +
                 QStringLiteral(") are marked accepted. Declined ones stay declined.");
  }
  const bool yes =
      co_await askPlanQuestion(this, {pick(fa, u"Accept plan", u"تأیید طرح"), message, pick(fa, u"Cancel", u"انصراف"),
                                      pick(fa, u"Accept plan", u"تأیید طرح")});
  // A holder closed while the question was open takes nothing.
  if (!yes || !bloc || bloc->closed()) co_return;
  // The lines are sent before the plan's own status, each as a write of its own.
  for (const TreatmentPlanItem& l : undecided) bloc->updateItemAcceptance(l.id, planId, PlanCodes::accepted);
  bloc->updatePlanStatus(planId, PlanCodes::accepted);
}

// Gathers the plan, its lines, the insurance estimates and the chart pictures, then hands them to
// the document. Estimates and pictures may fail without stopping it; a failure to read the lines
// or the patient is passed on to exportFromHeader().
QCoro::Task<> PlanDetailBody::exportPlanPdf() {
  QPointer<PlanDetailBody> self(this);
  const bool fa = this->fa();
  // Copies, because setPlan() may change plan_ during the reads below and the document must
  // describe one plan throughout.
  const TreatmentPlan plan = plan_;
  const QString patientId = patientId_;
  const PlanScreenDeps& deps = deps_;
  TreatmentPlanPdfInput in;
  in.fa = fa;
  in.plan = plan;
  // Read from the repository and not from lines(), which is empty while another plan is expanded.
  const std::vector<TreatmentPlanItem> read = co_await deps.plans->getItemsForPlan(plan.id);
  if (!self) co_return;
  in.items = QList<TreatmentPlanItem>(read.begin(), read.end());
  std::optional<Patient> patient;
  if (deps.patients) patient = co_await deps.patients->getPatientById(patientId);
  if (!self) co_return;
  in.clinicName = ClinicConfig::instance().documentClinicName();
  try {
    const PlanInsuranceBasis basis = co_await loadPlanInsuranceBasis(
        {deps.coverages, deps.contracts, deps.claims, deps.patients, deps.families, deps.ledger}, plan.patientId);
    const auto estimates = basis.payerEstimates(planEstimateLines(in.items), fa);
    in.estimates = estimates.value_or(QList<PayerEstimate>());
    // No value means the estimates could not be given, while an empty list means there were none
    // to give; the document is told which of the two it is.
    in.estimatesUnavailable = !estimates;
  } catch (const std::exception& e) {
    AppLogger::warning(kPlanActionsTag, QStringLiteral("plan PDF without estimates: ") + errorLogText(e));
    // After a failure the estimates are called unavailable only if some line would have had one.
    in.estimatesUnavailable = !planEstimateLines(in.items).isEmpty();
  }
  if (!self) co_return;
  // The chart pictures come from a renderer the build may not have yet; the
  // document then goes without them.
  if (deps.chartPicture && deps.records) {
    try {
      const std::vector<ClinicalRecord> findings = co_await deps.records->getRecordsForPatient(patientId);
      if (!self) co_return;
      if (!findings.empty()) {
        in.todayPicture = deps.chartPicture(findings);
        if (const auto after = planAfterRecords(findings, in.items)) in.afterPicture = deps.chartPicture(*after);
      }
    } catch (const std::exception& e) {
      AppLogger::warning(kPlanActionsTag, QStringLiteral("plan PDF without chart pictures: ") + errorLogText(e));
      // Both pictures are dropped together: if today's was drawn and the second one failed, the
      // document would otherwise show half of a comparison.
      in.todayPicture.reset();
      in.afterPicture.reset();
    }
  }
  // Without a patient repository, or when the patient is not found, the name stays empty and the
  // document is still made.
  in.patientName = patient ? patient->firstName + u' ' + patient->lastName : QString();
  // The local shared pointer keeps the exporter alive until the awaited document is finished, also
  // when it was created just for this call.
  const std::shared_ptr<PdfExport> exporter = deps.exporter ? deps.exporter : std::make_shared<PdfExport>();
  co_await ClinicalPdf::treatmentPlan(*exporter, deps.patients, std::move(in));
}

}  // namespace qiv
