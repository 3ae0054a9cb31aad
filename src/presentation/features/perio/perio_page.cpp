/*
 * Shows one patient's perio exams as a list of cards, or the open exam as a chart, and runs the
 * actions on them: create, delete with undo, edit a tooth and export a PDF. A PerioCubit holds the
 * data; the page keeps view choices such as numbering and grid mode, plus the patient's and
 * examiners' names. Whatever changes, whether cubit state, language, permissions, names or a view
 * choice, ends in render, which redraws from the current values and can be repeated freely.
 * Actions are coroutines started detached, so they hold a QPointer to the page and check it after
 * waiting, since the page may be gone by then. The destructor removes the editor sheet before it
 * closes the cubit the editor uses.
 */
#include "presentation/features/perio/perio_page.h"

#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "core/utils/value_watch.h"
#include "data/access/permissions.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/dental_constants.h"
#include "l10n/app_localizations.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/perio/perio_chart_view.h"
#include "presentation/features/perio/perio_feedback.h"
#include "presentation/features/perio/perio_pdf.h"
#include "presentation/features/perio/perio_tooth_editor.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/examples/example_card.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/capped_scroll_area.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/floating_button.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kPerioPageTag = QStringLiteral("Perio");

// `busy` and `unchanged` do not count as going wrong, so they raise no notice.
bool wentWrong(const PerioWriteOutcome& outcome) {
  return outcome.kind == PerioWriteKind::refused || outcome.kind == PerioWriteKind::failed;
}

// A ruler on a brand-tinted disc: the exam row's mark.
class PerioRulerAvatar : public QWidget {
 public:
  explicit PerioRulerAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandTint);
    p.drawEllipse(rect());
    // The origin moves to the middle of the 40 by 40 disc, so the ruler can be described around
    // zero and turned about its own centre.
    p.translate(20, 20);
    p.rotate(-45);
    p.setPen(QPen(c.brandOnTint, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-11, -4.5, 22, 9), 1.5, 1.5);
    for (int i = 0; i < 5; ++i) {
      // Five marks at -7.5, -3.75, 0, 3.75 and 7.5. Even ones run 4.5 down from the ruler's edge
      // and odd ones 3, which gives the long and short ticks.
      const double x = -7.5 + i * 3.75;
      p.drawLine(QPointF(x, -4.5), QPointF(x, i % 2 ? -1.5 : 0));
    }
  }
};

}  // namespace

QString perioDeleteExamBody(bool fa, int count, const QString& date) {
  // The number is formatted once for both languages' sentences: Persian digits for Persian, the
  // default locale's form otherwise.
  const QString n = fa ? MoneyContext(true).localDigits(QString::number(count)) : QLocale().toString(count);
  if (count == 0)
    return fa ? QStringLiteral(
                    "معاینهٔ پریو %1 حذف می‌شود. هنوز دندانی در آن ثبت نشده است.")
                    .arg(date)
              : QStringLiteral("The perio exam of %1 will be deleted. Nothing is charted in it yet.").arg(date);
  // The two-argument arg fills both places in one pass, so nothing in the date can be mistaken for
  // a placeholder. Persian uses one sentence for any count, while English below separates "1
  // tooth" from "2 teeth".
  if (fa)
    return QStringLiteral(
               "معاینهٔ پریو %1 و %2 دندانِ ثبت‌شده در آن حذف می‌شود.")
        .arg(date, n);
  return count == 1
             ? QStringLiteral("The perio exam of %1 and the %2 tooth charted in it will be deleted.").arg(date, n)
             : QStringLiteral("The perio exam of %1 and the %2 teeth charted in it will be deleted.").arg(date, n);
}

// ---------------------------------------------------------------- exam row

