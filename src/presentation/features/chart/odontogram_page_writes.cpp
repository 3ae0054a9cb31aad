// The chart page's writes and their notices: the numbering offer, a past
// day's view, undo, the PDF and the plan made from the chart.

#include "presentation/features/chart/odontogram_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_presentation_page.h"
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"
#include "presentation/features/chart/three_d/chart_3d_toolbar.h"
#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/chart_view_prefs.h"
#include "presentation/features/chart/three_d/tooth_card.h"
#include "presentation/features/chart/tooth_editor.h"
#include "presentation/features/chart/zoomable_chart.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kOdontogramWritesTag = QStringLiteral("Odontogram");

}  // namespace

// ---------------------------------------------------------------- notices

void OdontogramPage::notice(QWidget* from, const QString& text, bool error,
                            std::optional<std::pair<QString, std::function<void()>>> action, int durationMs) {
  // Emitted before a place for the notice is sought, so listeners hear of it even when nothing is
  // visible to show it on.
  Q_EMIT reported(text, error);
  // The widget the action came from is preferred; if it is gone or hidden the page takes over, and
  // if the page is hidden too no notice is shown.
  QWidget* context = from && from->isVisible() ? from : (isVisible() ? this : nullptr);
  if (!context) return;
  std::optional<NoticeAction> act;
  if (action) act = NoticeAction{action->first, action->second};
  std::optional<QColor> colour;
  if (error) colour = OrvaneThemeX::mc(this).danger;
  showAppNotice(context, text, act, colour, durationMs);
}

// Returns whether the write is settled: it landed, the finding no longer exists, or its value was
// changed elsewhere. False means that it did not go through and the same attempt may be made
// again; undo() relies on this to keep its record.
bool OdontogramPage::report(QWidget* from, const ChartWriteOutcome& outcome) {
  const ChartWriteReport r = chartWriteReport(outcome, fa());
  // The outcome becomes either a text, shown as a notice, or a general error, shown as such. With
  // neither of them nothing is emitted or shown, and just the return value speaks.
  if (r.text) {
    std::optional<std::pair<QString, std::function<void()>>> action;
    // A button needs both a label and a route; with one of them missing the notice is plain text.
    if (r.actionLabel && r.route) {
      // The notice may still be up after the page has closed, so its button holds a guarded
      // pointer and does nothing once the page is gone.
      QPointer<OdontogramPage> self(this);
      action = std::pair{*r.actionLabel, std::function<void()>([self, route = *r.route] {
                           if (self) Q_EMIT self->openRoute(route);
                         })};
    }
    // The editor of a finding that is gone closes now: its notice stands on the page.
    notice(r.findingGone ? this : from, *r.text, r.errorColour, action, r.durationMs);
  } else if (r.generalError) {
    Q_EMIT reported(QStringLiteral("error"), true);
    // A value changed elsewhere: the editor closes and the page tells it.
    QWidget* context = from && from->isVisible() && !r.changedElsewhere ? from : (isVisible() ? this : nullptr);
    const bool persian = fa();
    // The changed-elsewhere note is tried first and names the field and value with the two
    // functions given. When it returns false the error is shown in the ordinary way.
    if (context &&
        !showChangedElsewhere(
            context, r.generalError, [](const ColumnClash& clash, bool f) { return chartClashField(clash, f); },
            [persian](const ColumnClash& clash, const Json& value) { return chartClashValue(clash, value, persian); }))
      showAppError(context, r.generalError);
  }
  return r.landed || r.findingGone || r.changedElsewhere;
}

// The function returned may outlive the page. Once the page is gone it shows nothing and answers
// with whether the write landed.
ChartReporter OdontogramPage::reporter() {
  QPointer<OdontogramPage> self(this);
  return [self](QWidget* from, const ChartWriteOutcome& outcome) {
    return self ? self->report(from, outcome) : outcome.landed();
  };
}

// ---------------------------------------------------------------- numbering offer

