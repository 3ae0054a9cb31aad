/*
 * Loads one pathology case with its patient's name and other cases, then builds the page from that
 * snapshot. The constructor sets up the frame and starts load(), which fills data_, sets loaded_
 * and calls render(); theme and language changes call render() again without a new read. The menu,
 * the copy actions and the PDF export work from the same data_ and do nothing while it is empty.
 * load() and exportPdf() hold a QPointer to the page, because it can be destroyed while they wait,
 * and test it before touching members again.
 */
#include "presentation/features/consults/pathology_result_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/consults/consult_report_parsing.h"
#include "l10n/app_localizations.h"
#include "presentation/features/consults/consult_history_page.h"
#include "presentation/features/consults/consult_report_views.h"
#include "presentation/features/consults/pathology_pdf.h"
#include "presentation/features/consults/pathology_texts.h"
#include "uikit/components/app_card.h"
#include "uikit/components/list_row.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/supporting_pane_layout.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kResultTag = QStringLiteral("PathologyResult");

}  // namespace

// The case is read first because its patientId drives the other two reads. caseId is taken by
// value so the coroutine keeps its own copy across the waits; the repositories are references and
// must outlive the task.
QCoro::Task<std::optional<PathologyResultData>> loadPathologyResult(PathologyRepository& cases,
                                                                    PatientRepository& patients, QString caseId) {
  std::optional<PathologyCase> consult = co_await cases.getCase(caseId);
  if (!consult) co_return std::nullopt;
  PathologyResultData data{*consult, std::nullopt, {}};
  // The case on screen is dropped by id and the repository's order is kept: with 9, 8 and 7
  // returned and 8 on screen, others holds 9 and 7.
  for (const PathologyCase& other : co_await cases.getCasesForPatient(consult->patientId))
    if (other.id != consult->id) data.others.append(other);
  // consultPatientName turns a failed read into no name, so a case whose patient cannot be read
  // still loads.
  data.patientName = co_await consultPatientName(patients, consult->patientId);
  co_return data;
}

// The order here is the order in the menu. An impression made only of spaces counts as missing, so
// such a report offers copyFull and exportPdf alone.
QList<PathologyResultAction> pathologyResultActions(const PathologyCase& consult) {
  QList<PathologyResultAction> out{PathologyResultAction::copyFull};
  if (consult.report && consult.report->hasStructuredContent() && consult.report->impression &&
      !consult.report->impression->trimmed().isEmpty())
    out.append(PathologyResultAction::copyImpression);
  out.append(PathologyResultAction::exportPdf);
  return out;
}

// The order matters. render() uses more_, frame_ and contentLayout_, so they are set up before the
// first call, which runs while loaded_ is still false. A QCoro task starts running as soon as it
// is called, so load() comes last, when the page is ready for the render() it ends with.
PathologyResultDetailPage::PathologyResultDetailPage(QString caseId, PathologyResultDeps deps, QWidget* parent)
    : QWidget(parent), caseId_(std::move(caseId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("pathologyResultPage"));
  QScrollArea* scroller = nullptr;
  content_ = centredScrollColumn(scroller, 1080);
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(0, 8, 0, 24);
  frame_ = ConsultResultFrame::build(this, QStringLiteral("/pathology/history"), QStringLiteral("pathologyResult"),
                                     scroller);
  more_ = new QToolButton;
  more_->setObjectName(QStringLiteral("pathologyResult:more"));
  more_->setAutoRaise(true);
  more_->hide();
  connect(more_, &QToolButton::clicked, this, [this] { showMenu(); });
  frame_.actions->addWidget(more_);
  // The menu icon is built from a resolved theme colour, so a theme change has to go through
  // render() to recolour it.
  connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { render(); });
  render();
  startDetached(load(), kResultTag, QStringLiteral("load"));
}

PathologyResultDetailPage::~PathologyResultDetailPage() = default;