PerioExamCard::PerioExamCard(PerioExam exam, PerioExamRepository& exams, QWidget* parent)
    : QWidget(parent), exam_(std::move(exam)), exams_(exams) {
  setObjectName(QStringLiteral("perio-exam-") + exam_.id);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the card when the pointer enters or leaves; without it the hover fill chosen
  // in paintEvent could stay out of date.
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 8, 12);
  row->setSpacing(12);
  row->addWidget(new PerioRulerAvatar(this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  subtitle_->setWordWrap(true);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  // The button just reports the wish to delete. The page asks for confirmation and does the
  // deletion, and the tip stays empty until render knows the language.
  auto* remove = new IconButton(
      AppIconKind::deleteOutline, [this] { Q_EMIT deleteAsked(exam_); }, QString(), this);
  remove->setObjectName(QStringLiteral("perio-delete-") + exam_.id);
  remove->setIconColorRole(&OrvaneColors::danger);
  delete_ = remove;
  row->addWidget(remove, 0, Qt::AlignVCenter);
}

QString PerioExamCard::subtitle() const { return subtitle_->text(); }

// The state and author are kept because the teeth may arrive later: load then calls renderTexts
// again without the page's help.
void PerioExamCard::render(const PerioState& state, const std::optional<QString>& author, bool mayDelete) {
  state_ = state;
  author_ = author;
  delete_->setVisible(mayDelete);
  static_cast<IconButton*>(delete_)->setTip(pick(AppDate::isFa(this), u"Delete exam", u"حذف معاینه"));
  renderTexts();
}

void PerioExamCard::renderTexts() {
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const MoneyContext local(fa);
  title_->setText(AppDate::formatAt(this, exam_.dateRecorded, true));
  QStringList lines;
  // Unset means not read yet, which differs from a read exam without teeth. Until the read ends
  // the card leaves out the count instead of showing zero.
  if (teeth_) {
    // Teeth the dental chart marks absent are filtered with the latest state, so a change on that
    // chart alters these figures without another read.
    const QList<PerioMeasurement> charted = perioChartedTeeth(*teeth_, state_);
    const PerioSummary summary = PerioSummary::of(charted);
    lines << local.joinParts({texts.chartedTeeth(summary.teethCharted), perioSummaryLine(texts, summary)});
  }
  if (author_ && !author_->trimmed().isEmpty())
    lines << pick(fa, u"Authored by", u"ثبت‌کننده") + local.sep() + author_->trimmed();
  subtitle_->setText(lines.join(u'\n'));
  // An empty subtitle is hidden so that it takes no line under the title.
  subtitle_->setVisible(!lines.isEmpty());
}

void PerioExamCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The teeth are read when the card is first shown, not when it is built. loading_ stays set once
  // a read has begun, so showing the card again does not start a second one.
  if (!teeth_ && !loading_) startDetached(load(), kPerioPageTag, QStringLiteral("read an exam's teeth"));
}

QCoro::Task<> PerioExamCard::load() {
  loading_ = true;
  QPointer<PerioExamCard> self(this);
  // The store and id are taken out of the card before waiting. The id then lives in the
  // coroutine's frame for the whole read, even if the card is deleted meanwhile.
  PerioExamRepository& store = exams_;
  const QString id = exam_.id;
  try {
    QList<PerioMeasurement> teeth = co_await store.getMeasurementsForExam(id);
    if (!self) co_return;
    teeth_ = std::move(teeth);
    renderTexts();
  } catch (const std::exception& e) {
    // A failed read is logged and nothing more: teeth_ stays unset and the card goes on without
    // its figures.
    AppLogger::failure(kPerioPageTag, QStringLiteral("exam summary load failed"), e);
  }
}

void PerioExamCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hasFocus() ? c.brand : c.line, hasFocus() ? 2 : 1));
  p.setBrush(underMouse() ? c.hover : c.surface);
  p.drawRoundedRect(box, 16, 16);
}

void PerioExamCard::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // The release must still be inside the card, so pressing and then dragging off it cancels the
  // opening.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT opened(exam_.id);
}

void PerioExamCard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    event->accept();
    Q_EMIT opened(exam_.id);
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- page

PerioPage::PerioPage(QString patientId, PerioPageDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("PerioPage"));
  // Callers may leave the exporter out; from here on exportPdf can use it without a null check.
  if (!deps_.pdfExport) deps_.pdfExport = std::make_shared<PdfExport>();
  // The lambda captures the pointer and not the page. Null rights mean that no refusal comes from
  // this check.
  ChartWriteRights* rights = deps_.rights;
  cubit_ = std::make_unique<PerioCubit>(patientId_, PerioCubitDeps{*deps_.exams,
                                                                   deps_.records,
                                                                   [rights]() -> std::optional<ChartWriteRefusal> {
                                                                     return rights ? chartWriteBlocker(*rights)
                                                                                   : std::nullopt;
                                                                   },
                                                                   deps_.session,
                                                                   {},
                                                                   {}});
  numbering_ = deps_.numbering ? deps_.numbering() : ToothNumberingSystem::fdi;
  // The widgets must exist before the signals are connected, as each state change leads to render,
  // which uses them all. The connection in turn precedes load, so the first state is not missed.
  build();
  connect(cubit_.get(), &PerioCubit::stateChanged, this, &PerioPage::onState);
  // A change of permissions can turn editing or deleting on or off without any change in the
  // exams, so it needs its own redraw.
  if (deps_.permissions) connect(deps_.permissions, &Permissions::revisionChanged, this, [this] { render(); });
  // The three reads run independently, and each redraws the page as it finishes, so a slow or
  // failed patient or examiner read does not hold back the exams.
  startDetached(cubit_->load(), kPerioPageTag, QStringLiteral("read the exams"));
  startDetached(loadPatient(), kPerioPageTag, QStringLiteral("read the patient"));
  startDetached(loadExaminers(), kPerioPageTag, QStringLiteral("read the examiners"));
  // The names are read again when the clinic's members or providers change.
  if (deps_.watchRoster) rosterWatches_ = deps_.watchRoster();
  for (const auto& watch : rosterWatches_)
    connect(watch.get(), &ValueWatchBase::updated, this,
            [this] { startDetached(loadExaminers(), kPerioPageTag, QStringLiteral("read the examiners")); });
  render();
}

