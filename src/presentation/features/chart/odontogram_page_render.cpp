// The chart page's rendering: the patient's line and header, the controls,
// the findings list and the tooth pane, drawn again from the cubit's state.

#include "presentation/features/chart/odontogram_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"
#include "domain/patients/file_numbers.h"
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

const QString kOdontogramRenderTag = QStringLiteral("Odontogram");

// Blank parts are dropped before joining, so a missing value leaves no doubled or trailing
// separator: {"Tooth 16", " "} gives just "Tooth 16". Kept parts go in as they came, untrimmed.
QString joinParts(bool fa, const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.trimmed().isEmpty()) kept << p;
  // Persian text takes its own comma, other text a spaced middle dot.
  return kept.join(fa ? QStringLiteral("، ") : QStringLiteral(" · "));
}

// A clock with its hands: the chart's history.
QIcon historyIcon(const QColor& color) {
  // Drawn at 40 by 40 and scaled down by whoever asks the icon for a smaller pixmap, as the banner
  // does with 20 by 20.
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
  // starts at 100 degrees and sweeps 300, which leaves a gap of 60 degrees in the ring.
  p.drawArc(QRectF(6, 6, 28, 28), 100 * 16, 300 * 16);
  // These two strokes meet at (9.5, 15.5) and form the arrowhead; the next two meet at the centre
  // (20, 20) and form the hands.
  p.drawLine(QPointF(7, 10), QPointF(9.5, 15.5));
  p.drawLine(QPointF(9.5, 15.5), QPointF(14.5, 13));
  p.drawLine(QPointF(20, 12), QPointF(20, 20));
  p.drawLine(QPointF(20, 20), QPointF(26, 24));
  return QIcon(pm);
}

}  // namespace

// ---------------------------------------------------------------- rendering

void OdontogramPage::render() {
  // The code below uses the page's widgets without further checks, so a call made while there is
  // no chart draws nothing.
  if (!chart_) return;
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  // An error takes over the page only when there is nothing else to show. With records in the
  // state the body stays up, and while loading the spinner wins, so exactly one of the three
  // widgets below is visible after each pass.
  const bool failed = s.error && s.records.empty() && !s.loading;
  loading_->setVisible(s.loading);
  error_->setVisible(failed);
  body_->setVisible(!s.loading && !failed);
  renderHeader();
  renderControls();

  const auto theme = AppTheme::instance().current();
  const auto& scheme = theme->scheme();
  // The input is built from scratch on each pass, colours and font included, so a change of theme,
  // language or numbering reaches the chart with the next render().
  ArchPaintInput input;
  input.findingsByTooth = findingsByTooth(shown());
  input.numbering = options_.numbering;
  input.fa = f;
  input.selected = selected_;
  input.colors = {scheme.outline, scheme.surface};
  input.onSurface = scheme.onSurface;
  input.onSurfaceVariant = scheme.onSurfaceVariant;
  input.primary = scheme.primary;
  input.divider = scheme.outlineVariant;
  input.labelFont = theme->font(theme->textTheme().labelSmall.style);
  chart_->setQuick(quick());
  chart_->setInput(std::move(input));
  // The 2D and 3D charts exclude each other. The 2D chart gets its input even while hidden; the 3D
  // one is drawn only while shown, so a change of show3d_ has to be followed by render().
  zoomable_->setVisible(!show3d_);
  mouth3d_->setVisible(show3d_);
  if (show3d_) render3d();
  // A pair in which the card or its editor is null is skipped.
  for (auto& [card, editor] : cards_)
    if (card && editor) renderCard(card, editor);
  renderFindings();
  renderPane();
}