// The result stays in a local until the read is over, so data_ and loaded_ change together and
// render() does not see one without the other. If either repository is null nothing is read, and
// the page ends up loaded with no case, just as for an unknown id.
QCoro::Task<> PathologyResultDetailPage::load() {
  QPointer<PathologyResultDetailPage> self(this);
  std::optional<PathologyResultData> data;
  try {
    if (deps_.cases && deps_.patients) data = co_await loadPathologyResult(*deps_.cases, *deps_.patients, caseId_);
  } catch (const std::exception& e) {
    // A failed read shows as a case that cannot be found.
    if (!self) co_return;
    AppLogger::info(kResultTag, QStringLiteral("case not read: ") + errorText(e));
  }
  if (!self) co_return;
  // Both members are set before render(), which reads them, and the signal comes last so that its
  // listeners find the finished page.
  data_ = std::move(data);
  loaded_ = true;
  render();
  Q_EMIT loadFinished();
}

// Texts are picked in one language when the widgets are built, so a language change means building
// them again from data_.
void PathologyResultDetailPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) render();
}

QList<PathologyResultAction> PathologyResultDetailPage::menuActions() const {
  return data_ ? pathologyResultActions(data_->consult) : QList<PathologyResultAction>();
}

// The content is thrown away and rebuilt on each pass, so a pointer to a widget inside it must not
// be kept from one render() to the next. The title, tooltip and icon are set before the early
// return, which keeps them current while there is no case to show.
void PathologyResultDetailPage::render() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Pathology result", u"نتیجهٔ پاتولوژی"));
  more_->setToolTip(pick(fa, u"More", u"بیشتر"));
  more_->setIcon(appIcon(AppIconKind::moreVert, OrvaneThemeX::mc(this).inkSoft));
  more_->setVisible(loaded_ && data_);
  // data_ is dereferenced from here on, so this return has to cover both the unfinished load and
  // the case that was not found.
  if (!frame_.show(fa, loaded_, data_.has_value())) return;
  clearLayout(contentLayout_);
  const PathologyCase& c = data_->consult;
  const QString noResult = pick(fa, u"No result.", u"نتیجه‌ای نیست.");

  auto* main = new QWidget;
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(12);
  QWidget* report = nullptr;
  if (c.report && c.report->hasStructuredContent()) {
    report = new PathologyReportSections(*c.report);
  } else {
    // Blank text is replaced by the "No result." line; other text is shown exactly as stored, with
    // its own spacing.
    const QString raw = c.resultText.value_or(QString());
    auto* text = consultText(raw.trimmed().isEmpty() ? noResult : raw, &OrvaneText::body, &OrvaneColors::ink, fa);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("pathologyResult:raw"));
    report = text;
  }
  auto* reportCard = new AppCard(report);
  reportCard->setObjectName(QStringLiteral("pathologyResult:report"));
  mainColumn->addWidget(reportCard);
  if (!data_->others.isEmpty()) {
    mainColumn->addSpacing(8);
    mainColumn->addWidget(new ThemedLabel(pick(fa, u"Other cases for this patient", u"سایر موارد این بیمار"),
                                          &OrvaneText::title, &OrvaneColors::ink));
    for (const PathologyCase& other : data_->others) {
      auto* row = new ListRow(consultWhen(this, other.createdAt));
      row->setObjectName(QStringLiteral("pathologyResult:other:") + other.id);
      const QString headline = pathologyHeadline(other);
      row->setSubtitle(headline.isEmpty() ? noResult : headline);
      row->setTrailing(new ThemedIcon(AppIconKind::chevronRight, 20, &OrvaneColors::inkMuted));
      row->setTappable(true);
      // The id is copied into the handler because `other` is a reference belonging to the loop,
      // while the tap comes long after it.
      connect(row, &ListRow::tapped, this, [this, id = other.id] { open(id); });
      mainColumn->addWidget(new AppCard(row, {4, 4, 4, 4}));
    }
  }
  mainColumn->addStretch(1);

  auto* pane = new QWidget;
  auto* paneColumn = new QVBoxLayout(pane);
  paneColumn->setContentsMargins(0, 0, 0, 0);
  paneColumn->setSpacing(10);
  auto* who = consultText(joinParts({isolatedText(data_->patientName.value_or(pick(fa, u"Patient", u"بیمار"))),
                                     consultWhen(this, c.createdAt)},
                                    fa),
                          &OrvaneText::bodyStrong, &OrvaneColors::ink, fa);
  who->setObjectName(QStringLiteral("pathologyResult:who"));
  paneColumn->addWidget(who);
  if (c.clinicalNote && !c.clinicalNote->isEmpty()) {
    auto* note = consultText(pick(fa, u"Additional notes", u"توضیحات تکمیلی") + QStringLiteral(": ") + *c.clinicalNote,
                             &OrvaneText::body, &OrvaneColors::inkSoft, fa);
    note->setObjectName(QStringLiteral("pathologyResult:note"));
    paneColumn->addWidget(note);
  }
  auto* notice = consultText(
      pick(
          fa, u"AI-assisted report. Clinical correlation and professional judgment required.",
          u"این گزارش با کمک هوش مصنوعی تهیه شده است. همبستگی بالینی و قضاوت حرفه‌ای درمانگر "
          u"الزامی است."),
      &OrvaneText::small, &OrvaneColors::inkMuted, fa);
  // In italics, as a notice beside the report rather than part of it.
  notice->setTextFormat(Qt::RichText);
  // The text is escaped before it is wrapped, since in rich text an ampersand or an angle bracket
  // would be read as markup instead of being shown.
  notice->setText(QStringLiteral("<i>") + notice->text().toHtmlEscaped() + QStringLiteral("</i>"));
  notice->setObjectName(QStringLiteral("pathologyResult:disclaimer"));
  paneColumn->addWidget(notice);
  if (!c.imagePaths.isEmpty()) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    auto* strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("pathologyResult:images"));
    // The strip has a fixed height and no vertical bar, so a long row of pictures scrolls sideways
    // and does not push the pane down.
    strip->setFixedHeight(96);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto* items = new QWidget;
    auto* row = new QHBoxLayout(items);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (qsizetype i = 0; i < c.imagePaths.size(); ++i) {
      auto* item = new QWidget;
      auto* column = new QVBoxLayout(item);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(4);
      column->addWidget(new PathologyImageThumb(c.imagePaths[i], 64, 56), 0, Qt::AlignHCenter);
      // Pictures and their details are paired by position, and the details list may be shorter:
      // with 3 paths and 2 entries, the third picture gets an empty caption.
      const QString caption = i < c.images.size() ? pathologyImageCaption(texts, c.images[i]) : QString();
      auto* label = new ThemedLabel(caption, &OrvaneText::small, &OrvaneColors::inkMuted);
      label->setFixedWidth(80);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      // Captions are held to two lines so they fit the strip: at a line spacing of 14 the limit is
      // 2 * 14 + 2 = 30 pixels, and further lines are cut off.
      label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
      column->addWidget(label);
      column->addStretch(1);
      row->addWidget(item);
    }
    // The stretch takes up the spare width, so a few pictures stay together at the leading edge.
    row->addStretch(1);
    strip->setWidget(items);
    strip->viewport()->setAutoFillBackground(false);
    paneColumn->addWidget(strip);
  }
  paneColumn->addStretch(1);
  contentLayout_->addWidget(new SupportingPaneLayout(main, pane, false, 16));
}