PerioPage::~PerioPage() {
  // The editor works on the state holder: it goes first.
  delete sheet_.data();
  // Closing stops the cubit's watches, so no state reaches a page that is being destroyed.
  cubit_->close();
}

bool PerioPage::fa() const { return AppDate::isFa(this); }

// Null while no sheet is open, because sheet_ clears itself when the sheet is deleted.
PerioToothEditor* PerioPage::editor() const {
  return sheet_ ? qobject_cast<PerioToothEditor*>(sheet_->content()) : nullptr;
}

// Three stacks are nested: stack_ switches between spinner, error and body, bodyStack_ between
// exam list and chart, and listStack_ between empty state and rows. They are built without texts;
// render chooses the pane and fills in the words.
void PerioPage::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_, this);
  header_->setOnBack([this] { return back(); });
  export_ = new AsyncIconButton(
      AppIconKind::pdf, [this]() -> QCoro::Task<> { co_await exportPdf(); }, QString(), header_);
  export_->setObjectName(QStringLiteral("perio-export"));
  header_->addAction(export_);
  root->addWidget(header_);
  caption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  caption_->setObjectName(QStringLiteral("perio-caption"));
  caption_->setContentsMargins(24, 0, 24, 4);
  caption_->setElided(true);
  root->addWidget(caption_);

  stack_ = new QStackedLayout;
  loading_ = spinnerPane();
  stack_->addWidget(loading_);
  // This first panel is a wordless placeholder. render replaces it when an error has to be shown.
  error_ = new ErrorView(
      QString(), [this] { startDetached(cubit_->retry(), kPerioPageTag, QStringLiteral("retry")); }, QString(), this);
  error_->setObjectName(QStringLiteral("perio-error"));
  stack_->addWidget(error_);

  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The safety strip and today's interview chip, never more than 35 % of the window.
  QWidget* top = nullptr;
  if (deps_.safetyStrip || deps_.interviewChip) {
    top = new QWidget;
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(16, 4, 16, 4);
    tl->setSpacing(6);
    // Both the builder and the widget it returns are optional; a null result simply adds nothing
    // to the strip.
    if (deps_.safetyStrip)
      if (QWidget* strip = deps_.safetyStrip(top)) tl->addWidget(strip);
    if (deps_.interviewChip)
      if (QWidget* chip = deps_.interviewChip(top)) tl->addWidget(chip, 0, Qt::AlignLeading);
    auto* area = new CappedScrollArea(0.35, body_);
    area->setObjectName(QStringLiteral("perio-safety"));
    area->setContent(top);
    column->addWidget(area);
  }
  bodyStack_ = new QStackedLayout;

  // The exams: the empty state with a sample, or a row per exam.
  QScrollArea* listScroll = nullptr;
  // The call also sets listScroll, which is null before it and used right after.
  QWidget* listColumn = centredScrollColumn(listScroll, 680);
  listScroll->setObjectName(QStringLiteral("perio-exams"));
  listPane_ = listScroll;
  auto* lc = new QVBoxLayout(listColumn);
  lc->setContentsMargins(16, 16, 16, 88);
  listStack_ = new QStackedLayout;
  emptyPane_ = new QWidget;
  auto* el = new QVBoxLayout(emptyPane_);
  el->setContentsMargins(0, 0, 0, 0);
  empty_ = new EmptyState(emptyPane_);
  empty_->setObjectName(QStringLiteral("perio-empty"));
  empty_->setIllustration(AppIllustrationKind::toothChart);
  empty_->setSyncTable(QString::fromLatin1(PerioExamRepository::kExamsTable));
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(createExam(), kPerioPageTag, QStringLiteral("create an exam")); });
  el->addWidget(empty_);
  examplePane_ = new QWidget(emptyPane_);
  auto* exampleColumn = new QVBoxLayout(examplePane_);
  exampleColumn->setContentsMargins(0, 0, 0, 0);
  el->addWidget(examplePane_);
  el->addStretch(1);
  listStack_->addWidget(emptyPane_);
  rowsHost_ = new QWidget;
  rowsLayout_ = new QVBoxLayout(rowsHost_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(8);
  // The stretch stays last and pushes the rows to the top; renderList inserts the cards in front
  // of it.
  rowsLayout_->addStretch(1);
  listStack_->addWidget(rowsHost_);
  lc->addLayout(listStack_);
  bodyStack_->addWidget(listPane_);

  chart_ = new PerioChartView(body_);
  bodyStack_->addWidget(chart_);
  // The chart only reports a choice. The page stores it and renders again, so the chart's options
  // have a single source. Numbering, dentition and measure live as long as this page, while the
  // grid choice is also written to the preferences.
  connect(chart_, &PerioChartView::numberingChosen, this, [this](ToothNumberingSystem n) {
    numbering_ = n;
    render();
  });
  connect(chart_, &PerioChartView::dentitionChosen, this, [this](bool primary) {
    primaryOverride_ = primary;
    render();
  });
  connect(chart_, &PerioChartView::measureChosen, this, [this](PerioGridMeasure m) {
    measure_ = m;
    render();
  });
  connect(chart_, &PerioChartView::viewChosen, this, &PerioPage::setGridView);
  connect(chart_, &PerioChartView::toothTapped, this, [this](int tooth) {
    startDetached(openEditor(tooth), kPerioPageTag, QStringLiteral("open the tooth editor"));
  });
  column->addLayout(bodyStack_, 1);
  stack_->addWidget(body_);
  root->addLayout(stack_, 1);

  // The button is a child of the page but in no layout, so it floats over the content and has to
  // be placed by hand after a resize or a new label.
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(createExam(), kPerioPageTag, QStringLiteral("create an exam")); }, AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("perio-new-exam"));
  // Author names follow the staff roster.
  StaffNamesScope::rosterOf(this);
}

