/*
 * Shows the import of patients from a picked file as one widget with five panes: a file chooser, a
 * spinner, the review, the progress and the summary. The page keeps little of its own. Clicks
 * start tasks on the cubit, its stateChanged signal leads back to render(), and render() picks the
 * pane and fills it from the current state. Texts that depend on the language alone are set in
 * relabel(), which ends in render(), so a change of language redraws everything. The builders must
 * all have run before the first render(), since it touches widgets from each of them. The tasks
 * that wait for a dialog, a picker or a save hold a QPointer to the page and test it before they
 * touch the page again.
 */
#include "presentation/features/patients/import/patient_import_page.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/import_rows_csv.h"
#include "core/utils/text_helpers.h"
#include "domain/patients/import/patient_import_plan.h"
#include "l10n/app_localizations.h"
#include "presentation/features/help/help_guide_button.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/patient_import/import_csv_saver.h"
#include "presentation/features/patients/import/import_column_matching.h"
#include "presentation/features/patients/import/import_columns_section.h"
#include "presentation/features/patients/import/import_page_texts.h"
#include "presentation/features/patients/import/import_review_delegate.h"
#include "presentation/features/patients/import/import_review_model.h"
#include "presentation/features/patients/import/import_texts.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kImportPageTag = QStringLiteral("PatientImport");
// The chooser, progress and summary panes, the review and the import bar share this cap, so a
// change here widens them together.
constexpr int kImportColumnWidth = 680;

// A pane whose content is centred and at most the page's column wide.
// Room above the summary's sign, so that it stands clear of the header.
constexpr int kSummaryTopSpace = 48;

// Returns the scroll area, which is what goes into the stack, and hands back through `column` the
// layout inside it for the caller to fill. Whatever `column` held before is overwritten.
QWidget* importColumnPane(QVBoxLayout*& column) {
  QScrollArea* scroller = nullptr;
  QWidget* inner = centredScrollColumn(scroller, kImportColumnWidth);
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  return scroller;
}

// The text role and the colour come as pointers to members, not as values, so the label can look
// them up in the theme that applies. It starts without text; relabel() or a render method fills
// it.
ThemedLabel* wrappedLabel(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color,
                          Qt::Alignment align = Qt::AlignCenter) {
  auto* label = new ThemedLabel(QString(), role, color);
  label->setWordWrap(true);
  label->setAlignment(align);
  return label;
}

// No value hides the label and leaves its old text in place unseen. An empty string is still a
// value and shows an empty label, so callers pass nullopt to take a line out of the layout.
void setShownText(QLabel* label, const std::optional<QString>& text) {
  label->setVisible(text.has_value());
  if (text) label->setText(*text);
}

}  // namespace

