/*
 * Shows the dentist's report of one interview and carries her decisions on it into the patient's
 * chart. The cubit's stateChanged drives render, which hands the state to the sections and shows,
 * hides or relabels the page's own controls. Actions run as detached coroutines that call the
 * cubit or the filing service, and their results come back as a new state. A filing reads the rows
 * afresh, previews a plan, applies it and notes the chart version it went into as session_, which
 * later filings continue and the page's end completes. Coroutines that touch the page after a wait
 * check a QPointer first, since the page can close meanwhile.
 */
#include "presentation/features/interview_report/interview_report_page.h"

#include "presentation/features/visit_wrapup/elements/carry_over_card.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/interview/interview_filing_service.h"
#include "domain/interview/filing_plan.h"
#include "domain/interview/interview_codes.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/interview_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/analysis_section.h"
#include "presentation/features/interview_report/filing_preview.h"
#include "presentation/features/interview_report/interview_history_card.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/item_line.h"
#include "presentation/features/interview_report/next_steps.h"
#include "presentation/features/interview_report/qa_sheet.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/features/interview_report/report_notices.h"
#include "presentation/features/interview_report/report_sections.h"
#include "presentation/features/interview_report/report_summary.h"
#include "presentation/features/interview_report/review_rows.h"
#include "presentation/features/interview_report/review_sections.h"
#include "presentation/shared/records/interview_labels.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/glass_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

namespace qiv {

namespace {

const QString kPageTag = QStringLiteral("Interview");

// Where a part goes that is made once the interview is known.
QWidget* emptySlot() {
  auto* slot = new QWidget;
  auto* layout = new QVBoxLayout(slot);
  // Without margins a slot that is still empty adds no inset of its own, and a filled one lines up
  // with its neighbours in the column.
  layout->setContentsMargins(0, 0, 0, 0);
  return slot;
}

}  // namespace

// Builds the whole widget tree once and leaves the content to render. The order matters: the
// context gets its cubit and callbacks before the sections are constructed from it, and the
// widgets exist before the first render touches them.
InterviewReportPage::InterviewReportPage(std::unique_ptr<InterviewReportCubit> cubit, ReportContext context,
                                         DateTime builtAt, QWidget* parent)
    : QWidget(parent), cubit_(std::move(cubit)), context_(std::move(context)), builtAt_(builtAt) {
  setObjectName(QStringLiteral("interviewReportPage"));
  // The context holds a plain pointer to the cubit, while cubit_ owns it. It is good for as long
  // as the page lives.
  context_.cubit = cubit_.get();
  context_.confirmAll = [this](std::vector<InterviewItem> rows) {
    startDetached(confirmAllRows(std::move(rows)), kPageTag, QStringLiteral("confirm all"));
  };
  // The QPointer lets a caller that kept this callback past the page's end get false, meaning
  // nothing was filed, instead of a call into a dead object.
  context_.fileConfirmed = [self = QPointer<InterviewReportPage>(this)]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await self->fileConfirmed();
  };
  auto* outer = new QVBoxLayout(this);
  // The shell's header names the page: the bar row under it holds only Back
  // and the page's actions, so the report starts right under them.
  outer->setContentsMargins(24, 0, 24, 0);
  outer->setSpacing(0);
  // The bar names the page by its window title.
  const DetailPageBar top = addDetailPageBar(this, outer, QStringLiteral("/patients"));
  // Tips and button texts are set in render, so that a change of language replaces them without
  // building the page again.
  pdf_ = new AsyncIconButton(
      AppIconKind::pdf, [this]() -> QCoro::Task<> { return exportPdf(); }, QString());
  pdf_->setObjectName(QStringLiteral("report:pdf"));
  top.row->addWidget(pdf_);
  more_ = new IconButton(
      AppIconKind::moreVert, [this] { openMore(); }, QString());
  more_->setObjectName(QStringLiteral("report:more"));
  top.row->addWidget(more_);

  auto* content = new QWidget;
  // relaid calls columnsFor with the same two values, half of kTwoColumnsFrom and 2. Changing them
  // here alone would make the band it works out differ from the columns on the screen.
  columns_ = new ResponsiveGridLayout(kTwoColumnsFrom / 2, 2, kColumnGap, 14, content);
  columns_->setFlow(ResponsiveGridLayout::Flow::columns);
  columns_->setColumnShares({3, 2});
  columns_->setOneColumnWidth(kColumnWidth);
  columns_->setContentsMargins(16, 16, 16, 40);
  scroller_ = seeThroughScrollArea(content);
  outer->addWidget(scroller_, 1);
  // The column each part goes to. In a single column the parts follow the order in which they are
  // added below, so moving an addWidget call also moves the part on a narrow page.
  constexpr int above = ResponsiveGridLayout::kAcross;
  constexpr int first = 0;
  constexpr int second = 1;
  // What stands alone: the interview is not here, or was erased.
  message_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  message_->setObjectName(QStringLiteral("report:message"));
  message_->setWordWrap(true);
  columns_->addWidget(message_, above);
  erased_ = new ErasedInterview;
  columns_->addWidget(erased_, above);
  // The head: who answered and how far the review got, the visit's
  // carry-over, the urgency and the next step.
  summary_ = new ReportSummary(
      context_, [this] { startDetached(openQa(), kPageTag, QStringLiteral("questions and answers")); },
      [this] { startDetached(interviewAgain(), kPageTag, QStringLiteral("interview again")); });
  columns_->addWidget(summary_, first);
  // The slot keeps the carry-over's place in the column. The link itself needs the patient, the
  // visit and the start time, so renderWrapup fills the slot once the interview has arrived.
  wrapupSlot_ = emptySlot();
  columns_->addWidget(wrapupSlot_, first);
  urgency_ = new ReportNotices(context_, true);
  columns_->addWidget(urgency_, first);
  // Shared by the block in the head and the one in the bar, so that a step runs through goToStep
  // whichever of the two was pressed.
  const auto go = [this](QString step) {
    startDetached(goToStep(std::move(step)), kPageTag, QStringLiteral("next step"));
  };
  nextSteps_ = new NextStepsBlock(true, go);
  columns_->addWidget(nextSteps_, first);
  // Today's work at the chair: beside the rest when there is room for it,
  // else right under the head.
  todayTitle_ = new ReportSectionTitle(QString());
  todayTitle_->setObjectName(QStringLiteral("report:todayTitle"));
  columns_->addWidget(todayTitle_, second);
  queue_ = new QueueSection(context_);
  columns_->addWidget(queue_, second);
  today_ = new TodayWorkSection(context_);
  columns_->addWidget(today_, second);
  narrativeSlot_ = emptySlot();
  columns_->addWidget(narrativeSlot_, second);
  // The notices, the analysis and the facts.
  notices_ = new ReportNotices(context_, false);
  columns_->addWidget(notices_, first);
  replaced_ = new ReplacedNote;
  columns_->addWidget(replaced_, first);
  banner_ = new ReportStateBanner(context_);
  columns_->addWidget(banner_, first);
  glance_ = new AtAGlanceSection;
  columns_->addWidget(glance_, first);
  history_ = new InterviewHistoryCard;
  columns_->addWidget(history_, first);
  analysis_ = new AnalysisSection(context_, false);
  columns_->addWidget(analysis_, first);
  facts_ = new FactsSection(context_);
  columns_->addWidget(facts_, first);
  later_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  later_->setObjectName(QStringLiteral("report:later"));
  later_->setWordWrap(true);
  columns_->addWidget(later_, first);
  columns_->onWidthChanged([this](int width) { relaid(width); });