bool PerioPage::event(QEvent* event) {
  // The roster change comes as a custom event type, so it is caught here, ahead of QWidget's own
  // dispatch.
  if (event->type() == StaffNamesScope::changeEventType()) {
    render();
    return true;
  }
  return QWidget::event(event);
}

void PerioPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    // The sample is written in the interface's language: a new one.
    examplePane_->setProperty("fa", QVariant());
    render();
  }
}

void PerioPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

QString PerioPage::titleText() const {
  const bool isFa = fa();
  const QString title = pick(isFa, u"Periodontal Charting", u"چارت پریودنتال");
  const std::optional<PerioExam> exam = cubit_->state().selectedExam();
  // With no exam open the title stands alone; otherwise the exam's date is joined to it.
  if (!exam) return title;
  return MoneyContext(isFa).joinParts({title, AppDate::formatAt(this, exam->dateRecorded)});
}

std::optional<QString> PerioPage::writeMessage() const {
  const std::exception_ptr blocker = cubit_->writeBlocker();
  if (!blocker) return std::nullopt;
  return perioWriteMessage(AppLocalizations::of(this), blocker);
}

// Without preferences, without a stored value or after a failed read the answer is false, which
// means the arches and not the table.
bool PerioPage::readTablePref() const {
  if (!deps_.preferences) return false;
  try {
    return deps_.preferences->getBool(QString::fromLatin1(kTableViewKey)).value_or(false);
  } catch (const std::exception&) {
    return false;
  }
}

bool PerioPage::gridView() {
  // An empty gridView_ means the preference was not read yet. It is read once, on first need, and
  // a choice made meanwhile by setGridView is not overwritten.
  if (!gridView_) gridView_ = readTablePref();
  return *gridView_;
}

void PerioPage::setGridView(bool grid) {
  // The choice is applied and drawn before it is stored, so a failing store does not undo what the
  // user sees.
  gridView_ = grid;
  render();
  if (!deps_.preferences) return;
  try {
    deps_.preferences->setBool(QString::fromLatin1(kTableViewKey), grid);
  } catch (const std::exception&) {
    // The choice holds for this visit; the next one starts with the arches.
  }
}

bool PerioPage::primaryFor(const PerioState& state) const {
  // The user's choice wins over what the teeth suggest. While none was made, the answer follows
  // the measurements and may change as they load.
  return primaryOverride_ ? *primaryOverride_ : perioChartsPrimary(state.measurements);
}

// Back takes two steps: with an exam open it returns to the list and answers false, so the header
// stays on the page; from the list it answers true and the page may be left.
bool PerioPage::back() {
  if (!cubit_->state().selectedExamId) return true;
  cubit_->clearSelection();
  return false;
}

void PerioPage::notice(const QString& text, bool error) {
  showAppNotice(this, text, std::nullopt, error ? std::optional<QColor>(OrvaneThemeX::mc(this).danger) : std::nullopt);
  Q_EMIT noticed(text);
}