// The cubit is built from deps_, because the parameter has been moved from by then; deps_ must
// therefore stay declared before cubit_ in the class. The patients and session pointers are
// dereferenced here and must be set, while help, pickFile and saver may be missing and are tested
// where they are used. The `true` asks the cubit for its Persian-first defaults.
PatientImportPage::PatientImportPage(PatientImportDeps deps, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      cubit_(new PatientImportCubit(*deps_.patients, *deps_.session, true, this)) {
  setObjectName(QStringLiteral("PatientImportPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, root, QStringLiteral("/patients"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("import-back"));
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  bar.row->insertWidget(1, title_);
  if (deps_.help) {
    helpButton_ = new HelpGuideButton(HelpGuideId::importPatients, *deps_.help, this);
    bar.row->addWidget(helpButton_);
  }

  // The order of the panes in the stack does not matter: render() selects them by widget pointer,
  // never by index.
  stack_ = new QStackedWidget;
  stack_->addWidget(buildChooser());
  working_ = new QWidget;
  auto* workingLayout = new QVBoxLayout(working_);
  workingLayout->addWidget(new Spinner(32), 0, Qt::AlignCenter);
  stack_->addWidget(working_);
  stack_->addWidget(buildReview());
  stack_->addWidget(buildProgress());
  stack_->addWidget(buildSummary());
  root->addWidget(stack_, 1);
  // The bar stands below the stack, not inside the review pane, so its button keeps its place
  // while the rows scroll. render() has to hide it in the other stages.
  root->addWidget(buildImportBar());

  // Connected after the builders, because render() uses widgets that all of them create. The
  // closing relabel() gives the page its first texts and its first render.
  connect(cubit_, &PatientImportCubit::stateChanged, this, [this] { render(); });
  watchTheme(this, [this] { render(); });
  relabel();
}

PatientImportPage::~PatientImportPage() {
  // A write still running stops at its next check; the stop question goes with the page.
  cubit_->close();
  // The cubit is closed by now, and the dialog ends with 0, not with the 1 that confirmStop()
  // takes as a yes, so ending the question this way cannot ask for a stop.
  if (stopDialog_) stopDialog_->done(0);
}

// Returns the scrolling pane and keeps it in chooserPane_, since that is the widget the stack has
// to switch to; chooser_ is just the part inside it. The equal stretches above and below keep the
// content in the middle of the height.
QWidget* PatientImportPage::buildChooser() {
  QVBoxLayout* column = nullptr;
  chooserPane_ = importColumnPane(column);
  chooser_ = new EmptyState;
  chooser_->setObjectName(QStringLiteral("import-chooser"));
  chooser_->setIcon(AppIconKind::uploadFile);
  chooser_->setActionIcon(AppIconKind::uploadFile);
  connect(chooser_, &EmptyState::actionTriggered, this, [this] { startPick(); });
  column->addStretch(1);
  column->addWidget(chooser_);
  chooserHint_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
  column->addWidget(chooserHint_);
  fileErrorRow_ = new QWidget;
  auto* errorLayout = new QHBoxLayout(fileErrorRow_);
  errorLayout->setContentsMargins(0, 8, 0, 0);
  fileErrorIcon_ = new QLabel;
  // Aligned to the top, so that the sign stays beside the first line when a long message wraps.
  errorLayout->addWidget(fileErrorIcon_, 0, Qt::AlignTop);
  fileError_ = wrappedLabel(&OrvaneText::body, &OrvaneColors::dangerDeep, Qt::AlignLeading | Qt::AlignVCenter);
  fileError_->setObjectName(QStringLiteral("import-file-error"));
  errorLayout->addWidget(fileError_, 1);
  column->addWidget(fileErrorRow_);
  column->addStretch(1);
  return chooserPane_;
}

// Returns a holder around review_, not review_ itself, so render() switches to
// review_->parentWidget() and shownView() translates back. Unlike the other panes it has no scroll
// area around it: the list of rows takes the spare height and scrolls by itself.
QWidget* PatientImportPage::buildReview() {
  QVBoxLayout* column = nullptr;
  review_ = new QWidget;
  column = new QVBoxLayout(review_);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(10);
  auto* fileLine = new QHBoxLayout;
  auto* fileIcon = new QLabel;
  // A pixmap keeps the colour it was drawn with, so it has to be drawn again when the theme
  // changes. The error and summary icons need no watcher of their own because render() redraws
  // them.
  watchTheme(fileIcon, [fileIcon] {
    fileIcon->setPixmap(appIconPixmap(AppIconKind::uploadFile, 20, OrvaneThemeX::mc(fileIcon).inkSoft));
  });
  fileLine->addWidget(fileIcon);
  reviewFile_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  reviewFile_->setElided(true);
  reviewFile_->setObjectName(QStringLiteral("import-file-name"));
  fileLine->addWidget(reviewFile_, 1);
  anotherFile_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { startPick(); });
  anotherFile_->setObjectName(QStringLiteral("import-choose-another"));
  fileLine->addWidget(anotherFile_);
  column->addLayout(fileLine);

  checking_ = new QWidget;
  auto* checkingLayout = new QHBoxLayout(checking_);
  checkingLayout->setContentsMargins(0, 0, 0, 0);
  checkingLayout->addWidget(new Spinner(16));
  checkingText_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  checkingLayout->addWidget(checkingText_, 1);
  column->addWidget(checking_);

  columns_ = new ImportColumnsSection;
  // Whether the section is open is kept by the page, not by the cubit, so no stateChanged follows
  // a toggle and render() is called directly.
  connect(columns_, &ImportColumnsSection::toggled, this, [this] {
    columnsOpen_ = !columnsOpen_;
    render();
  });
  connect(columns_, &ImportColumnsSection::columnChosen, this, [this](PatientImportField field, int column) {
    // The section sends a negative number for "no column": -1 becomes nullopt, which clears the
    // field, while 0 is the first column and a real choice.
    const std::optional<int> chosen = column < 0 ? std::nullopt : std::optional<int>(column);
    // The field that held the column loses it: the user is told which.
    std::optional<PatientImportField> lost;
    // Searched before setColumn() starts, as that call can change this very mapping. If
    // dateOfBirth holds column 2 and the user gives column 2 to fullName, `lost` is dateOfBirth.
    // Choosing again the column a field already has finds only the field itself and gives no
    // notice.
    const PatientImportMapping& mapping = cubit_->state().mapping;
    if (chosen)
      for (auto it = mapping.begin(); it != mapping.end() && !lost; ++it)
        if (it.value() == *chosen && it.key() != field) lost = it.key();
    startDetached(cubit_->setColumn(field, chosen), kImportPageTag, QStringLiteral("match a column"));
    if (lost) showAppNotice(this, importColumnTakenNotice(AppLocalizations::of(this), *lost));
  });
  connect(columns_, &ImportColumnsSection::undoRequested, this,
          [this] { startDetached(cubit_->undoColumns(), kImportPageTag, QStringLiteral("undo a column match")); });
  connect(columns_, &ImportColumnsSection::noteChanged, this, [this](int column, bool on) {
    startDetached(cubit_->setNoteColumn(column, on), kImportPageTag, QStringLiteral("keep a column in the notes"));
  });
  column->addWidget(columns_);

  // Holds just the heading and the sample for now. The choice of order is added in
  // renderDateQuestion(), because its labels need a sample from the file.
  dateQuestion_ = new QWidget;
  auto* dateLayout = new QVBoxLayout(dateQuestion_);
  dateLayout->setContentsMargins(0, 0, 0, 0);
  dateHeading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  dateSample_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkSoft, Qt::AlignLeading);
  dateLayout->addWidget(dateHeading_);
  dateLayout->addWidget(dateSample_);
  column->addWidget(dateQuestion_);

  whatWillHappen_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  column->addWidget(whatWillHappen_);
  // On a narrow window the chips go on to a second line rather than squeezing their counts.
  auto* chipHolder = new QWidget;
  auto* chipRow = new WrapLayout(chipHolder, 8, 8);
  chipRow->setContentsMargins(0, 0, 0, 0);
  // The chips are stored in the order of kImportRowFilters but looked up by int(filter), so that
  // list must run in the order of the enum's values: the filter with value 2 has to be the third
  // chip.
  for (ImportRowFilter filter : kImportRowFilters) {
    auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [this, filter] {
      // Reads model_ at the moment of the click, because renderReview() replaces the model for a
      // new file and a captured pointer would be left behind. The filter lives in the model, so
      // the cubit sends no signal and render() is called here.
      model_->chooseFilter(filter);
      render();
    });
    chip->setObjectName(QStringLiteral("import-filter-") + code(filter));
    chips_.append(chip);
    chipRow->addWidget(chip);
  }
  column->addWidget(chipHolder);
  reviewSave_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { startSave(); }, AppIconKind::download);
  // The summary's save button has the same object name, so a search by name should start from
  // shownView() rather than from the whole page.
  reviewSave_->setObjectName(QStringLiteral("import-save-rows"));
  column->addWidget(reviewSave_, 0, Qt::AlignLeading);
  giveNumbersRow_ = new QWidget;
  auto* numbersLayout = new QVBoxLayout(giveNumbersRow_);
  numbersLayout->setContentsMargins(0, 0, 0, 0);
  numbersLayout->setSpacing(2);
  giveNumbers_ = new QCheckBox;
  giveNumbers_->setObjectName(QStringLiteral("import-give-file-numbers"));
  // clicked comes from the user alone, whereas toggled would also fire on the setChecked() in
  // renderReview() and send the cubit a change that nobody made.
  connect(giveNumbers_, &QCheckBox::clicked, this, [this](bool on) {
    startDetached(cubit_->setGiveFileNumbers(on), kImportPageTag, QStringLiteral("give file numbers"));
  });
  numbersLayout->addWidget(giveNumbers_);
  giveNumbersSubtitle_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkMuted, Qt::AlignLeading);
  numbersLayout->addWidget(giveNumbersSubtitle_);
  column->addWidget(giveNumbersRow_);
  noRows_ = wrappedLabel(&OrvaneText::body, &OrvaneColors::inkMuted, Qt::AlignLeading);
  column->addWidget(noRows_);

  // An empty model to begin with, so that relabel() and the first render have one to work on. The
  // first file read brings its own.
  model_ = new ImportReviewModel(this);
  rows_ = new QListView;
  rows_->setObjectName(QStringLiteral("import-rows"));
  rows_->setModel(model_);
  delegate_ = new ImportReviewDelegate(rows_);
  rows_->setItemDelegate(delegate_);
  // Without tracking, mouse moves reach the view only while a button is held down, and rows could
  // not react to a pointer that just passes over them.
  rows_->setMouseTracking(true);
  connect(delegate_, &ImportReviewDelegate::anywayToggled, this, [this](int row, bool on) {
    startDetached(cubit_->setImportAnyway(row, on), kImportPageTag, QStringLiteral("add anyway"));
  });
  rows_->setUniformItemSizes(false);
  // Rows differ in height, so the view measures every row it lists: in batches
  // between turns of the event loop, so that a file of many thousand rows (or
  // a chip that lists them again) paints its first screen at once. A row is
  // measured from its count of lines, without their texts (about a
  // microsecond): a batch takes a millisecond or two, short enough that the
  // loop keeps turning while a new plan takes every core.
  rows_->setLayoutMode(QListView::Batched);
  // With this size 5000 listed rows are laid out in five batches.
  rows_->setBatchSize(1000);
  rows_->setFrameShape(QFrame::NoFrame);
  rows_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  // Rows can be several lines tall; scrolling by item would jump over a whole row at a time.
  rows_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  rows_->setMinimumHeight(160);
  column->addWidget(rows_, 1);

  // The review is at most the page's column wide, centred.
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  review_->setMaximumWidth(kImportColumnWidth);
  centre->addStretch(1);
  // The stretches of 1, 100 and 1 give the review nearly all of a narrow window. Once it reaches
  // its maximum the rest goes to both sides alike: at 1000 pixels it takes 680 and leaves 160 on
  // each side.
  centre->addWidget(review_, 100);
  centre->addStretch(1);
  return holder;
}