// The menu is built afresh for each click and deletes itself on closing, so its language, its
// items and the state of the export item are those of that moment.
void PathologyResultDetailPage::showMenu() {
  if (!data_) return;
  const bool fa = AppDate::isFa(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pathologyResult:menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<PathologyResultDetailPage> self(this);
  for (const PathologyResultAction action : menuActions()) {
    QAction* item = nullptr;
    // The action waits for a zero timer, so it runs from the event loop and not inside the menu's
    // own trigger handling. The page is the timer's context, so the call is dropped if the page
    // goes first.
    const auto later = [self, action] {
      QTimer::singleShot(0, self, [self, action] {
        if (self) self->run(action);
      });
    };
    switch (action) {
      case PathologyResultAction::copyFull:
        item = menu->addAction(appIcon(AppIconKind::copy, OrvaneThemeX::mc(this).inkSoft),
                               pick(fa, u"Copy full", u"کپی کامل"), later);
        break;
      case PathologyResultAction::copyImpression:
        item = menu->addAction(appIcon(AppIconKind::copy, OrvaneThemeX::mc(this).inkSoft),
                               pick(fa, u"Copy impression", u"کپی برداشت"), later);
        break;
      case PathologyResultAction::exportPdf:
        item = menu->addAction(appIcon(AppIconKind::pdf, OrvaneThemeX::mc(this).inkSoft),
                               pick(fa, u"Export PDF", u"خروجی PDF"), later);
        // exportPdf() would return an empty path at once during a running export, so the item is
        // greyed out for that time.
        item->setEnabled(!exporting_);
        break;
    }
  }
  menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

// Copying finishes before this returns, while the export runs on as a detached task whose returned
// path is not used here. A direct call with copyImpression for a report without an impression
// copies the whole report, the fallback of pathologyImpressionText.
void PathologyResultDetailPage::run(PathologyResultAction action) {
  if (!data_) return;
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  switch (action) {
    case PathologyResultAction::copyFull:
      QApplication::clipboard()->setText(pathologyReportText(texts, data_->consult, fa));
      showAppNotice(this, pick(fa, u"Full report copied", u"گزارش کامل کپی شد"));
      return;
    case PathologyResultAction::copyImpression:
      QApplication::clipboard()->setText(pathologyImpressionText(texts, data_->consult, fa));
      showAppNotice(this, pick(fa, u"Impression copied", u"برداشت کپی شد"));
      return;
    case PathologyResultAction::exportPdf: startDetached(exportPdf(), kResultTag, QStringLiteral("export")); return;
  }
}

// An empty path stands for several outcomes: no case loaded, no presentPdf given, an export
// already running, a failed export, or a page destroyed meanwhile.
QCoro::Task<QString> PathologyResultDetailPage::exportPdf() {
  QPointer<PathologyResultDetailPage> self(this);
  if (!data_ || !deps_.presentPdf || exporting_) co_return QString();
  const bool fa = AppDate::isFa(this);
  // The case, the language and the name are copied before the wait, so the build does not reach
  // back into the page and a language change halfway does not mix two languages.
  const PathologyCase consult = data_->consult;
  const std::optional<QString> name = data_->patientName;
  // One export at a time: a second would write the same file.
  exporting_ = true;
  QString path;
  try {
    // The lambda is not a coroutine itself. It passes its copies by value to
    // buildPathologyReportPdf, whose own frame then holds them, so the build does not depend on
    // the lambda staying alive.
    path = co_await deps_.presentPdf([consult, fa, name] { return buildPathologyReportPdf(consult, fa, name); },
                                     pathologyPdfFileStem(consult.id));
  } catch (const std::exception& e) {
    if (!self) co_return QString();
    AppLogger::info(kResultTag, QStringLiteral("export failed: ") + errorText(e));
    showAppNotice(this, pick(fa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  }
  if (!self) co_return QString();
  // A finished export and a caught failure both arrive here, so the next export is possible after
  // either.
  exporting_ = false;
  co_return path;
}

// When no router is found the tap does nothing.
void PathologyResultDetailPage::open(const QString& caseId) {
  if (Router* router = RouterView::of(this))
    startDetached(router->push(QStringLiteral("/pathology/result/") + caseId), kResultTag,
                  QStringLiteral("open a case"));
}

}  // namespace qiv