void PerioPage::onState(const PerioState& state) {
  // The removed exam stays in the state over later updates, so its id is compared with the last
  // one seen. Three updates carrying the same removal give one notice.
  const std::optional<QString> removed =
      state.removedWhileOpen ? std::optional(state.removedWhileOpen->id) : std::nullopt;
  // The editor tells of an exam deleted under it itself, with what it lost.
  if (removed && removed != lastRemovedId_ && !editorOpen_)
    notice(pick(fa(), u"This exam was deleted on another device.", u"این معاینه روی دستگاه دیگری حذف شد."));
  // Remembered even when the editor was open and the notice was skipped, so closing the editor
  // does not bring it up late. An empty value resets it for the next removal.
  lastRemovedId_ = removed;
  render();
}

// The order of the checks is the priority: loading, then a load error, then the open exam, then
// the list. The header is set before them because it shows in all four cases, and each early
// return must take care of the floating button itself.
void PerioPage::render() {
  const bool isFa = fa();
  const PerioState& s = cubit_->state();
  const std::optional<PerioExam> selected = s.selectedExam();
  const QString title = titleText();
  // A known patient name takes the header and moves the page title to the caption. Until then the
  // title fills the header and the caption is hidden.
  if (patientName_ && !patientName_->trimmed().isEmpty()) {
    header_->setTitle(*patientName_);
    caption_->setText(title);
    caption_->show();
  } else {
    header_->setTitle(title);
    caption_->hide();
  }
  // The window names the page and whose chart it is, as its header does.
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, patientName_.value_or(QString()));
  setWindowTitle(titleNaming(title, patientName_.value_or(QString())));
  export_->setTip(pick(isFa, u"Export PDF", u"خروجی PDF"));
  // Hidden until the teeth are read, so a document cannot be exported from an exam that is still
  // empty on screen.
  export_->setVisible(selected && !s.measurementsLoading);
  const bool writable = !cubit_->writeBlocker();
  add_->setText(pick(isFa, u"New exam", u"معاینهٔ جدید"));
  add_->setEnabled(!s.creating);

  if (s.loading) {
    stack_->setCurrentWidget(loading_);
    add_->hide();
    return;
  }
  if (s.loadError) {
    // A new panel in the current language: its words are its own.
    if (errorFa_ == isFa) {
      stack_->setCurrentWidget(error_);
      add_->hide();
      return;
    }
    errorFa_ = isFa;
    auto* fresh = new ErrorView(
        pick(isFa, u"Couldn't load this chart", u"این چارت بارگیری نشد"),
        [this] { startDetached(cubit_->retry(), kPerioPageTag, QStringLiteral("retry")); },
        pick(isFa, u"Retry", u"تلاش دوباره"), this);
    fresh->setObjectName(QStringLiteral("perio-error"));
    // replaceWidget hands back the old layout item, which the caller must delete. The panel itself
    // is a separate object and goes through deleteLater, so it survives until control is back in
    // the event loop.
    delete stack_->replaceWidget(error_, fresh);
    error_->deleteLater();
    error_ = fresh;
    stack_->setCurrentWidget(error_);
    add_->hide();
    return;
  }
  stack_->setCurrentWidget(body_);
  if (selected) {
    add_->hide();
    bodyStack_->setCurrentWidget(chart_);
    chart_->render(s, {numbering_, primaryFor(s), measure_, gridView(), writeMessage()});
    return;
  }
  bodyStack_->setCurrentWidget(listPane_);
  renderList(s);
  // An empty list has its own create action in the middle of the page, so the floating button
  // appears only next to existing rows and with the right to write.
  add_->setVisible(writable && !s.exams.isEmpty());
  // Placed after its text was set, because the label decides its width, and raised so that the
  // list does not cover it.
  placeFloatingButton(add_);
  add_->raise();
}