// The bar gets its range, value and colours in render(), since the total is known only from the
// plan.
QWidget* PatientImportPage::buildProgress() {
  QVBoxLayout* column = nullptr;
  QWidget* pane = importColumnPane(column);
  progress_ = pane;
  column->addStretch(1);
  progressText_ = wrappedLabel(&OrvaneText::body, &OrvaneColors::ink);
  progressText_->setObjectName(QStringLiteral("import-progress-text"));
  column->addWidget(progressText_);
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName(QStringLiteral("import-progress"));
  progressBar_->setTextVisible(false);
  progressBar_->setFixedHeight(6);
  column->addWidget(progressBar_);
  // Opens the question and stops nothing by itself; the cubit is told to stop in confirmStop(),
  // after a yes.
  stopButton_ = new SecondaryButton(
      QString(), [this] { startDetached(confirmStop(), kImportPageTag, QStringLiteral("ask to stop")); });
  stopButton_->setObjectName(QStringLiteral("import-stop"));
  column->addWidget(stopButton_, 0, Qt::AlignCenter);
  column->addStretch(1);
  return pane;
}

// The stop, failure and muted lines are separate labels, so that renderSummary() can hide each one
// that has nothing to say without leaving a gap.
QWidget* PatientImportPage::buildSummary() {
  QVBoxLayout* column = nullptr;
  summary_ = importColumnPane(column);
  // From the top, not centred: a strip coming or going above the page (the
  // sync's, an update's) or a window made shorter would move every button by
  // half its height, and a click aimed at one would land on the one above.
  column->addSpacing(kSummaryTopSpace);
  summaryIcon_ = new QLabel;
  summaryIcon_->setAlignment(Qt::AlignCenter);
  column->addWidget(summaryIcon_);
  headline_ = wrappedLabel(&OrvaneText::title, &OrvaneColors::ink);
  headline_->setObjectName(QStringLiteral("import-headline"));
  column->addWidget(headline_);
  stopLine_ = wrappedLabel(&OrvaneText::body, &OrvaneColors::dangerDeep);
  failedLine_ = wrappedLabel(&OrvaneText::body, &OrvaneColors::dangerDeep);
  mutedLines_ = wrappedLabel(&OrvaneText::body, &OrvaneColors::inkMuted);
  column->addWidget(stopLine_);
  column->addWidget(failedLine_);
  column->addWidget(mutedLines_);
  showSkipped_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(cubit_->reviewSkipped(), kImportPageTag, QStringLiteral("show the skipped rows")); },
      AppIconKind::viewList);
  showSkipped_->setObjectName(QStringLiteral("import-show-skipped"));
  column->addWidget(showSkipped_, 0, Qt::AlignCenter);
  summarySave_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { startSave(); }, AppIconKind::download);
  summarySave_->setObjectName(QStringLiteral("import-save-rows"));
  column->addWidget(summarySave_, 0, Qt::AlignCenter);
  viewPatients_ = new PrimaryButton(
      QString(),
      [this] {
        // A page shown outside a router view has no router, and the click then does nothing.
        if (Router* router = RouterView::of(this)) router->replace(QStringLiteral("/patients"));
      },
      AppIconKind::person);
  viewPatients_->setObjectName(QStringLiteral("import-view-patients"));
  column->addWidget(viewPatients_, 0, Qt::AlignCenter);
  another_ = new SecondaryButton(QString(), [this] { cubit_->reset(); });
  another_->setObjectName(QStringLiteral("import-another-file"));
  column->addWidget(another_, 0, Qt::AlignCenter);
  column->addStretch(1);
  return summary_;
}