bool OdontogramPage::offerClinicNumbering(ToothNumberingSystem numbering) {
  // The offer needs both callbacks, a numbering that differs from the clinic's current one, and
  // the right to change clinic settings. If any of these is missing, the result is false and no
  // notice appears.
  if (!options_.saveClinicNumbering || !options_.clinicNumbering) return false;
  if (numbering == options_.clinicNumbering()) return false;
  if (!options_.mayChangeClinicSettings || !options_.mayChangeClinicSettings()) return false;
  const bool f = fa();
  const QString text = f ? QStringLiteral("شماره‌گذاری ") + numberingName(true, numbering) +
                               QStringLiteral(" فقط در همین چارت.")
                         : numberingName(false, numbering) + QStringLiteral(" numbering on this chart only.");
  QPointer<OdontogramPage> self(this);
  // Shown for 8000 ms, that is 8 seconds, as there is a choice to make. The button starts the save
  // detached, since the notice cannot wait for it.
  notice(this, text, false,
         std::pair{pick(f, "Use for every chart", "برای همهٔ چارت‌ها"),
                   std::function<void()>([self, numbering] {
                     if (self)
                       startDetached(self->saveClinicNumbering(numbering), kOdontogramWritesTag,
                                     QStringLiteral("saving the clinic numbering"));
                   })},
         8000);
  // True says that the offer was made, not that it was accepted.
  return true;
}

QCoro::Task<> OdontogramPage::saveClinicNumbering(ToothNumberingSystem numbering) {
  QPointer<OdontogramPage> self(this);
  // A copy of the callback is kept in the coroutine, so the function being awaited stays alive if
  // the page closes and takes options_ with it.
  const auto save = options_.saveClinicNumbering;
  if (!save) co_return;
  std::exception_ptr failure;
  try {
    co_await save(numbering);
  } catch (...) {
    // The exception is kept and dealt with below, so that logging does not depend on whether the
    // page still exists.
    failure = std::current_exception();
  }
  if (failure) {
    // Logged even when the page has closed; the message that follows needs the page.
    AppLogger::failure(kOdontogramWritesTag, QStringLiteral("saving the clinic numbering failed"), failure);
    if (self) {
      Q_EMIT self->reported(QStringLiteral("error"), true);
      if (self->isVisible()) showAppError(self, failure);
    }
    co_return;
  }
  // After an await the page may be gone, so self is tested before any member is used. The other
  // coroutines here follow the same rule.
  if (!self) co_return;
  const bool f = fa();
  notice(this,
         f ? QStringLiteral("از این پس همهٔ چارت‌ها با شماره‌گذاری ") +
                 numberingName(true, numbering) + QStringLiteral(" است.")
           : QStringLiteral("Every chart now uses ") + numberingName(false, numbering) + QStringLiteral(" numbering."),
         false);
}

// ---------------------------------------------------------------- writes