// Also called on its own, by loadPatient(), exportPdf() and generatePlan(), when just the patient
// line or a busy state has changed and the chart need not be drawn again.
void OdontogramPage::renderHeader() {
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  const bool live = !s.asOf;
  // A width of 0 counts as wide, so a page that has no size yet does not start out compact. At 599
  // the page is compact, at 600 it is not.
  const bool compact = width() > 0 && width() < 600;
  const bool canWrite = writable();

  if (patient_) {
    // The name is isolated, so that the line reads in the interface's
    // direction whatever its letters, and starts under the title.
    QStringList parts{isolatedText(patient_->fullName())};
    if (patient_->fileNumber && !patient_->fileNumber->isEmpty())
      parts << pick(f, "File ", "پرونده ") + fileNumberForDisplay(*patient_->fileNumber, f);
    patientLine_->setText(joinParts(f, parts));
    // Qt mirrors left and right in a right-to-left layout. AlignAbsolute turns that off, so the
    // side chosen here from the language is the side the text gets.
    patientLine_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (f ? Qt::AlignRight : Qt::AlignLeft));
  }
  // patient_ stays empty until loadPatient() has delivered someone, and the line stays hidden as
  // long.
  patientLine_->setVisible(patient_.has_value());

  // The history menu: today, then the clinic days on which the chart changed.
  std::vector<DateTime> days;
  // The current day is left out of the list because the "Today" entry already stands for it, as
  // the live chart and not as a past day.
  const DateTime today = ClinicClock::today();
  for (const DateTime& day : s.historyDays())
    if (!(day.year() == today.year() && day.month() == today.month() && day.day() == today.day())) days.push_back(day);
  const auto viewed = s.viewedDay();
  // The key holds everything the menu displays: language, day viewed and the days listed. The menu
  // is rebuilt only when the key differs, so an ordinary render() leaves its actions alone. The
  // viewed day has to be in it because the check marks are set only during a rebuild: going from
  // the live chart to a past day changes "live" to that day's number and so moves the mark.
  QStringList key{f ? QStringLiteral("fa") : QStringLiteral("en"),
                  viewed ? QString::number(viewed->microsecondsSinceEpoch()) : QStringLiteral("live")};
  for (const DateTime& d : days) key << QString::number(d.microsecondsSinceEpoch());
  if (key.join(u',') != historyKey_) {
    historyKey_ = key.join(u',');
    historyMenu_->clear();
    QAction* todayAction = historyMenu_->addAction(pick(f, "Today", "امروز"));
    todayAction->setCheckable(true);
    todayAction->setChecked(live);
    todayAction->setData(QStringLiteral("live"));
    // Queued because viewDay() renders, which can clear this menu and delete the action while it
    // is still emitting triggered.
    connect(
        todayAction, &QAction::triggered, this, [this] { viewDay(std::nullopt); }, Qt::QueuedConnection);
    historyMenu_->addSeparator();
    for (const DateTime& day : days) {
      QAction* a = historyMenu_->addAction(AppDate::formatFor(day, f, false));
      a->setCheckable(true);
      a->setData(QVariant::fromValue(day.microsecondsSinceEpoch()));
      // Compared by calendar date, so the mark does not depend on the two values carrying the same
      // time of day.
      a->setChecked(viewed && viewed->year() == day.year() && viewed->month() == day.month() &&
                    viewed->day() == day.day());
      // The day is captured by value, since the list it comes from is local to this call.
      connect(
          a, &QAction::triggered, this, [this, day] { viewDay(day); }, Qt::QueuedConnection);
    }
  }
  // With no earlier day to go to, the button is hidden altogether.
  history_->setVisible(!days.empty());
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  // The brand colour marks that a past day is being viewed; the live chart has the softer ink.
  history_->setIcon(historyIcon(live ? colors.inkSoft : colors.brand));

  // Export and plan: buttons on wider windows, one "More" menu on compact ones.
  const QString exportText = exporting_ ? pick(f, "Preparing the PDF…", "در حال آماده‌سازی PDF…")
                                        : pick(f, "Export PDF", "خروجی PDF");
  const QString planText = pick(f, "Generate treatment plan", "ساخت طرح درمان");
  const QString planUnavailable =
      pick(f, "Treatment plans aren't available on this device yet.", "طرح درمان هنوز روی این دستگاه در دسترس نیست.");
  export_->setTip(pick(f, "Export PDF", "خروجی PDF"));
  export_->setBusy(exporting_);  // also when the export was started from the compact menu
  // On a compact page both buttons hide and the "More" menu below carries the same two actions.
  export_->setVisible(!compact);
  plan_->setTip(planText);
  plan_->setVisible(!compact && canWrite);
  plan_->setBusy(planning_);  // before the enabled state, which it would otherwise reset
  // A plan can be made only from the live chart, with plans available and no generation running.
  // The compact menu's entry repeats this condition, so the two have to change together.
  plan_->setEnabled(live && plansAvailable() && !planning_);
  // Unavailable: the tooltip says why, the name stays the action's.
  if (!plansAvailable()) plan_->setToolTip(planUnavailable);
  plan_->setAccessibleDescription(plansAvailable() ? QString() : planUnavailable);
  more_->setVisible(compact);
  // During an export the icon is taken away and the spinner appears; the accessible name then says
  // that the PDF is being prepared.
  more_->setIcon(exporting_ ? QIcon() : appIcon(AppIconKind::moreVert, colors.inkSoft));
  moreBusy_->setVisible(exporting_);
  more_->setAccessibleName(exporting_ ? exportText : pick(f, "More", "بیشتر"));
  // Unlike the history menu this one is filled again on each pass, as its texts and enabled states
  // follow exporting_, planning_, the rights and the day viewed.
  moreMenu_->clear();
  QAction* exportAction = moreMenu_->addAction(appIcon(AppIconKind::pdf, colors.ink), exportText);
  exportAction->setData(QStringLiteral("exportPdf"));
  exportAction->setEnabled(!exporting_);
  // Queued: choosing an entry redraws this menu, which deletes its actions.
  connect(
      exportAction, &QAction::triggered, this,
      [this] { startDetached(exportPdf(), kOdontogramRenderTag, QStringLiteral("chart PDF export")); },
      Qt::QueuedConnection);
  if (canWrite) {
    // A menu entry has no separate tooltip here, so when plans are unavailable the explanation
    // replaces the entry's text and the entry is disabled.
    QAction* planAction =
        moreMenu_->addAction(appIcon(AppIconKind::receipt, colors.ink), plansAvailable() ? planText : planUnavailable);
    planAction->setData(QStringLiteral("generatePlan"));
    planAction->setEnabled(live && plansAvailable() && !planning_);
    connect(
        planAction, &QAction::triggered, this,
        [this] { startDetached(generatePlan(), kOdontogramRenderTag, QStringLiteral("generate plan")); },
        Qt::QueuedConnection);
  }
}