// Centred with the same stretches as the review. The text above the button gives the reason while
// the import cannot start.
QWidget* PatientImportPage::buildImportBar() {
  importBar_ = new QWidget;
  importBar_->setObjectName(QStringLiteral("import-bar"));
  auto* outer = new QHBoxLayout(importBar_);
  outer->setContentsMargins(16, 8, 16, 16);
  auto* inner = new QWidget;
  inner->setMaximumWidth(kImportColumnWidth);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  blockText_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
  blockText_->setObjectName(QStringLiteral("import-block"));
  column->addWidget(blockText_);
  importButton_ = new PrimaryButton(
      QString(), [this] { startDetached(cubit_->runImport(), kImportPageTag, QStringLiteral("import")); });
  importButton_->setObjectName(QStringLiteral("import-run"));
  column->addWidget(importButton_);
  outer->addStretch(1);
  outer->addWidget(inner, 100);
  outer->addStretch(1);
  return importBar_;
}

// A change of language may arrive as both events, and relabel() then runs twice; that does no
// harm, as it sets texts and renders from the state without starting any work. Theme changes come
// through watchTheme() instead.
void PatientImportPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

// Sets the texts that depend on the language alone. Those that also hold counts, names or file
// data are left to the render() at the end, which must come last so that it works with the new
// language.
void PatientImportPage::relabel() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const bool fa = l10n.isPersian();
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  showPageTitle(this, title_, importPageTitle(l10n));
  chooser_->setTitle(importPageTitle(l10n));
  chooser_->setMessage(importChooserMessage(l10n));
  chooser_->setActionLabel(importChooseFileLabel(l10n));
  chooserHint_->setText(importChooserHint(l10n));
  anotherFile_->setText(importChooseAnotherFileLabel(l10n));
  checkingText_->setText(importCheckingRowsText(l10n));
  whatWillHappen_->setText(importWhatWillHappenHeading(l10n));
  dateHeading_->setText(importDateOrderHeading(l10n));
  giveNumbers_->setText(importGiveFileNumbersTitle(l10n));
  // Makes renderDateQuestion() build the order choice again in the new language. A real key ends
  // in a digit, so it is never empty and always differs from this one.
  dateOrderKey_.clear();
  noRows_->setText(importNoRowsOfThisKind(l10n));
  stopButton_->setText(importStopLabel(l10n));
  showSkipped_->setText(importShowSkippedLabel(l10n));
  for (OrvaneButton* save : {reviewSave_, summarySave_}) {
    save->setText(importSaveRowsLabel(l10n));
    save->setToolTip(importSaveRowsTooltip(l10n));
  }
  viewPatients_->setText(importViewPatientsLabel(l10n));
  another_->setText(importAnotherFileLabel(l10n));
  // Reaches the present model only; renderReview() does the same for a model it creates later.
  model_->setLocalizations(&l10n);
  render();
}