void OdontogramPage::viewDay(std::optional<DateTime> day) {
  // No day means the live chart. The render() that follows brings the header, controls, findings
  // and pane in line with the day chosen.
  cubit_->viewDay(day);
  render();
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::applySurface(int fdi, QString surface, QPointer<QWidget> from,
                                                            std::optional<QString> pickedCondition,
                                                            std::optional<QString> pickedStatus) {
  QPointer<OdontogramPage> self(this);
  // On a wide body the tooth just charted opens in the pane.
  if (paneShown_ && selected_ != fdi) {
    // Done before the write, so the pane opens on the tooth while the write is still running. An
    // empty selection also differs from fdi and lands here.
    selected_ = fdi;
    render();
  }
  // A pick passed by the caller wins over the palette for this one write. Both values are read
  // before the await, so changing the palette meanwhile does not alter what is charted.
  const QString condition = pickedCondition.value_or(paletteCondition_);
  const QString status = pickedStatus.value_or(paletteStatus_);
  const ToothConditionDef* def = DentalConstants::conditionByCode(condition);
  // A condition that concerns the whole tooth ignores the surface that was tapped. An unknown code
  // has no definition and keeps the surface as given.
  const QString surfaceId = def && def->wholeTooth ? DentalConstants::whole : surface;
  OdontogramCubit& cubit = *cubit_;
  const ChartWriteOutcome outcome = co_await cubit.applyQuickChart(condition, status, surfaceId, fdi);
  if (!self) co_return outcome;
  // The widget that was tapped may have been deleted or hidden during the write; the page then
  // stands in for it.
  QWidget* context = from && from->isVisible() ? from.data() : this;
  const bool done = report(context, outcome);
  // A tap on a mark that was already there charts nothing: it opens the tooth.
  if (outcome.kind == ChartWriteKind::unchanged && outcome.record && !outcome.removed) {
    openTooth(fdi);
    co_return outcome;
  }
  if (done && outcome.removed) {
    // One record is remembered: a later removal replaces it, and undo() restores the one held when
    // it runs.
    lastRemoved_ = *outcome.removed;
    const bool f = fa();
    const QString text = f ? QStringLiteral("از دندان ") + toothText(fdi) + QStringLiteral(" حذف شد")
                           : QStringLiteral("Removed from tooth ") + toothText(fdi);
    // The button holds a guarded pointer, so pressing it after the page has closed does nothing.
    notice(context, text, false, std::pair{pick(f, "Undo", "واگرد"), std::function<void()>([self] {
                                             if (self)
                                               startDetached(self->undo(), kOdontogramWritesTag,
                                                             QStringLiteral("undo"));
                                           })});
  }
  render();
  co_return outcome;
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::undo() {
  QPointer<OdontogramPage> self(this);
  // With nothing to bring back the result is a default outcome and no notice appears.
  if (!lastRemoved_) co_return ChartWriteOutcome{};
  // Copied, because another removal may replace lastRemoved_ while the restore is awaited.
  const ClinicalRecord record = *lastRemoved_;
  OdontogramCubit& cubit = *cubit_;
  const ChartWriteOutcome outcome = co_await cubit.restore(record);
  if (!self) co_return outcome;
  // Forgotten only once the restore is settled. If it fails, the record stays and undo() can be
  // tried again.
  if (report(this, outcome)) lastRemoved_.reset();
  render();
  co_return outcome;
}

QCoro::Task<> OdontogramPage::loadPatient() {
  if (!options_.loadPatient) co_return;
  QPointer<OdontogramPage> self(this);
  // Copied for the length of the await, as the page that owns options_ may close. An exception
  // from the load passes to the caller and leaves patient_ as it was.
  const auto load = options_.loadPatient;
  std::optional<Patient> patient = co_await load();
  if (!self) co_return;
  // An empty result is stored too, and renderHeader() then hides the patient line.
  patient_ = std::move(patient);
  renderHeader();
}

void OdontogramPage::goBack() { leaveRoutedPage(this, QStringLiteral("/patients/") + cubit_->patientId()); }

QCoro::Task<QString> OdontogramPage::exportPdf() {
  // A second request during an export returns an empty path at once. The flag is set before the
  // first await, so no other call can slip in between.
  if (exporting_) co_return QString();
  QPointer<OdontogramPage> self(this);
  exporting_ = true;
  renderHeader();
  // The clinic's chart report: every finding in force on the day shown, in
  // the chart's numbering. A 2D chart gives no picture.
  OdontogramInput input;
  // The whole input is gathered before the first await, so changes made on the page while the PDF
  // is being prepared do not reach it. The status filter does not narrow these records.
  for (const ClinicalRecord& r : cubit_->state().asOfRecords()) input.records.append(r);
  input.numbering = options_.numbering;
  input.fa = fa();
  if (options_.clinicName) input.clinicName = options_.clinicName();
  // The picture is the 3D scene as the user left it; a picture that cannot
  // be drawn leaves the document without one.
  if (show3d_) {
    // A failed picture is logged and goes no further: the export carries on with chartPicture
    // unset.
    try {
      Chart3DSnapshotOptions picture;
      picture.fa = input.fa;
      picture.primary = primary_;
      picture.selectedTooth = selected_;
      // The scene's settings are taken only once the 3D view has a camera; otherwise the snapshot
      // keeps its own defaults.
      if (controller3d_->camera()) picture.settings = controller3d_->settings();
      // Perio values go into the picture only if they are switched on in the scene and have been
      // loaded.
      if (controller3d_->showPerio() && perio_) picture.perio = *perio_;
      input.chartPicture = Chart3DSnapshot::png(cubit_->state().asOfRecords(), options_.numbering, picture);
    } catch (const std::exception& e) {
      AppLogger::failure(kOdontogramWritesTag, QStringLiteral("chart picture failed"), e);
    }
  }
  // Holding the shared pointer here keeps the exporter alive until the document is written, even
  // if the page closes first.
  const std::shared_ptr<PdfExport> exporter = options_.pdfExport;
  const auto load = options_.loadPatient;
  QString path;
  std::exception_ptr failure;
  try {
    if (load) {
      // The patient is loaded afresh instead of taken from patient_, which may still be empty. If
      // none comes back, the document goes on without name, file number and date of birth.
      if (const std::optional<Patient> patient = co_await load()) {
        // Trimming covers a missing half of the name: an empty first name would otherwise leave a
        // space in front of the last one.
        input.patientName = (patient->firstName + u' ' + patient->lastName).trimmed();
        input.fileNumber = patient->fileNumber;
        input.dateOfBirth = patient->dateOfBirth;
      }
    }
    path = co_await ClinicalPdf::odontogram(*exporter, std::move(input));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLogger::failure(kOdontogramWritesTag, QStringLiteral("chart PDF export failed"), failure);
  // The export runs to its end without the page, and the caller still gets the path, which is
  // empty after a failure.
  if (!self) co_return path;
  // Cleared after success and failure alike, since a flag left set would block every later export
  // from this page.
  exporting_ = false;
  if (failure) notice(this, pick(fa(), "Export failed", "خروجی گرفتن ناموفق بود"), true);
  else lastExport_ = path;
  renderHeader();
  co_return path;
}

QCoro::Task<> OdontogramPage::generatePlan() {
  QPointer<OdontogramPage> self(this);
  const bool f = fa();
  // Tested first, so that a device without plans gets this explanation and not a message about
  // rights or findings.
  if (!options_.generatePlan) {
    notice(
        this,
        pick(f, "Treatment plans aren't available on this device yet.", "طرح درمان هنوز روی این دستگاه در دسترس نیست."),
        false);
    co_return;
  }
  if (planning_) co_return;
  const OdontogramState& s = cubit_->state();
  // A past day is refused before the rights are looked at, because plans are made from the live
  // records. The refusal takes the form of an exception so that both cases yield their text
  // through chartWriteErrorText().
  const std::exception_ptr blocker = s.asOf ? std::make_exception_ptr(ChartWriteRefused(ChartWriteRefusal::history))
                                            : chartWriteBlockerFor(deps_.rights, s);
  if (blocker) {
    notice(this, chartWriteErrorText(blocker, f).value_or(QString()), true);
    co_return;
  }
  // Copied out of the state before the await; the state may change while the plan is being made.
  const std::vector<ClinicalRecord> chosen = TreatmentPlanGenerator::chosenFindings(s.records);
  if (chosen.empty()) {
    notice(this, TreatmentPlanGenerator::nothingPlannedText(f), false);
    co_return;
  }
  // Set only after all the checks, so none of the early returns above has to clear it.
  // renderHeader() then shows the button busy and disables it.
  planning_ = true;
  renderHeader();
  // The callback and the patient's id are copied for the await, and the id is used again for the
  // route at the end.
  const auto generate = options_.generatePlan;
  const QString patientId = cubit_->patientId();
  std::optional<PlanGeneration> result;
  std::exception_ptr failure;
  try {
    result = co_await generate(patientId, chosen);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;  // the page closed: nothing shown, nothing logged
  planning_ = false;
  renderHeader();
  if (failure) {
    // A refusal has a text of its own and is shown without logging. Any other failure is logged
    // and shown with the general message.
    if (const auto refusal = chartWriteErrorText(failure, f)) {
      notice(this, *refusal, true);
    } else {
      AppLogger::failure(kOdontogramWritesTag, QStringLiteral("generate plan failed"), failure);
      notice(this, TreatmentPlanGenerator::failedText(f), true);
    }
    co_return;
  }
  // The result is set here, since a call that threw has already returned above. The notice goes
  // out before the route is opened, while the page is still the one in view.
  notice(this, TreatmentPlanGenerator::notice(*result, f), false);
  Q_EMIT openRoute(QStringLiteral("/patients/") + patientId + QStringLiteral("/treatment-plans"));
}

}  // namespace qiv