  bar_ = new QWidget;
  bar_->setObjectName(QStringLiteral("report:actionsBar"));
  keepClearOfNotices(bar_);
  // A line over the bar: the report ends at it, under the bar, rather than
  // seeming to run on beneath floating buttons.
  auto* barColumn = new QVBoxLayout(bar_);
  barColumn->setContentsMargins(0, 0, 0, 0);
  barColumn->setSpacing(0);
  barColumn->addWidget(dividerLine(Qt::Horizontal));
  auto* bar = new QHBoxLayout;
  barColumn->addLayout(bar);
  bar->setContentsMargins(0, 8, 0, 12);
  bar->setSpacing(8);
  seenAll_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(),
                              [this] { startDetached(markSeen(), kPageTag, QStringLiteral("seen it all")); });
  seenAll_->setObjectName(QStringLiteral("report:seenAll"));
  bar->addWidget(seenAll_);
  bar->addStretch(1);
  // The rows are gathered from the cubit's state at the moment of the press. Those already
  // reviewed are left out, so a corrected or rejected row keeps its verdict.
  confirmAll_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    std::vector<InterviewItem> unreviewed;
    for (const InterviewItem& row : reviewedRows(cubit_->state()))
      if (row.status == ItemStatus::unreviewed) unreviewed.push_back(row);
    startDetached(confirmAllRows(std::move(unreviewed)), kPageTag, QStringLiteral("confirm all"));
  });
  confirmAll_->setObjectName(QStringLiteral("report:confirmAll"));
  bar->addWidget(confirmAll_);
  file_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(),
                           [this] { startDetached(fileNow(), kPageTag, QStringLiteral("file to the chart")); });
  file_->setObjectName(QStringLiteral("report:file"));
  bar->addWidget(file_);
  barNext_ = new NextStepsBlock(false, go);
  bar->addWidget(barNext_);
  outer->addWidget(bar_);
  // The range is followed as well as the position: when a section grows or the window is resized,
  // the head's buttons can move in or out of sight without any scrolling.
  connect(scroller_->verticalScrollBar(), &QScrollBar::valueChanged, this, &InterviewReportPage::showNextStepOnce);
  connect(scroller_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &InterviewReportPage::showNextStepOnce);

  // Connected before load, so that no state the load brings is missed. The render in between gives
  // the controls their texts and visibility for the state before the first data.
  connect(cubit_.get(), &InterviewReportCubit::stateChanged, this, &InterviewReportPage::render);
  render(cubit_->state());
  cubit_->load();
}

// Closing the cubit first stops its signals, so that render cannot be called on a page that is
// being taken apart. The session is ended by a detached task because a destructor cannot wait for
// one.
InterviewReportPage::~InterviewReportPage() {
  cubit_->close();
  // The confirmation session ends with the page: its version is completed.
  if (session_ && context_.filing)
    startDetached(context_.filing->endSession(session_->patientId, session_->formId), kPageTag,
                  QStringLiteral("end of the confirmation session"));
}

// The texts are picked by language inside render, so drawing the current state again is enough to
// translate the page.
void InterviewReportPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) render(cubit_->state());
}

// Raises the content's minimum height to the height it has now. The true minimum is stored on the
// first call alone: with a minimum of 0 and a height of 1800, a second render before the release
// finds 0 stored and keeps it, instead of taking 1800 for the real minimum.
void InterviewReportPage::holdHeight() {
  QWidget* content = scroller_->widget();
  if (!heldMinimum_) heldMinimum_ = content->minimumHeight();
  content->setMinimumHeight(std::max(content->minimumHeight(), content->height()));
}

void InterviewReportPage::letHeightGo() {
  // After the rows the sections added are shown: they were asked for before.
  QMetaObject::invokeMethod(
      this,
      [this, turn = ++holdTurn_] {
        // The latest render releases the height. After two renders in a row the queued calls carry
        // turns 1 and 2: the first finds holdTurn_ at 2 and does nothing, the second restores the
        // minimum. The exchange empties heldMinimum_, so the next hold stores the minimum afresh.
        if (turn == holdTurn_ && heldMinimum_) scroller_->widget()->setMinimumHeight(*std::exchange(heldMinimum_, {}));
      },
      Qt::QueuedConnection);
}