// The number of rows the import sets out to write, used as the total by the progress text, the bar
// and the stop question. It is 0 while there is no plan.
int PatientImportPage::readyTotal() const {
  const PatientImportState& s = cubit_->state();
  return s.plan ? s.plan->readyCount() : 0;
}

// Gives review_ itself rather than the holder that centres it; for the other stages the pane in
// the stack is already the right widget.
QWidget* PatientImportPage::shownView() const {
  QWidget* current = stack_->currentWidget();
  if (current && current->isAncestorOf(review_)) return review_;
  return current;
}

// Draws the page from the current state whatever was shown before, so it may be called at any time
// and any number of times. Besides the cubit's signal, theme changes, relabel(), the filter chips
// and the columns toggle call it. Nothing set here may lead back into a cubit operation, or a
// render would start another.
void PatientImportPage::render() {
  const PatientImportState& s = cubit_->state();
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  switch (s.stage) {
    case PatientImportStage::empty: {
      stack_->setCurrentWidget(chooserPane_);
      std::optional<QString> error;
      // A state without a file error hides the whole row, so the message of an earlier failed file
      // goes when the next state has none.
      if (s.fileError) error = importFileErrorText(l10n, *s.fileError, s.fileName, s.fileErrorRow);
      fileErrorRow_->setVisible(error.has_value());
      if (error) fileError_->setText(*error);
      fileErrorIcon_->setPixmap(appIconPixmap(AppIconKind::errorOutline, 20, colors.danger));
      break;
    }
    case PatientImportStage::working: stack_->setCurrentWidget(working_); break;
    case PatientImportStage::review:
      stack_->setCurrentWidget(review_->parentWidget());
      renderReview(s);
      break;
    case PatientImportStage::importing: {
      stack_->setCurrentWidget(progress_);
      const int total = readyTotal();
      progressText_->setText(importProgressText(l10n, s.processed, total));
      // A range of 0 to 0 turns a QProgressBar into a busy indicator, so no value is set then.
      // QProgressBar ignores a value beyond its maximum, hence the min: 205 processed of 200 still
      // shows a full bar.
      progressBar_->setRange(0, total);
      if (total > 0) progressBar_->setValue(std::min(s.processed, total));
      // Written again at each render because the colours are fixed in the string. The radius of 3
      // is half the bar's height of 6 and gives it round ends.
      progressBar_->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                                 "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                                      .arg(colors.surfaceSunken.name(), colors.brand.name()));
      break;
    }
    case PatientImportStage::done:
      stack_->setCurrentWidget(summary_);
      renderSummary(s);
      break;
  }
  importBar_->setVisible(s.stage == PatientImportStage::review);
  if (s.stage == PatientImportStage::review) {
    setShownText(blockText_, importBlockText(l10n, s));
    importButton_->setText(importButtonLabel(l10n, s));
    importButton_->setEnabled(s.canImport());
  }
  // The stop question follows the count, and goes once the write ended.
  if (stopDialog_) {
    if (s.stage != PatientImportStage::importing) stopDialog_->done(0);
    else if (stopText_) stopText_->setText(importStopQuestion(l10n, s.processed, readyTotal()));
  }
}