void PerioPage::renderList(const PerioState& state) {
  const bool isFa = fa();
  const bool writable = !cubit_->writeBlocker();
  // Rows of exams that left the list go; the others keep what they read.
  QSet<QString> ids;
  for (const PerioExam& exam : state.exams) ids.insert(exam.id);
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (ids.contains(it.key())) {
      ++it;
      continue;
    }
    // Hidden first because deleteLater acts only later, and the row would otherwise stay visible
    // until then. erase returns the next position, so the loop must not advance the iterator as
    // well.
    it.value()->hide();
    it.value()->deleteLater();
    it = rows_.erase(it);
  }
  if (state.exams.isEmpty()) {
    listStack_->setCurrentWidget(emptyPane_);
    empty_->setTitle(pick(isFa, u"No periodontal exams yet. Create one to start charting.",
                          u"هنوز معاینه‌ای ثبت نشده. برای شروع، یکی بسازید."));
    empty_->setMessage(pick(
        isFa, u"Record pocket depths to track gum health over time.",
        u"برای پیگیری سلامت لثه در گذر زمان، عمق پاکت‌ها را ثبت کنید."));
    empty_->setActionLabel(writable ? pick(isFa, u"New exam", u"معاینهٔ جدید") : QString());
    empty_->setActionBusy(state.creating);
    // The property remembers the language the sample was built in. It starts out unset, which
    // differs from both true and false, so the first pass builds the card and later passes leave
    // it alone until changeEvent clears it.
    if (examplePane_->property("fa") != QVariant(isFa)) {
      examplePane_->setProperty("fa", isFa);
      // Direct children only: deleting a card takes its own children along, so listing those too
      // would delete them twice.
      qDeleteAll(examplePane_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
      auto* card =
          new ExampleCard(ClinicalExamples::perio(AppLocalizations::of(this), isFa, numbering_), {}, examplePane_);
      card->setObjectName(QStringLiteral("perio-example"));
      examplePane_->layout()->addWidget(card);
    }
    return;
  }
  listStack_->setCurrentWidget(rowsHost_);
  int at = 0;
  for (const PerioExam& exam : state.exams) {
    PerioExamCard* row = rows_.value(exam.id);
    // Existing cards are kept by exam id, so their teeth are not read again with every state
    // change. The signals are connected once, on creation, for the same reason: repeating it would
    // open an exam twice per click.
    if (!row) {
      row = new PerioExamCard(exam, *deps_.exams, rowsHost_);
      connect(row, &PerioExamCard::opened, this, [this](const QString& id) {
        startDetached(cubit_->selectExam(id), kPerioPageTag, QStringLiteral("open an exam"));
      });
      connect(row, &PerioExamCard::deleteAsked, this, [this](const PerioExam& e) {
        startDetached(deleteExam(e), kPerioPageTag, QStringLiteral("delete an exam"));
      });
      rows_.insert(exam.id, row);
    }
    // Inserting a widget that is already in the layout moves it. With cards B, A and a new exam C
    // in front, C goes to 0, B to 1 and A to 2, so the rows follow the list's order.
    rowsLayout_->insertWidget(at++, row);
    // Author and delete right are worked out anew on each pass, because names and permissions can
    // change while the card stays.
    row->render(state, examiners_.of(exam), !cubit_->deleteBlockerFor(exam));
  }
}

// ---------------------------------------------------------------- actions

QCoro::Task<> PerioPage::loadPatient() {
  if (!deps_.loadPatient) co_return;
  QPointer<PerioPage> self(this);
  // A copy of the callback stays in the coroutine's frame, so what it captured outlives the wait
  // even if the page and deps_ are destroyed.
  const auto read = deps_.loadPatient;
  try {
    const std::optional<Patient> patient = co_await read();
    if (!self) co_return;
    // Set when the read succeeded, even if it found no patient. exportPdf uses this flag to tell a
    // failed read from one that had no result.
    patientRead_ = true;
    if (patient) {
      // Trimming removes the stray space left when the first or last name is empty.
      patientName_ = (patient->firstName + u' ' + patient->lastName).trimmed();
      fileNumber_ = patient->fileNumber;
    }
    render();
  } catch (const std::exception& e) {
    AppLogger::failure(kPerioPageTag, QStringLiteral("patient lookup failed"), e);
  }
}

QCoro::Task<> PerioPage::loadExaminers() {
  if (!deps_.examiners) co_return;
  QPointer<PerioPage> self(this);
  PerioExaminers names = co_await deps_.examiners();
  if (!self) co_return;
  // The old names stay in use until the new ones have arrived, so a roster change does not blank
  // the authors in between.
  examiners_ = std::move(names);
  render();
}

QCoro::Task<> PerioPage::createExam() {
  QPointer<PerioPage> self(this);
  try {
    // Refusals and store failures come back inside the outcome; the catch below is for anything
    // else that is thrown on the way.
    const PerioWriteOutcome outcome = co_await cubit_->createExam();
    if (self && wentWrong(outcome)) showPerioWriteError(this, outcome.error);
  } catch (const std::exception& e) {
    AppLogger::failure(kPerioPageTag, QStringLiteral("exam create failed"), e);
    if (self) showAppError(this, &e);
  }
}