// Runs for each new state, on a change of language and once from the constructor, so it has to be
// repeatable: parts made here are made once and afterwards only updated. It leaves early when
// there is no interview and when the interview was erased, with the report's parts hidden in both
// cases.
void InterviewReportPage::render(const InterviewReportState& state) {
  // The sections make their rows again, and rows added to a layout on the
  // screen are shown only on the event loop's next turn: a relayout in
  // between saw the page without them, shortened it and took the reader back
  // to its top. The page keeps its height until they are shown.
  holdHeight();
  // A scope guard, because the early returns below must release the height as well.
  const auto release = qScopeGuard([this] { letHeightGo(); });
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  setWindowTitle(pick(fa, u"Pre-visit report", u"گزارش پیش از ویزیت"));
  // An erased interview is still present in the state, with a tombstone, so having an interview is
  // not enough for the actions to be offered.
  const bool live = state.interview && !state.tombstone();
  pdf_->setTip(pick(fa, u"Export PDF", u"خروجی PDF"));
  pdf_->setVisible(live && context_.reportPdf);
  more_->setTip(pick(fa, u"More", u"بیشتر"));
  // Shown when openMore would have at least one entry to put in the menu. The two conditions
  // mirror the ones there and have to change together with them.
  more_->setVisible(live && (state.canDelete || (state.canReview && state.mayReportProblem())));
  more_->setEnabled(!state.deleting);
  later_->setText(context_.filing
                      ? QString()
                      : pick(fa, u"Filing into the chart is not available yet.", u"ثبت در پرونده هنوز در دسترس نیست."));
  // The bar needs an interview that is not erased, a member who may review, and a filing service.
  // Everything in it is worked out inside the block below, where *state.interview is known to
  // exist.
  const bool barShown = state.interview && state.canReview && !state.tombstone() && context_.filing;
  bar_->setVisible(barShown);
  if (barShown) {
    seenAll_->setText(pick(fa, u"I've seen it all", u"همه را دیدم"));
    // With 3 of 5 reviewed the button is there; with 5 of 5 there is nothing left to mark and it
    // goes.
    seenAll_->setVisible(state.review().reviewed < state.review().total);
    const std::vector<InterviewItem> rows = reviewedRows(state);
    const bool anyUnreviewed = std::any_of(
        rows.begin(), rows.end(), [](const InterviewItem& row) { return row.status == ItemStatus::unreviewed; });
    confirmAll_->setText(pick(fa, u"Confirm all", u"تأیید همه"));
    confirmAll_->setVisible(anyUnreviewed);
    // The carried rows reviewed here file with this interview's.
    std::vector<InterviewItem> fileable = state.facts();
    // A row of an earlier interview counts when both its interview and its own id are in this map.
    // storedRows picks the carried rows by the same map, so the count on the button and the filing
    // start from the same choice.
    const std::map<QString, std::set<QString>>& carried = cubit_->carriedReviewed();
    for (const InterviewItem& item : state.patientItems)
      if (const auto of = carried.find(item.interviewId); of != carried.end() && of->second.count(item.id))
        fileable.push_back(item);
    // Counts what the filing rules would file, not all facts. A count of 4 gives "File to chart
    // (4)"; a count of 0 gives the plain text and a disabled button.
    const qsizetype toFile = FilingRules::rowsToFile(fileable, filingWords(*state.interview)).size();
    file_->setText(
        toFile == 0
            ? pick(fa, u"File to the chart", u"ثبت در پرونده")
            : (fa ? QStringLiteral("ثبت در پرونده (%1)") : QStringLiteral("File to chart (%1)")).arg(t.number(toFile)));
    file_->setEnabled(toFile > 0);
  }
  const NextStepOffer offer = nextStepsOf(state, context_);
  // Without the bar both blocks get an empty offer, so a member who cannot review, or a page
  // without filing, is offered no step.
  nextSteps_->setState(state, barShown ? offer : NextStepOffer{});
  barNext_->setState(state, barShown ? offer : NextStepOffer{});
  // showNextStepOnce reads this flag, so it is set just before the call. The call is needed here
  // because the offer can change while the page stands still.
  barOffers_ = barShown && offer.any();
  showNextStepOnce();
  // No interview means one of two things: while loading, the page stays blank; after loading, it
  // says that the interview is not on this device.
  if (!state.interview) {
    message_->setText(state.loading
                          ? QString()
                          : pick(fa, u"This interview isn't on this device.", u"این مصاحبه روی این دستگاه نیست."));
    message_->setVisible(!state.loading);
    erased_->hide();
    hideReport();
    return;
  }
  message_->hide();
  // Subscribed here and not in the constructor, because the patient's id comes with the interview.
  // The !versions_ test keeps it to one subscription over many renders. A value that is already
  // there is followed at once instead of at the next change.
  if (!versions_ && state.canReview && context_.filing && context_.interviews) {
    versions_ = context_.filing->watchVersions(state.interview->patientId);
    connect(versions_.get(), &ValueWatchBase::updated, this, &InterviewReportPage::followChart);
    if (versions_->value()) followChart();
  }
  // Set before the check below, so that the note on the erased interview gets its state even
  // though the rest of the report is hidden.
  erased_->setState(state);
  if (state.tombstone()) {
    hideReport();
    return;
  }
  later_->setVisible(!context_.filing);
  // hideReport hides the slots too. They are plain widgets without a setState that could bring
  // them back, so they are shown here explicitly.
  wrapupSlot_->show();
  narrativeSlot_->show();
  urgency_->setState(state);
  notices_->setState(state);
  summary_->setState(state);
  banner_->setState(state, builtAt_);
  glance_->setState(state);
  today_->setState(state);
  // May create narrative_, which the visibility of the title over today's work depends on, so it
  // has to run before that line.
  renderWrapup(state, fa);
  analysis_->setState(state);
  replaced_->setState(state);
  queue_->setState(state);
  facts_->setState(state);
  todayTitle_->setTitle(pick(fa, u"For today's visit", u"برای ویزیت امروز"));
  // Comes after the queue, today's work and the wrap-up parts have been set, since the title
  // stands only if one of them has something under it. isHidden asks for a widget's own flag and
  // so gives the right answer even before the page itself is on the screen.
  todayTitle_->setVisible(!queue_->isHidden() || !today_->isHidden() || narrative_);
  // Carried rows are already put before the dentist in the queue. Their ids are taken out of the
  // history's open rows, so that the same row is not listed as open in two places.
  std::set<QString> carried;
  for (const InterviewItem& row : state.carried()) carried.insert(row.id);
  const InterviewHistory history = state.history().withoutOpen(carried);
  history_->setHistory(history, fa);
  history_->setVisible(!history.isEmpty());
}

// Hides the report's parts but not message_, erased_ or the bar, which render decides on its own.
// A section added to the page has to be added to this list too, or it would stay on the screen
// after an erasure.
void InterviewReportPage::hideReport() {
  for (QWidget* w :
       std::initializer_list<QWidget*>{summary_, wrapupSlot_, urgency_, todayTitle_, queue_, today_, narrativeSlot_,
                                       notices_, replaced_, banner_, glance_, history_, analysis_, facts_, later_})
    w->hide();
}