// The model takes the plan first, since busy, the shown plan and the filter are read back from it
// for the rest of the view. Those parts use the model's shown plan rather than s.plan, so that
// they match the rows on screen while a new plan is being computed.
void PatientImportPage::renderReview(const PatientImportState& s) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // A newly read file starts a fresh review with its own filter.
  const void* rowsId = s.rows.constData();
  if (rowsId != reviewedRows_) {
    reviewedRows_ = rowsId;
    auto* fresh = new ImportReviewModel(this);
    fresh->setLocalizations(&l10n);
    // The view moves to the new model before the old one is given up. deleteLater() frees the old
    // one only back in the event loop, after any call still running on it has returned.
    rows_->setModel(fresh);
    model_->deleteLater();
    model_ = fresh;
    samples_ = importColumnSamples(s.header, s.rows);
    // Without the name columns the import is blocked, so the section where they are chosen starts
    // open; otherwise it starts folded.
    columnsOpen_ = !namesMapped(s.mapping);
    // The cached answer belongs to the old file. If the birth date is in column 3 of both files,
    // the column alone would not show that the dates have to be looked at again.
    jalaliColumn_.reset();
  }
  model_->setPlan(s.plan, s.planning, s.showSkipped, s.mapping.contains(PatientImportField::fullName));
  const bool busy = model_->busy();
  reviewFile_->setText(importFileName(s.fileName, l10n.isPersian()));
  checking_->setVisible(busy);
  reviewSave_->setVisible(!busy && deps_.saver && importHasRowsToSave(model_->shownPlan()));
  // Shown only when there is a plan but the chosen filter lists none of its rows. Before the first
  // plan the list is empty too, and the checking line speaks for that.
  noRows_->setVisible(model_->shownPlan() && model_->rowCount() == 0);
  columns_->show(s.header, samples_, s.mapping, s.noteColumns, columnsOpen_, busy, !s.earlierChoices.isEmpty());
  renderChips();
  renderDateQuestion(s, busy);
  // Asked only if at least one row of the plan comes without a file number; otherwise the answer
  // would change nothing.
  const bool numbersAsked = model_->shownPlan() && model_->shownPlan()->withoutFileNumberCount() > 0;
  giveNumbersRow_->setVisible(numbersAsked);
  if (numbersAsked) {
    giveNumbers_->setChecked(s.giveFileNumbers);
    giveNumbers_->setEnabled(!busy);
    giveNumbersSubtitle_->setText(importGiveFileNumbersSubtitle(l10n, s));
  }
  // While a new plan is computed the last rows stay, dimmed and inert.
  rows_->setEnabled(!busy);
}

// Finds a chip only if it is offered: a hidden one, or an index beyond the list, gives null.
// isHidden() looks at the chip's own flag, so a chip is still found when the page around it is not
// on screen, where isVisible() would be false.
OrvaneButton* PatientImportPage::filterChip(ImportRowFilter filter) const {
  OrvaneButton* chip = chips_.value(int(filter));
  return chip && !chip->isHidden() ? chip : nullptr;
}