void OdontogramPage::renderControls() {
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  const bool live = !s.asOf;
  const bool canWrite = writable();
  // The banner's parent is what is hidden, so its container goes away with it on the live chart.
  banner_->parentWidget()->setVisible(!live);
  if (const auto day = s.viewedDay()) {
    bannerText_->setText(joinParts(f, {pick(f, "Viewing history", "نمایش تاریخچه"), AppDate::formatFor(*day, f),
                                       pick(f, "Read-only", "فقط‌خواندنی")}));
    // Found by object name, so the label inside the banner has to keep the name bannerIcon.
    banner_->findChild<QLabel*>(QStringLiteral("bannerIcon"))
        ->setPixmap(historyIcon(OrvaneThemeX::mc(this).brand).pixmap(20, 20));
  }
  // Not writable on the live chart: why, in the shared notice.
  const QString reason = live && !canWrite && !s.loading
                             ? chartReadOnlyReason(f, s.outOfScope, deps_.rights.givesHerselfTheRight())
                             : QString();
  // The notice is replaced only when its text changes, which covers a change of language too.
  // Deleting the old widget also takes it out of its layout, and an empty reason leaves no notice
  // behind.
  if (reason != readOnlyText_) {
    readOnlyText_ = reason;
    delete readOnly_;
    readOnly_ = nullptr;
    if (!reason.isEmpty()) {
      readOnly_ = new ReadOnlyNotice(reason);
      readOnly_->setObjectName(QStringLiteral("chartReadOnly"));
      readOnlySlot_->addWidget(readOnly_);
      readOnly_->show();
    }
  }
  const bool q = quick();
  // The choice between charting and browsing is offered only where charting is possible: on the
  // live chart, with the right to write.
  segments_[QStringLiteral("chartQuick")]->parentWidget()->setVisible(canWrite && live);
  segments_[QStringLiteral("chartQuick")]->setChecked(q);
  segments_[QStringLiteral("chartBrowse")]->setChecked(!q);
  segments_[QStringLiteral("chart2d")]->setChecked(!show3d_);
  segments_[QStringLiteral("chart3d")]->setChecked(show3d_);
  segments_[QStringLiteral("chartAdult")]->setChecked(!primary_);
  segments_[QStringLiteral("chartChild")]->setChecked(primary_);
  // Whatever is not the universal system lights the FDI segment, so one of the two is always
  // checked.
  segments_[QStringLiteral("chartFdi")]->setChecked(options_.numbering != ToothNumberingSystem::universal);
  segments_[QStringLiteral("chartUniversal")]->setChecked(options_.numbering == ToothNumberingSystem::universal);
  controls_->relayout();
  // Palette and filter take turns: charting needs the condition to apply, browsing needs the
  // status to look for.
  palette_->setVisible(q);
  filter_->parentWidget()->setVisible(!q);
  // Each condition code needs a chip stored under it in paletteChips_, as do the planned and
  // existing statuses below; a new condition therefore needs its chip before this loop runs.
  for (const auto& def : DentalConstants::conditions())
    paletteChips_[def.code]->setChecked(def.code == paletteCondition_);
  // The palette has two status chips, and a status that does not normalize to planned shows as
  // existing.
  const bool planned = ToothStatus::normalize(paletteStatus_) == ToothStatus::planned;
  paletteChips_[ToothStatus::planned]->setChecked(planned);
  paletteChips_[ToothStatus::existing]->setChecked(!planned);
  const QString filter = s.filterStatus ? ToothStatus::normalize(*s.filterStatus) : QString();
  for (const auto& [status, chip] : filterChips_) {
    // The chip stored under the empty status stands for "no filter" and is checked when none is
    // set. The others are checked when the normalized filter equals their own status.
    chip->setChecked(status.isEmpty() ? !s.filterStatus : s.filterStatus && status == filter);
    if (!status.isEmpty()) chip->setDot(ToothStatusVisuals::color(status));
  }
}