// Reacts to a change of band, not to each pixel: band 0 is the narrow layout, otherwise the band
// is the number of columns. Dragging the window while it stays at two columns returns at the
// comparison, so the view does not jump during a resize.
void InterviewReportPage::relaid(int width) {
  const bool narrow = width < kNarrowBelow;
  const int band = narrow ? 0 : ResponsiveGridLayout::columnsFor(width, kTwoColumnsFrom / 2, 2);
  if (band_ == band) return;
  band_ = band;
  analysis_->setCompact(narrow);
  // The sections moved, not the reader: what has the focus stays in view.
  QWidget* focus = QApplication::focusWidget();
  // Limited to a focused widget inside the scrolled content. Focus in the bar or in another window
  // has no place to scroll to here.
  if (focus && scroller_->widget()->isAncestorOf(focus)) scroller_->ensureWidgetVisible(focus);
}

void InterviewReportPage::showNextStepOnce() {
  // The head's card and the bar would both offer "Wrap up this visit": the
  // bar offers it once the card's buttons are scrolled out of sight.
  if (!barOffers_) return;
  // One button wholly inside the viewport is enough; one that is cut off does not count. In a
  // viewport 600 high, a button 40 high at y 560 just fits and the bar's copy stays hidden; at y
  // 570 it reaches past the edge and the bar offers the step.
  bool inSight = false;
  if (nextSteps_->isVisibleTo(scroller_->widget()))
    for (OrvaneButton* button : nextSteps_->findChildren<OrvaneButton*>())
      inSight |= scroller_->viewport()->rect().contains(
          QRect(button->mapTo(scroller_->viewport(), QPoint(0, 0)), button->size()));
  barNext_->setVisible(!inSight);
}

OrvaneButton* InterviewReportPage::qaButton() const { return summary_->qaButton(); }

// Makes the carry-over link and the narrative box the first time they are possible and keeps them
// after that. Both take the patient, and the visit if there is one, when they are made; later
// renders do not pass these again. Expects state.interview to be set.
void InterviewReportPage::renderWrapup(const InterviewReportState& state, bool fa) {
  const Interview& interview = *state.interview;
  // The carry-over of the interview's visit, from the records before it began.
  if (!wrapupLink_ && context_.wrapupLinks) {
    wrapupLink_ = new CarryOverLink(*context_.wrapupLinks, interview.patientId, interview.appointmentId,
                                    interview.startedAt, true);
    wrapupSlot_->layout()->addWidget(wrapupLink_);
  }
  // The narrative belongs to a visit, so an interview held without an appointment has none.
  if (!interview.appointmentId || !context_.narrative) return;
  const QString label = pick(fa, u"What I know / saw", u"آنچه می‌دانم/دیدم");
  const QString hint = pick(
      fa, u"Your own findings and thoughts for this visit — the wrap-up opens with them",
      u"یافته‌ها و برداشت‌های خودتان از این ویزیت؛ جمع‌بندی با آن‌ها باز می‌شود");
  if (!narrative_) {
    narrative_ = new NarrativeLineBox(*context_.narrative, interview.patientId, *interview.appointmentId,
                                      NarrativeBoxOptions{label, hint, state.canReview, 3});
    narrative_->setObjectName(QStringLiteral("report:narrative"));
    narrativeSlot_->layout()->addWidget(narrative_);
  }
  // Repeated on each render, because the language and the right to write can change after the box
  // was made.
  narrative_->setTexts(label, hint);
  narrative_->setCanWrite(state.canReview);
}

// The words written into the chart follow the clinic's language where the context can tell it,
// with the window's language handed in beside it, and else the window's alone. The count on the
// button and the filings all use this method, so they judge the rows by the same words.
FilingWords InterviewReportPage::filingWords(const Interview& interview) const {
  const bool windowFa = AppDate::isFa(this);
  const bool fa = context_.clinicLocale ? filingLanguageFa(context_.clinicLocale(), windowFa) : windowFa;
  return interviewReportFilingWords(interview, fa, cubit_->catalog());
}

// Says nothing on success: the rows come back reviewed through the state, and render hides the
// button.
QCoro::Task<> InterviewReportPage::markSeen() {
  QPointer<InterviewReportPage> self(this);
  try {
    co_await cubit_->markSeen();
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
  }
}

// Asks first when some of the rows are in the queue, confirms them through the cubit, then tries
// to file. It ends in one of two notices: the one from fileConfirmed if the rows reached the
// chart, or the one with Undo if they did not.
QCoro::Task<> InterviewReportPage::confirmAllRows(std::vector<InterviewItem> rows) {
  QPointer<InterviewReportPage> self(this);
  if (rows.empty()) co_return;
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const InterviewReportState state = cubit_->state();
  // Decides whether to ask at all. With 8 rows, 2 of them queued and 1 flagged, the question is
  // "Confirm 8 rows?" with "2 of them are in..." and the note "1 carries a red flag."; with none
  // queued the rows are confirmed directly.
  const auto queued = std::count_if(rows.begin(), rows.end(), [&](const InterviewItem& row) {
    return InterviewReview::queueReasonOf(row, state.today()).has_value();
  });
  const auto flagged = std::count_if(rows.begin(), rows.end(), [](const InterviewItem& row) { return row.redFlag; });
  if (queued > 0) {
    // English agrees with the count: "1 of them is", "2 of them are", "1 carries".
    const QString text = (fa ? QStringLiteral("%1 مورد از اینها در «نیاز به تأیید شما» است.")
                          : queued == 1 ? QStringLiteral("%1 of them is in “Needs your confirmation”.")
                                        : QStringLiteral("%1 of them are in “Needs your confirmation”."))
                             .arg(t.number(queued));
    std::optional<QuestionNote> redFlags;
    if (flagged > 0)
      redFlags = QuestionNote{(fa             ? QStringLiteral("%1 مورد هشدار دارد.")
                               : flagged == 1 ? QStringLiteral("%1 carries a red flag.")
                                              : QStringLiteral("%1 carry a red flag."))
                                  .arg(t.number(flagged)),
                              true};
    const std::optional<int> answer =
        co_await askQuestion(this, QStringLiteral("confirmAllQuestion"),
                             (fa                 ? QStringLiteral("%1 مورد تأیید شود؟")
                              : rows.size() == 1 ? QStringLiteral("Confirm %1 row?")
                                                 : QStringLiteral("Confirm %1 rows?"))
                                 .arg(t.number(qsizetype(rows.size()))),
                             text,
                             {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("confirmAll:cancel")},
                              {pick(fa, u"Confirm all", u"تأیید همه"), QStringLiteral("confirmAll:yes")}},
                             redFlags);
    // The answer is the index of the button: 0 is Cancel and 1 is Confirm all. An answer without a
    // value also differs from 1 and so counts as a refusal.
    if (!self || answer != 1) co_return;
  }
  std::vector<InterviewItem> before;
  try {
    // The cubit gives back the rows as they were before the confirmation, which is what Undo later
    // writes back.
    before = co_await cubit_->confirmAll(std::move(rows));
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  const bool filed = co_await fileConfirmed();
  // Undo is offered for confirmations that stayed out of the chart, because it restores the rows
  // and not a filing.
  if (self && !filed) showConfirmed(std::move(before));
}