// The exam is taken by value, because the card that asked for the deletion may be removed during
// the waits. The steps are count, question, deletion and a notice with undo, and the page is
// checked after each wait.
QCoro::Task<> PerioPage::deleteExam(PerioExam exam) {
  QPointer<PerioPage> self(this);
  const bool isFa = fa();
  // Language and date are fixed at the start, so the question and the later notice name the exam
  // in the same words.
  const QString date = AppDate::formatAt(this, exam.dateRecorded);
  int count = 0;
  try {
    const QList<PerioMeasurement> teeth = co_await deps_.exams->getMeasurementsForExam(exam.id);
    if (!self) co_return;
    // Teeth marked absent are left out, so the question gives the same number as the exam's card.
    count = int(perioChartedTeeth(teeth, cubit_->state()).size());
  } catch (const std::exception& e) {
    AppLogger::failure(kPerioPageTag, QStringLiteral("exam count before delete failed"), e);
  }
  // Needed besides the check in the try block: after a failed read the flow continues here, and
  // the page may have gone during that wait.
  if (!self) co_return;
  const std::optional<int> answer =
      co_await askQuestion(this, QStringLiteral("perio-delete"), pick(isFa, u"Delete exam", u"حذف معاینه"),
                           perioDeleteExamBody(isFa, count, date),
                           {{pick(isFa, u"Cancel", u"انصراف"), QStringLiteral("perio-delete-cancel")},
                            {pick(isFa, u"Delete", u"حذف"), QStringLiteral("perio-delete-confirm"), true}});
  // The answer is the index of the button: 0 is Cancel and 1 is Delete. A question closed without
  // a choice gives no value, which also differs from 1, so nothing is deleted.
  if (!self || answer != 1) co_return;
  const PerioWriteOutcome outcome = co_await cubit_->deleteExam(exam.id);
  if (!self) co_return;
  if (wentWrong(outcome)) {
    showPerioWriteError(this, outcome.error);
    co_return;
  }
  // Without a deletion record there is nothing undo could restore, so no notice is offered.
  if (!outcome.deletion) co_return;
  const PerioExamDeletion deletion = *outcome.deletion;
  NoticeRequest request;
  request.message =
      isFa ? QStringLiteral("معاینهٔ پریو %1 حذف شد").arg(date) : QStringLiteral("Perio exam of %1 deleted").arg(date);
  // The notice can outlive the page, so its action holds a guarded pointer and does nothing once
  // the page is gone. The deletion record is copied into it, as the outcome ends with this
  // coroutine.
  request.action = NoticeAction{pick(isFa, u"Undo", u"واگرد"), [page = QPointer<PerioPage>(this), deletion] {
                                  if (page)
                                    startDetached(page->undoDelete(deletion), kPerioPageTag,
                                                  QStringLiteral("undo an exam's deletion"));
                                }};
  BoundNotice::show(this, request, {this});
  Q_EMIT noticed(request.message);
}

QCoro::Task<> PerioPage::undoDelete(PerioExamDeletion deletion) {
  QPointer<PerioPage> self(this);
  const PerioWriteOutcome outcome = co_await cubit_->undoDelete(std::move(deletion));
  if (self && wentWrong(outcome)) showPerioWriteError(this, outcome.error);
}

QCoro::Task<> PerioPage::openEditor(int tooth) {
  const PerioState& s = cubit_->state();
  // Checked before the write right and the open editor, so tapping a missing tooth explains itself
  // even to someone who may only view.
  if (s.isAbsent(tooth)) {
    showPerioWriteError(this, std::make_exception_ptr(PerioWriteRefused(PerioWriteRefusal::toothMissing)));
    co_return;
  }
  // One editor at a time: a second tap while the sheet is up is ignored.
  if (!s.selectedExamId || editorOpen_) co_return;
  QPointer<PerioPage> self(this);
  const std::exception_ptr blocker = cubit_->writeBlocker();
  const bool primary = primaryFor(s);
  // All inputs are collected before the wait. The probing order is therefore fixed for this sheet,
  // built from the dentition and the teeth to skip at the moment of opening.
  PerioToothEditorInputs in;
  in.tooth = tooth;
  in.numbering = numbering_;
  in.order = PerioProbingOrder::fullMouth(primary, perioSkipTeeth(s, primary));
  // A blocked user still gets the editor, to read the values, with the reason shown in place of
  // editing.
  in.editable = !blocker;
  if (blocker) in.readOnlyReason = perioWriteMessage(AppLocalizations::of(this), blocker);
  in.onScrollTo = [self](int t) {
    if (self) self->scrollToTooth(t);
  };
  // A real save names the tooth in a notice and a failure shows its error. `unchanged` and `busy`
  // pass silently, so moving through untouched teeth raises no messages.
  in.onSaved = [self](int t, const PerioWriteOutcome& outcome) {
    if (!self) return;
    if (wentWrong(outcome)) {
      showPerioWriteError(self, outcome.error);
    } else if (outcome.kind == PerioWriteKind::saved) {
      const bool isFa = self->fa();
      self->notice(pick(isFa, u"Tooth ", u"دندان ") + DentalConstants::toothLabel(t, self->numbering_, isFa) +
                   pick(isFa, u" saved", u" ذخیره شد"));
    }
  };
  // `lost` tells whether unsaved values went with the exam and picks the sentence. onState stays
  // quiet meanwhile because editorOpen_ is set, so the user gets one message.
  in.onExamGone = [self](bool lost) {
    if (!self) return;
    self->notice(
        lost ? pick(self->fa(), u"This exam was deleted on another device, so the tooth was not saved.",
                    u"این معاینه روی دستگاه دیگری حذف شده است؛ دندان ذخیره نشد.")
             : pick(self->fa(), u"This exam was deleted on another device.", u"این معاینه روی دستگاه دیگری حذف شد."));
  };
  // Set before waiting, so that neither a second tap nor a removal notice slips in while the sheet
  // is opening.
  editorOpen_ = true;
  GlassSheetOptions options;
  options.enableDrag = false;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  // The editor uses the cubit directly. This holds because the page's destructor deletes the sheet
  // before the cubit goes.
  PerioCubit* cubit = cubit_.get();
  try {
    co_await showGlassModalSheet(
        this,
        [self, cubit, in](GlassSheet* sheet) -> QWidget* {
          if (self) {
            followScreen(sheet, self);
            self->sheet_ = sheet;
          }
          return new PerioToothEditor(*cubit, in, sheet);
        },
        options);
  } catch (...) {
    // Reset on failure too, before the exception goes on; otherwise no tooth could be opened again
    // on this page.
    if (self) editorOpen_ = false;
    throw;
  }
  if (self) editorOpen_ = false;
}