void OdontogramPage::renderFindings() {
  const bool f = fa();
  std::vector<ClinicalRecord> rows = cubit_->state().asOfRecords();  // never narrowed by the filter
  // Sorted by tooth number, then newest first: tooth 12, tooth 11 of 1 May and tooth 11 of 3 May
  // come out as 11 (3 May), 11 (1 May), 12. The sort is stable, so records equal in both keep the
  // order the state gave them.
  std::stable_sort(rows.begin(), rows.end(), [](const ClinicalRecord& a, const ClinicalRecord& b) {
    if (a.toothNumber != b.toothNumber) return a.toothNumber < b.toothNumber;
    return b.dateRecorded < a.dateRecorded;
  });
  // The key decides whether the list is rebuilt. It is joined in display order, so a change of
  // order counts as a change, and it includes createdBy because a row names the staff member.
  QStringList key{f ? QStringLiteral("fa") : QStringLiteral("en"), QString::number(int(options_.numbering))};
  for (const ClinicalRecord& r : rows)
    key << r.id + u'|' + r.conditionCode + u'|' + r.surfaceId + u'|' + r.status + u'|' +
               r.createdBy.value_or(QString());
  const QString joined = key.join(u';');

  // Where plans or the ledger are not on this device, completing work here
  // cannot point at plan lines or charges: say so rather than stay silent.
  const bool plans = deps_.plans != nullptr, ledger = deps_.ledger != nullptr;
  // Brought up to date before the early return below, since the key says nothing about plans or
  // the ledger. With both present the last text is chosen, but the label is hidden.
  unavailable_->setVisible(!plans || !ledger);
  unavailable_->setText(
      !plans && !ledger
          ? pick(
                f,
                "Treatment plans and the patient's account aren't available on this device yet: the chart shows no "
                "plan lines or charges for its findings.",
                "طرح درمان و حساب بیمار هنوز روی این دستگاه در دسترس نیستند؛ چارت برای یافته‌ها ردیف طرح یا هزینه‌ای "
                "نشان نمی‌دهد.")
      : !plans
          ? pick(
                f,
                "Treatment plans aren't available on this device yet: the chart shows no plan lines for its "
                "findings.",
                "طرح درمان هنوز روی این دستگاه در دسترس نیست؛ چارت برای یافته‌ها ردیف طرحی نشان نمی‌دهد.")
          : pick(
                f,
                "The patient's account isn't available on this device yet: the chart shows no charges for its "
                "findings.",
                "حساب بیمار هنوز روی این دستگاه در دسترس نیست؛ چارت برای یافته‌ها هزینه‌ای نشان نمی‌دهد."));
  // Nothing in the key changed, so the rows on screen stay, which spares the rebuild on each
  // render().
  if (joined == findingsKey_) return;
  findingsKey_ = joined;

  // The cast is unchecked: findings_ has to be built with a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(findings_->layout());
  // Widgets added to a shown list appear at once, not on a later pass.
  const auto add = [layout](QWidget* w) {
    layout->addWidget(w);
    w->show();
  };
  clearLayout(layout);
  if (rows.empty()) {
    auto* none = new ThemedLabel(pick(f, "No findings charted yet. Click a tooth to start.",
                                      "هنوز چیزی ثبت نشده. برای شروع روی یک دندان کلیک کنید."),
                                 &OrvaneText::body, &OrvaneColors::inkSoft);
    none->setObjectName(QStringLiteral("findingsNone"));
    none->setWordWrap(true);
    add(none);
    return;
  }
  const int n = static_cast<int>(rows.size());
  // One finding has its own wording. Other counts use Persian digits in Persian and the default
  // locale's number format in English.
  const QString count =
      f ? (n == 1 ? QStringLiteral("۱ مورد") : faDigits(QString::number(n)) + QStringLiteral(" مورد"))
        : (n == 1 ? QStringLiteral("1 finding") : QLocale().toString(n) + QStringLiteral(" findings"));
  auto* heading = new ThemedLabel(count, &OrvaneText::title, &OrvaneColors::ink);
  heading->setObjectName(QStringLiteral("findingsCount"));
  add(heading);

  // Planned and referred findings are still to be done; findings of any other status go under "On
  // the chart". Both lists inherit the order sorted above.
  std::vector<ClinicalRecord> toDo, onChart;
  for (const ClinicalRecord& r : rows) {
    const QString s = ToothStatus::normalize(r.status);
    (s == ToothStatus::planned || s == ToothStatus::referred ? toDo : onChart).push_back(r);
  }
  // An empty group adds nothing, so a caption never stands without rows.
  auto group = [&](const QString& name, const QString& caption, const std::vector<ClinicalRecord>& records) {
    if (records.empty()) return;
    auto* label = new ThemedLabel(caption, &OrvaneText::small, &OrvaneColors::inkMuted);
    add(label);
    auto* list = new QWidget;
    list->setObjectName(name);
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 4, 0, 4);
    ll->setSpacing(0);
    for (const ClinicalRecord& r : records) {
      auto* row = new ListRow(list);
      row->setObjectName(QStringLiteral("row-") + r.id);
      row->setInset({14, 8, 14, 8});
      QStringList title{pick(f, "Tooth ", "دندان ") + toothText(r.toothNumber)};
      // A finding on the whole tooth names no surface: the title is then just the tooth.
      if (r.surfaceId != DentalConstants::whole) title << surfaceLabel(f, r.toothNumber, r.surfaceId);
      row->setTitle(joinParts(f, title));
      QStringList sub{conditionLabel(f, r.conditionCode), ToothStatusVisuals::label(f, r.status)};
      // The name is left out when the lookup finds none for this record.
      if (const auto by = StaffByContext::staffBy(this, r.createdBy)) sub << *by;
      row->setSubtitle(joinParts(f, sub));
      row->setLeading(findingSwatch(conditionColor(r.conditionCode, r.status), r.status));
      row->setTrailing(new ThemedLabel(AppDate::formatFor(ClinicClock::today(r.dateRecorded), f), &OrvaneText::small,
                                       &OrvaneColors::inkMuted));
      row->setTappable(true);
      // The tooth number is copied into the handler because the record lives only as long as this
      // call.
      connect(row, &ListRow::tapped, this, [this, tooth = r.toothNumber] { openTooth(tooth); });
      ll->addWidget(row);
    }
    add(new AppCard(list, {0, 0, 0, 0}));
  };
  group(QStringLiteral("findingsToDo"), pick(f, "To do", "برای انجام"), toDo);
  group(QStringLiteral("findingsOnChart"), pick(f, "On the chart", "روی چارت"), onChart);
}