void InterviewReportPage::showConfirmed(std::vector<InterviewItem> before) {
  QPointer<InterviewReportPage> self(this);
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  showAppNotice(
      this,
      (fa ? QStringLiteral("%1 مورد تأیید شد") : QStringLiteral("%1 rows confirmed"))
          .arg(t.number(qsizetype(before.size()))),
      NoticeAction{pick(fa, u"Undo", u"واگرد"), [self, before] {
                     if (!self) return;
                     // The inner lambda is a coroutine without captures, and it gets the guard and
                     // the rows as parameters. Parameters are copied into the coroutine's frame,
                     // while captures would be gone with the temporary lambda at the first wait.
                     startDetached(
                         [](QPointer<InterviewReportPage> page, std::vector<InterviewItem> rows) -> QCoro::Task<> {
                           try {
                             co_await page->cubit().restoreAll(std::move(rows));
                           } catch (...) {
                             if (page) showReportFailure(page, std::current_exception());
                           }
                         }(self, before),
                         kPageTag, QStringLiteral("undo confirm all"));
                   }});
}

// Reads the rows to file from the store and not from the page's state: the current rows of this
// interview, then the rows of earlier interviews that were reviewed here. Expects
// context_.interviews to be set, which the callers check.
QCoro::Task<std::vector<InterviewItem>> InterviewReportPage::storedRows(Interview interview) {
  InterviewRepository* interviews = context_.interviews;
  // Copied before the first wait, like the repository pointer above, so that neither a review made
  // meanwhile nor the page's end touches what the loop below walks through.
  const std::map<QString, std::set<QString>> carried = cubit_->carriedReviewed();
  std::vector<InterviewItem> rows =
      InterviewHistoryRules::currentRows(interview, co_await interviews->getItems(interview.id));
  // Takes the reviewed ids alone from each earlier interview and skips erased rows. If r1 and r2
  // were reviewed there and r2 has been erased since, r1 is added.
  for (const auto& [interviewId, ids] : carried)
    for (InterviewItem& item : co_await interviews->getItems(interviewId))
      if (ids.count(item.id) && !item.tombstone) rows.push_back(std::move(item));
  co_return rows;
}

// Reads the rows and then ends the sessions that earlier openings left behind, so that a new
// filing does not meet them. It returns nothing if the page closed meanwhile; callers check their
// own guard and do not take that for an interview without rows.
QCoro::Task<std::vector<InterviewItem>> InterviewReportPage::rowsToFile(Interview interview) {
  QPointer<InterviewReportPage> self(this);
  InterviewFilingService* filing = context_.filing;
  // This opening's own version is named to the service so that it is left open for the next
  // filing.
  const std::optional<QString> own = session_ ? std::optional(session_->formId) : std::nullopt;
  std::vector<InterviewItem> rows = co_await storedRows(interview);
  if (!self) co_return {};
  co_await filing->endEarlierSessions(interview.patientId, rows, own);
  if (!self) co_return {};
  co_return rows;
}

// Notes the chart version a filing went into. A plan without a form leaves the session as it is.
// If the session was on form A and the filing went into form B, A is ended and B becomes the
// session, so that the destructor has one version to complete.
void InterviewReportPage::filedInto(const std::optional<QString>& formId, const QString& patientId) {
  if (!formId) return;
  // A version that is no longer the session's (completed elsewhere meanwhile) ends now.
  if (session_ && session_->formId != *formId)
    startDetached(context_.filing->endSession(session_->patientId, session_->formId), kPageTag,
                  QStringLiteral("end of the confirmation session"));
  session_ = SessionForm{patientId, *formId};
}

// Files what has been confirmed and returns true only once the plan has been applied. False covers
// the rest: no right or no service, nothing to file, a refused preview, a failure or a closed
// page. The confirmations themselves stand in each of these cases. The caller's text in done
// replaces the usual notice.
QCoro::Task<bool> InterviewReportPage::fileConfirmed(std::optional<QString> done) {
  QPointer<InterviewReportPage> self(this);
  const InterviewReportState state = cubit_->state();
  if (!state.interview || !state.canReview || !context_.filing || !context_.interviews) co_return false;
  const Interview interview = *state.interview;
  const FilingWords words = filingWords(interview);
  InterviewFilingService* filing = context_.filing;
  try {
    const std::vector<InterviewItem> rows = co_await rowsToFile(interview);
    if (!self) co_return false;
    // Read after the wait above, since another filing may have set the session meanwhile. The same
    // value goes to preview and to apply, so both work on the same version.
    const std::optional<QString> session = session_ ? std::optional(session_->formId) : std::nullopt;
    FilingPlan plan = co_await filing->preview(rows, interview.patientId, words, session);
    if (!self || plan.isEmpty()) co_return false;
    // A plan that only adds goes ahead without a question. One that would remove something the
    // chart holds is shown first and needs a clear yes.
    if (plan.form && !FilingRules::filingRemovals(plan.before, *plan.form).isEmpty()) {
      const std::optional<bool> file = co_await showFilingPreview(this, plan);
      if (!self || file != true) co_return false;
    }
    // Taken now because the plan is moved into apply on the next line and cannot be read
    // afterwards.
    const std::optional<QString> formId = plan.form ? std::optional(plan.form->id) : std::nullopt;
    co_await filing->apply(interview.patientId, std::move(plan), session);
    if (!self) {
      // The page closed while the plan was being applied. Its destructor could end only the
      // session known by then, so the version just filed into is completed here.
      if (formId) co_await filing->endSession(interview.patientId, *formId);
      co_return false;
    }
    filedInto(formId, interview.patientId);
  } catch (const FilingChangedException&) {
    // Another desk's filing came in between: the confirmations stand, and
    // the member knows they are not in the chart yet.
    if (self)
      showAppNotice(
          this,
          pick(
              AppDate::isFa(this),
              u"The chart or these answers changed while they were filed. Nothing was filed — file "
              u"them again.",
              u"پرونده یا این جواب‌ها هنگام ثبت تغییر کرد. چیزی ثبت نشد؛ دوباره ثبت کنید."));
    co_return false;
  } catch (const std::exception& e) {
    // Logged and not shown as an error: the rows are confirmed all the same, and the false below
    // lets confirmAllRows and readyForNext say so with their own notice.
    AppLogger::failure(kPageTag, QStringLiteral("filing after confirm failed"), e);
    co_return false;
  }
  if (self)
    showAppNotice(
        this,
        done ? *done : pick(AppDate::isFa(this), u"Confirmed and filed to the chart", u"تأیید شد و در پرونده ثبت شد"));
  co_return true;
}