// The counts come from the plan whose rows are on screen, so a chip's number and its list agree
// while the next plan is computed. With no plan or no current filter all chips are hidden.
void PatientImportPage::renderChips() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const std::optional<PatientImportPlan>& plan = model_->shownPlan();
  const std::optional<ImportRowFilter> current = model_->filter();
  for (ImportRowFilter filter : kImportRowFilters) {
    OrvaneButton* chip = chips_[int(filter)];
    const bool shown = plan && current && importFilterShown(*plan, filter);
    chip->setVisible(shown);
    if (!shown) continue;
    chip->setText(importFilterLabel(l10n, filter, importFilterCount(*plan, filter)));
    chip->setVariant(filter == current ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
    chip->setEnabled(!model_->busy());
  }
}

// Asked only while a column is matched to the birth date and the file has not settled the order of
// day and month. A column not matched gives -1.
void PatientImportPage::renderDateQuestion(const PatientImportState& s, bool busy) {
  const auto column = s.mapping.value(PatientImportField::dateOfBirth, -1);
  const bool asked = column >= 0 && s.mapping.contains(PatientImportField::dateOfBirth) && !s.dateOrderProven;
  dateQuestion_->setVisible(asked);
  if (!asked) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // Whether the column holds Jalali dates is worked out once per column.
  if (jalaliColumn_ != column) {
    // An empty jalaliColumn_ differs from every column, so the first call and the first one after
    // a new file both land here. Later renders reuse the answer instead of going through the rows
    // again.
    jalaliColumn_ = column;
    jalaliDates_ = importDateColumnIsJalali(s.rows, column, s.header.value(column), true);
  }
  setShownText(dateSample_, importDateSampleLine(l10n, s.dateSample));
  // The labels depend on the sample and on the calendar, so the key joins both: a sample of
  // 04/05/1990 that is not Jalali gives 04/05/19900. The chosen order is left out, so a click on a
  // segment does not by itself cause the control it came from to be deleted and rebuilt.
  const QString key = s.dateSample.value_or(QString()) + QString::number(int(jalaliDates_));
  if (!dateOrder_ || key != dateOrderKey_) {
    dateOrderKey_ = key;
    const DateTime today = ClinicClock::today();
    QList<SegmentedChoice::Segment> segments;
    for (ImportDateOrder order : {ImportDateOrder::dayFirst, ImportDateOrder::monthFirst})
      segments.append({int(order), importDateOrderLabel(l10n, order, s.dateSample, jalaliDates_, today), {}, {}});
    delete dateOrder_;
    dateOrder_ = new SegmentedChoice(segments);
    dateOrder_->setObjectName(QStringLiteral("import-date-order"));
    // Index 0 is dayFirst because the segments were appended in that order above; the two must
    // change together.
    for (int i = 0; i < dateOrder_->count(); ++i)
      dateOrder_->segment(i)->setObjectName(QStringLiteral("import-date-order-") +
                                            code(i == 0 ? ImportDateOrder::dayFirst : ImportDateOrder::monthFirst));
    connect(dateOrder_, &SegmentedChoice::chosen, this, [this](const QVariant& value) {
      startDetached(cubit_->setDateOrder(ImportDateOrder(value.toInt())), kImportPageTag,
                    QStringLiteral("set the date order"));
    });
    dateQuestion_->layout()->addWidget(dateOrder_);
  }
  // The cubit's state decides which segment is marked, for a control just built as for one that
  // stays.
  dateOrder_->setValue(int(s.dateOrder));
  dateOrder_->setEnabled(!busy);
}

// What to say and which buttons to offer is decided in importSummaryOf(); here it is only put on
// screen.
void PatientImportPage::renderSummary(const PatientImportState& s) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const ImportSummary summary = importSummaryOf(l10n, s);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  summaryWarns_ = summary.warning;
  summaryIcon_->setPixmap(appIconPixmap(summary.warning ? AppIconKind::warningAmber : AppIconKind::checkCircle, 64,
                                        summary.warning ? colors.warn : colors.brand));
  headline_->setText(summary.headline);
  setShownText(stopLine_, summary.stopLine);
  setShownText(failedLine_, summary.failedLine);
  // The muted lines share one label, one below the other. An empty list must become nullopt, since
  // joining it would give an empty string and leave a blank label in the column.
  setShownText(mutedLines_,
               summary.mutedLines.isEmpty() ? std::nullopt : std::optional<QString>(summary.mutedLines.join(u'\n')));
  showSkipped_->setVisible(summary.offerSkippedRows);
  summarySave_->setVisible(summary.offerSaveRows && deps_.saver);
}