void PerioPage::scrollToTooth(int tooth) {
  // Only the arches scroll sideways to a tooth; the table is left where it is.
  if (gridView()) return;
  QScrollArea* scroller = chart_->archScroller();
  if (!scroller || !scroller->isVisible()) return;
  QScrollBar* bar = scroller->horizontalScrollBar();
  const std::optional<double> target =
      perioScrollTarget(tooth, scroller->viewport()->width(), bar->minimum(), bar->maximum());
  // No target means that the view does not need to move.
  if (!target) return;
  if (!motionEnabled()) {
    // With animations switched off the bar jumps straight to the rounded position: a target of
    // 123.6 becomes 124.
    bar->setValue(int(std::lround(*target)));
    return;
  }
  // No start value is set, so the slide begins at the bar's current position. It is a child of the
  // bar and deletes itself when finished, so nobody has to keep it.
  auto* slide = new QPropertyAnimation(bar, "value", bar);
  slide->setDuration(200);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setEndValue(int(std::lround(*target)));
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> PerioPage::exportPdf() {
  const PerioState& s = cubit_->state();
  // A copy, because the state may change during the waits below.
  const std::optional<PerioExam> exam = s.selectedExam();
  if (!exam) co_return;
  QPointer<PerioPage> self(this);
  const bool isFa = fa();
  // A clinical document names its patient: a first read that failed is tried again.
  if (!patientRead_ && deps_.loadPatient) {
    co_await loadPatient();
    if (!self) co_return;
    // loadPatient logs its own errors and does not pass them on, so the flag is the way to see
    // whether the second try worked. If not, the export stops here instead of producing an unnamed
    // document.
    if (!patientRead_) {
      AppLogger::error(kPerioPageTag, QStringLiteral("perio PDF export failed: the patient could not be read"));
      notice(pick(isFa, u"Export failed", u"خروجی گرفتن ناموفق بود"), true);
      co_return;
    }
  }
  // The same filtered teeth feed both the summary line and the document, so the printed figures
  // match the printed chart.
  const QList<PerioMeasurement> teeth = perioChartedTeeth(cubit_->state().measurements.values(), cubit_->state());
  PerioPdfInput input{exam->dateRecorded,
                      isFa,
                      fileNumber_,
                      patientName_.value_or(QString()),
                      perioSummaryLine(AppLocalizations::of(this), PerioSummary::of(teeth), true),
                      numbering_,
                      teeth};
  // Holding a share of the exporter keeps it alive through the wait, even when the page and its
  // deps_ are destroyed first.
  std::shared_ptr<PdfExport> exporter = deps_.pdfExport;
  try {
    co_await PerioPdf::present(*exporter, std::move(input));
  } catch (const std::exception& e) {
    AppLogger::error(kPerioPageTag, QStringLiteral("perio PDF export failed"), &e);
    if (self) notice(pick(isFa, u"Export failed", u"خروجی گرفتن ناموفق بود"), true);
  }
}

}  // namespace qiv