// Lets one check of the chart run at a time. Changes that come in during a run set a flag, so
// three of them lead to one further run and not to three.
void InterviewReportPage::followChart() {
  if (following_) {
    followAgain_ = true;
    return;
  }
  following_ = true;
  startDetached(fileWhatTheChartLacks(), kPageTag, QStringLiteral("following the chart"));
}

// Finds answers that are marked as filed but that the chart does not hold, has the service take
// the mark off, and files them again. followChart starts it, one run at a time.
QCoro::Task<> InterviewReportPage::fileWhatTheChartLacks() {
  QPointer<InterviewReportPage> self(this);
  const auto done = qScopeGuard([self] {
    if (!self) return;
    // The flag is cleared before followChart is called; otherwise that call would see a run under
    // way and merely set followAgain_ again. The guard covers the early returns too, so following
    // cannot get stuck.
    self->following_ = false;
    if (std::exchange(self->followAgain_, false)) self->followChart();
  });
  const InterviewReportState state = cubit_->state();
  if (!state.interview || !state.canReview || !context_.filing || !context_.interviews) co_return;
  const Interview interview = *state.interview;
  InterviewFilingService* filing = context_.filing;
  std::vector<QString> unmarked;
  try {
    // Read without ending earlier sessions: a filing of this opening may be
    // under way, its version not yet noted as the session's.
    const std::vector<InterviewItem> rows = co_await storedRows(interview);
    if (!self) co_return;
    unmarked = co_await filing->unfileUnheld(interview.patientId, rows, filingWords(interview));
  } catch (const FilingChangedException&) {
    // The chart or the rows moved meanwhile: their change is looked at in turn.
    co_return;
  } catch (const std::exception& e) {
    AppLogger::failure(kPageTag, QStringLiteral("following the chart failed"), e);
    co_return;
  }
  // Most of the work ends here when the chart holds what it should, without a notice. The filing
  // below changes the chart as well, and the run that follows it stops at this line once nothing
  // was unmarked.
  if (!self || unmarked.empty()) co_return;
  // The dentist confirmed them: they go over the chart as it now stands, as
  // any filing does, and she is told why they were filed again.
  co_await fileConfirmed(pick(
      AppDate::isFa(this),
      u"The chart changed on another device before these answers reached it: they are filed again over it.",
      u"پرونده پیش از رسیدن این جواب‌ها در دستگاهی دیگر تغییر کرده بود؛ دوباره روی آن ثبت شدند."));
}