void PatientImportPage::startPick() { startDetached(chooseFile(), kImportPageTag, QStringLiteral("pick a file")); }

void PatientImportPage::startSave() { startDetached(saveRows(), kImportPageTag, QStringLiteral("save the rows")); }

// A missing pickFile counts as a cancelled pick. The page may go away while the picker is open, so
// `self` is tested before the cubit, a child of the page, is used, and again before an error is
// shown.
QCoro::Task<> PatientImportPage::chooseFile() {
  QPointer<PatientImportPage> self(this);
  try {
    const std::optional<QString> path = deps_.pickFile ? deps_.pickFile(this) : std::nullopt;
    if (!path || !self) co_return;
    co_await cubit_->loadPicked({*path});
  } catch (const std::exception& error) {
    // Only the type of the error is logged; its message could hold the path of the user's file.
    AppLogger::warning(kImportPageTag, QStringLiteral("the file picker failed (%1)").arg(errorTypeName(error)));
    if (self) showAppError(this, &error);
  }
}

// Saves the rows that need attention as CSV, from the review or from the summary. It returns
// quietly when there is no plan or no saver.
QCoro::Task<> PatientImportPage::saveRows() {
  QPointer<PatientImportPage> self(this);
  // A copy, not a reference: the cubit may move on to another state during the save, while the
  // text and the file name must come from the same one. The copy is cheap because the lists share
  // their data.
  const PatientImportState s = cubit_->state();
  if (!s.plan || !deps_.saver) co_return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  try {
    const QString text = importProblemRowsCsv(l10n, s.header, *s.plan, s.rowNumbers, s.rows);
    const std::optional<QString> path =
        co_await deps_.saver->save(importProblemRowsFileName(s.fileName), importCsvBytes(text));
    // No path means that nothing was saved, as after a cancelled dialog, so there is no notice.
    if (path && self) showAppNotice(this, importSavedNotice(l10n, *path));
  } catch (const std::exception& error) {
    AppLogger::warning(kImportPageTag, QStringLiteral("saving the rows failed (%1)").arg(errorTypeName(error)));
    if (self) showAppNotice(this, importSaveFailedNotice(l10n));
  }
}

// Asks whether to stop and passes a yes to the cubit. The import goes on behind the question, and
// render() keeps the count in it up to date through stopText_ or closes it when the write ends.
QCoro::Task<> PatientImportPage::confirmStop() {
  // One question at a time.
  if (stopDialog_ || cubit_->state().stage != PatientImportStage::importing) co_return;
  QPointer<PatientImportPage> self(this);
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const QString question = importStopQuestion(l10n, cubit_->state().processed, readyTotal());
  // The task is kept and awaited later: it opens the dialog as soon as it is called, and the lines
  // between need that dialog while it is still open. Awaiting it here would return only after the
  // answer.
  QCoro::Task<std::optional<int>> answer =
      askQuestion(this, QStringLiteral("import-stop-dialog"), importStopTitle(l10n), question,
                  {{importKeepImportingLabel(l10n), QStringLiteral("import-keep-importing")},
                   {importStopLabel(l10n), QStringLiteral("import-stop-confirm")}});
  stopDialog_ = openQuestion();
  if (stopDialog_) {
    closeWithPage(stopDialog_, this);
    // The label is recognised by its exact text, so this has to happen before render() puts a
    // newer count into it.
    for (auto* label : stopDialog_->findChildren<QLabel*>())
      if (label->text() == question) stopText_ = label;
  }
  const std::optional<int> chosen = co_await std::move(answer);
  if (!self) co_return;
  // Both are cleared before anything else, so that render() leaves the finished dialog alone and a
  // later click can ask again.
  stopDialog_ = nullptr;
  stopText_ = nullptr;
  // The answers are numbered in the order of the buttons above: 0 keeps importing, 1 stops. A
  // dialog closed without an answer gives no value and counts as keeping on.
  if (chosen == 1 && !cubit_->isClosed()) cubit_->stop();
}

// Tells whether the page may be left now. Outside the importing stage the answer is yes at once.
QCoro::Task<bool> PatientImportPage::confirmLeaving() {
  if (cubit_->state().stage != PatientImportStage::importing) co_return true;
  // Leaving would leave the write half done: the user is asked to stop it instead.
  startDetached(confirmStop(), kImportPageTag, QStringLiteral("ask to stop"));
  // Refuses without waiting for the answer to the question. After a stop the user leaves by asking
  // again, once the stage has changed. If the question is already open, confirmStop() returns at
  // once and no second one appears.
  co_return false;
}

}  // namespace qiv