void OdontogramPage::renderPane() {
  // While the pane is hidden nothing in it is updated or deleted; the next pass that shows it
  // compares the editor with the selection again.
  pane_->setVisible(paneShown_);
  if (!paneShown_) return;
  const bool f = fa();
  auto* empty = static_cast<EmptyState*>(paneEmpty_);
  if (!selected_) {
    // paneEditor_ is a guarded pointer that becomes null when its widget is deleted, so it needs
    // no reset here.
    if (paneEditor_) delete paneEditor_.data();
    empty->setVisible(true);
    const QString label = conditionLabel(f, paletteCondition_);
    // The hint follows what a click will do: chart the palette's condition, open the tooth for
    // reading, or open it for editing. Quick charting is tested first, then the two cases in which
    // nothing can be written.
    if (quick()) {
      empty->setTitle(f ? QStringLiteral("برای ثبت «") + label + QStringLiteral("»، روی سطح دندان کلیک کنید")
                        : QStringLiteral("Click a tooth surface to chart ") + label);
      empty->setMessage(
          pick(f, "The tooth then opens here, with everything charted on it.",
               "سپس دندان با همهٔ یافته‌هایش همین‌جا باز می‌شود."));
    } else if (!writable() || cubit_->state().asOf) {
      empty->setTitle(pick(f, "Select a tooth to see its findings",
                           "برای دیدن یافته‌های یک دندان، آن را انتخاب کنید"));
      empty->setMessage(pick(
          f, "Click a tooth on the chart to open it here.",
          "روی دندان موردنظر در نمودار کلیک کنید تا همین‌جا باز شود."));
    } else {
      empty->setTitle(
          pick(f, "Select a tooth to view or edit its findings",
               "برای دیدن یا ویرایش یافته‌ها، یک دندان را انتخاب کنید"));
      empty->setMessage(pick(
          f, "Click a tooth on the chart to record findings.",
          "برای ثبت یافته‌ها، روی دندان موردنظر در نمودار کلیک کنید."));
    }
    return;
  }
  empty->setVisible(false);
  // Another tooth, or a numbering change, starts a fresh editor that takes
  // the palette's picks of that moment; the same tooth follows the rights.
  if (paneEditor_ && paneEditor_->tooth() == *selected_ &&
      paneEditor_->property("numbering").toInt() == int(options_.numbering) &&
      paneEditor_->property("show3d").toBool() == show3d_) {
    // Refreshing keeps the editor and whatever the user has set in it. Palette picks made since it
    // was built do not reach it, as they are passed only at construction.
    paneEditor_->refresh();
    return;
  }
  // The old editor goes before the new one is made, so the pane never holds two. Deleting a null
  // pointer does nothing, which covers the first tooth opened.
  delete paneEditor_.data();
  ToothEditor::Options o;
  o.tooth = *selected_;
  o.numbering = options_.numbering;
  o.embedded = true;
  o.initialCondition = paletteCondition_;
  o.initialStatus = paletteStatus_;
  // The header is fixed at construction, which is why switching between 2D and 3D also needs a new
  // editor.
  if (show3d_) o.header = cardHeader();
  // The editor's writes are told through reporter(), so they end in report() like the page's own.
  paneEditor_ = new ToothEditor(*cubit_, deps_.rights, o, reporter());
  // These two properties are what the comparison above reads on the next pass. Without them an
  // unchanged tooth would look changed, and its editor could be replaced on each render().
  paneEditor_->setProperty("numbering", int(options_.numbering));
  paneEditor_->setProperty("show3d", show3d_);
  paneLayout_->addWidget(paneEditor_);
  paneEditor_->show();
}

}  // namespace qiv