// The filing asked for with the button. Unlike fileConfirmed it shows the preview for each plan
// that is not empty, tells the member when applying it fails, and goes on to offer the next step.
QCoro::Task<> InterviewReportPage::fileNow() {
  QPointer<InterviewReportPage> self(this);
  const InterviewReportState state = cubit_->state();
  if (!state.interview || !context_.filing) co_return;
  const Interview interview = *state.interview;
  InterviewFilingService* filing = context_.filing;
  FilingPlan plan;
  std::optional<QString> session;
  try {
    // Without a repository the page's own facts are filed instead. That path takes in no carried
    // rows and ends no earlier sessions.
    const std::vector<InterviewItem> rows = context_.interviews ? co_await rowsToFile(interview) : state.facts();
    if (!self) co_return;
    // Kept for apply below, so that the plan is applied to the same session it was previewed for,
    // however long the preview stays open.
    session = session_ ? std::optional(session_->formId) : std::nullopt;
    plan = co_await filing->preview(rows, interview.patientId, filingWords(interview), session);
  } catch (const std::exception& e) {
    AppLogger::failure(kPageTag, QStringLiteral("filing plan failed"), e);
    co_return;
  }
  if (!self || plan.isEmpty()) co_return;
  const std::optional<bool> file = co_await showFilingPreview(this, plan);
  if (!self || file != true) co_return;
  const bool fa = AppDate::isFa(this);
  // The form's id has to be read before the plan is moved into apply.
  const std::optional<QString> formId = plan.form ? std::optional(plan.form->id) : std::nullopt;
  try {
    co_await filing->apply(interview.patientId, std::move(plan), session);
    if (!self) {
      // As in fileConfirmed: the page is gone and cannot note the session any more, so the version
      // is completed right away.
      if (formId) co_await filing->endSession(interview.patientId, *formId);
      co_return;
    }
    filedInto(formId, interview.patientId);
  } catch (const FilingChangedException&) {
    if (self)
      showAppNotice(
          this,
          pick(
              fa,
              u"The chart or these answers changed after the preview. Nothing was filed — check the "
              u"preview again.",
              u"پرونده یا این جواب‌ها پس از پیش‌نمایش تغییر کرد. چیزی ثبت نشد؛ پیش‌نمایش را دوباره ببینید."));
    co_return;
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  showAppNotice(this, pick(fa, u"Filed to the chart", u"در پرونده ثبت شد"));
  co_await askNextStep();
}

// True means that the next step may open. It waits for the queue alone: an empty queue passes at
// once, even if other rows are still open. A refusal or a failed confirmation gives false.
QCoro::Task<bool> InterviewReportPage::readyForNext() {
  QPointer<InterviewReportPage> self(this);
  const InterviewReportState state = cubit_->state();
  // Starts as the queued rows and is widened below by the other open ones, compared by id so that
  // no row comes twice. With r1 and r2 queued and r2 and r3 open, r1, r2 and r3 are confirmed.
  std::vector<InterviewItem> queue = state.queue();
  if (queue.empty()) co_return true;
  // The queue is why the step waits; "Confirm all" confirms every row still
  // open, as the bar's Confirm all does, so that the filing after it holds
  // the whole form and not the queued rows alone.
  for (const InterviewItem& row : reviewedRows(state))
    if (row.status == ItemStatus::unreviewed &&
        std::none_of(queue.begin(), queue.end(), [&](const InterviewItem& q) { return q.id == row.id; }))
      queue.push_back(row);
  const bool go = co_await askConfirmBeforeNext(this, queue);
  if (!self || !go) co_return false;
  std::vector<InterviewItem> before;
  try {
    before = co_await cubit_->confirmAll(std::move(queue));
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return false;
  }
  if (!self) co_return false;
  const bool filed = co_await fileConfirmed();
  if (!self) co_return false;
  // A filing that did not happen does not hold the step back. The rows are confirmed, so the
  // notice with Undo is shown and the step goes on.
  if (!filed) showConfirmed(std::move(before));
  co_return true;
}

QCoro::Task<> InterviewReportPage::askNextStep() {
  QPointer<InterviewReportPage> self(this);
  // The offer is worked out from the cubit's state at this moment, not from the one the filing
  // began with.
  const NextStepOffer offer = nextStepsOf(cubit_->state(), context_);
  if (!offer.any()) co_return;
  const QString step = co_await chooseNextStep(this, offer);
  if (!self || step.isEmpty()) co_return;
  co_await goToStep(step);
}

// Opens the wrap-up or the assistant once the queue has been dealt with. A step whose opener is
// missing, or a wrap-up for an interview without a visit, opens nothing.
QCoro::Task<> InterviewReportPage::goToStep(QString step) {
  QPointer<InterviewReportPage> self(this);
  const std::optional<Interview> interview = cubit_->state().interview;
  if (!interview) co_return;
  // Both blocks start the same action, so both are made busy before the first wait.
  nextSteps_->setBusy(true);
  barNext_->setBusy(true);
  const bool ready = co_await readyForNext();
  if (!self) co_return;
  try {
    // The wrap-up is tied to a visit and so needs an appointment. The assistant is given the
    // appointment as an optional and can be opened without one.
    if (ready && step == QLatin1String(kWrapupStep) && interview->appointmentId && context_.openWrapup)
      co_await context_.openWrapup(this, *interview->appointmentId, interview->patientId);
    else if (ready && step == QLatin1String(kAssistStep) && context_.openAssist)
      co_await context_.openAssist(this, interview->appointmentId, interview->patientId);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  if (!self) co_return;
  // Reached after a refusal and after an error as well, since the catch above does not return.
  // Leaving earlier with the page still open would keep both blocks busy.
  nextSteps_->setBusy(false);
  barNext_->setBusy(false);
}

// Starts a new interview for the same patient and, if this one had a visit, for that visit. The
// visit is first checked for records that already rest on this interview, then read again to be
// handed to the start sheets.
QCoro::Task<> InterviewReportPage::interviewAgain() {
  QPointer<InterviewReportPage> self(this);
  const std::optional<Interview> interview = cubit_->state().interview;
  if (!interview || !context_.startSheets) co_return;
  const bool fa = AppDate::isFa(this);
  std::optional<Appointment> visit;
  if (interview->appointmentId) {
    const QString appointmentId = *interview->appointmentId;
    try {
      if (context_.wrapupAllowed && context_.wrapupAllowed() && context_.visitRecordsOf) {
        const QList<VisitRecord> records = co_await context_.visitRecordsOf(interview->patientId);
        if (!self) co_return;
        for (const VisitRecord& record : records) {
          // The first record of this visit that is not deleted decides: if it is signed or names
          // an interview, the start is refused, and otherwise the search ends at the break.
          // Records of other visits and deleted ones do not count.
          if (record.appointmentId != appointmentId || record.deleted) continue;
          if (record.isSigned() || record.interviewId) {
            showAppNotice(
                this,
                pick(
                    fa,
                    u"This visit's assistant or wrap-up already works from this interview; a new one "
                    u"cannot take its place.",
                    u"دستیار یا جمع‌بندیِ این ویزیت با همین مصاحبه کار کرده‌اند؛ مصاحبهٔ تازه جای آن "
                    u"را نمی‌گیرد."));
            co_return;
          }
          break;
        }
      }
      if (context_.appointmentsOf) {
        const QList<Appointment> appointments = co_await context_.appointmentsOf(interview->patientId);
        if (!self) co_return;
        for (const Appointment& a : appointments)
          if (a.id == appointmentId) visit = a;
      }
    } catch (...) {
      if (self) showAppError(this, std::current_exception());
      co_return;
    }
    // An interview that belonged to a visit is not started again without one. If the appointment
    // cannot be found, the member is told to try again instead of getting a new interview with no
    // visit.
    if (!visit) {
      showAppNotice(this,
                    pick(fa, u"The interview couldn't start. Try again.", u"مصاحبه شروع نشد. دوباره امتحان کنید."));
      co_return;
    }
  }
  try {
    co_await context_.startSheets->show(this, interview->patientId, std::move(visit));
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
}

// The menu is made anew for each opening, with the entries the state allows at that moment, and
// deletes itself when it closes.
void InterviewReportPage::openMore() {
  const InterviewReportState& state = cubit_->state();
  const bool fa = AppDate::isFa(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("report:moreMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (state.canReview && state.mayReportProblem()) {
    QAction* problem = menu->addAction(pick(fa, u"Report a problem", u"گزارش مشکل"));
    problem->setObjectName(QStringLiteral("report:menu:problem"));
    connect(problem, &QAction::triggered, this,
            [this] { startDetached(reportProblem(), kPageTag, QStringLiteral("report a problem")); });
  }
  if (state.canDelete) {
    QAction* erase = menu->addAction(pick(fa, u"Delete at the patient's request", u"حذف به درخواست بیمار"));
    erase->setObjectName(QStringLiteral("report:menu:tombstone"));
    connect(erase, &QAction::triggered, this,
            [this] { startDetached(deleteAtPatientRequest(), kPageTag, QStringLiteral("erase the interview")); });
  }
  // popup returns at once, so the menu lives on the heap and not in this method. The point is the
  // button's lower left corner, which opens the menu right under it.
  menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

QCoro::Task<> InterviewReportPage::reportProblem() {
  QPointer<InterviewReportPage> self(this);
  const bool fa = AppDate::isFa(this);
  QList<SheetChoice> choices;
  const auto entry = [&](StaffProblemCategory category, const QString& text) {
    // The category's code is the key of the choice, and tryFromCode below turns the picked key
    // back into the category. The sheet itself needs to know nothing about categories.
    choices << SheetChoice{code(category), AppIconKind::flag, text, {}};
  };
  entry(StaffProblemCategory::leak,
        pick(fa, u"The patient was shown something they shouldn't see", u"چیزی به بیمار نشان داده شد که نباید"));
  entry(StaffProblemCategory::wrongFact, pick(fa, u"A fact is wrong", u"یک واقعیت نادرست است"));
  entry(StaffProblemCategory::badQuestion, pick(fa, u"A question was bad", u"یک سؤال بد بود"));
  entry(StaffProblemCategory::missedUrgency, pick(fa, u"It missed something urgent", u"فوریتی از دست رفت"));
  entry(StaffProblemCategory::other, pick(fa, u"Something else", u"چیز دیگر"));
  const QString picked = co_await chooseInSheet(
      this, QStringLiteral("problemSheet"),
      [fa](QVBoxLayout* col) {
        auto* title =
            new ThemedLabel(pick(fa, u"What went wrong with this interview?", u"در این مصاحبه چه اشکالی بود؟"),
                            &OrvaneText::title, &OrvaneColors::ink);
        title->setWordWrap(true);
        col->addWidget(title);
        auto* note = new ThemedLabel(
            pick(
                fa, u"Only the kind of problem is counted — nothing the patient said leaves the clinic.",
                u"فقط نوع مشکل شمرده می‌شود — هیچ‌چیز از گفته‌های بیمار از مطب بیرون نمی‌رود."),
            &OrvaneText::small, &OrvaneColors::inkMuted);
        note->setWordWrap(true);
        col->addWidget(note);
      },
      choices);
  if (!self || picked.isEmpty()) co_return;
  const std::optional<StaffProblemCategory> category = tryFromCode<StaffProblemCategory>(picked);
  if (!category) co_return;
  // Stays false both when the cubit reports that nothing was recorded and when it throws, so the
  // two cases end in the same request to try again.
  bool recorded = false;
  try {
    recorded = co_await cubit_->reportProblem(*category);
  } catch (const std::exception& e) {
    AppLogger::failure(kPageTag, QStringLiteral("report a problem failed"), e);
  }
  if (!self) co_return;
  showAppNotice(this, recorded ? pick(fa, u"Thanks — the problem was recorded.", u"ممنون — مشکل ثبت شد.")
                               : pick(fa, u"The problem could not be recorded. Try again.",
                                      u"مشکل ثبت نشد. دوباره امتحان کنید."));
}

QCoro::Task<> InterviewReportPage::deleteAtPatientRequest() {
  QPointer<InterviewReportPage> self(this);
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // A reference will do here, because the state is read only before the first wait. After it the
  // cubit may hold another state.
  const InterviewReportState& state = cubit_->state();
  // Counts over all stored rows, not just the current ones, so a filed row that was replaced later
  // is in the warning too. With none filed the question carries no note.
  const auto filed = std::count_if(state.items.begin(), state.items.end(),
                                   [](const InterviewItem& item) { return item.filedTo.has_value(); });
  std::optional<QuestionNote> note;
  if (filed == 1)
    note = QuestionNote{pick(fa, u"1 item from this interview was filed into the record.",
                             u"۱ مورد از این مصاحبه در پرونده ثبت شده است.")};
  else if (filed > 1)
    note = QuestionNote{(fa ? QStringLiteral("%1 مورد از این مصاحبه در پرونده ثبت شده است.")
                            : QStringLiteral("%1 items from this interview were filed into the record."))
                            .arg(t.number(filed))};
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("eraseInterviewQuestion"),
      pick(fa, u"Delete this interview for good?", u"این مصاحبه برای همیشه حذف شود؟"),
      pick(
          fa,
          u"The answers, rows and report of this interview are erased on every device and cannot be brought back; "
          u"only a note that it was deleted, when and by whom, remains. What was filed from it into the record (the "
          u"intake form, alerts), a signed visit record, and later interviews that read it all stay: review them "
          u"before deleting. Do this only when the patient asks.",
          u"جواب‌ها، ردیف‌ها و گزارش این مصاحبه روی همهٔ دستگاه‌ها پاک می‌شود و برنمی‌گردد؛ فقط یادداشتی می‌ماند که "
          u"حذف شد، کِی و توسط چه کسی. آنچه از آن در پرونده ثبت شده (فرم پذیرش، هشدارها)، پروندهٔ ویزیتِ امضاشده و "
          u"مصاحبه‌های بعدی که آن را خوانده‌اند می‌ماند؛ آن‌ها را پیش از حذف بازبینی کنید. فقط وقتی بیمار خودش "
          u"می‌خواهد این کار را بکنید."),
      {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("eraseInterview:cancel")},
       {pick(fa, u"Delete for good", u"حذف برای همیشه"), QStringLiteral("eraseInterview:yes"), true}},
      note);
  if (!self || answer != 1) co_return;
  // No value means success; otherwise it is a code such as "offline" or "forbidden", which
  // erasureNotice turns into a sentence. The page does not clear itself here: render does that
  // when the tombstone arrives with the state.
  const std::optional<QString> outcome = co_await cubit_->deleteAtPatientRequest();
  if (!self) co_return;
  const QString notice =
      erasureNotice(outcome, fa, pick(fa, u"The interview was deleted.", u"مصاحبه حذف شد."),
                    pick(fa, u"Only the owner or a manager can delete an interview.",
                         u"فقط مالک یا مدیر می‌تواند مصاحبه را حذف کند."));
  showAppNotice(this, notice);
}

QCoro::Task<> InterviewReportPage::exportPdf() {
  QPointer<InterviewReportPage> self(this);
  if (!context_.reportPdf) co_return;
  // A copy, so that the document shows the report as it was when the button was pressed, even if
  // rows change while it is being made.
  const InterviewReportState state = cubit_->state();
  try {
    co_await context_.reportPdf(this, state, AppDate::isFa(this));
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
}

// The sheet gets the turns from the state at the moment of opening, already in order by seq and
// then by creation time.
QCoro::Task<> InterviewReportPage::openQa() { co_await showQaSheet(this, cubit_->state().turns); }

}  // namespace qiv
