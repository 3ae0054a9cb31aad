/*
 * Reads one etiology case with its patient's name and shows it as a report that can be copied as
 * text. The constructor builds the widgets that stay, draws the loading state and starts load(),
 * which stores its outcome in data_ and loaded_ and draws again. Those two fields alone decide
 * whether render() shows the loading, not-found or content state. Theme and locale changes redraw
 * from the stored data and never read the case again.
 */
#include "presentation/features/consults/etiology_result_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/consults/consult_case_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/consults/consult_history_page.h"
#include "presentation/features/consults/consult_report_views.h"
#include "presentation/features/consults/pathology_texts.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kEtiologyTag = QStringLiteral("EtiologyResult");

}  // namespace

// The case id is taken by value so that the coroutine keeps its own copy across the awaits. The
// repositories are held by reference and must outlive the task. With no such case it ends before
// any patient is looked up.
QCoro::Task<std::optional<EtiologyResultData>> loadEtiologyResult(EtiologyRepository& cases,
                                                                  PatientRepository& patients, QString caseId) {
  std::optional<EtiologyCase> consult = co_await cases.getCase(caseId);
  if (!consult) co_return std::nullopt;
  EtiologyResultData data{*consult, std::nullopt};
  data.patientName = co_await consultPatientName(patients, consult->patientId);
  co_return data;
}

EtiologyResultDetailPage::EtiologyResultDetailPage(QString caseId, EtiologyRepository* cases,
                                                   PatientRepository* patients, QWidget* parent)
    : QWidget(parent), caseId_(std::move(caseId)), cases_(cases), patients_(patients) {
  setObjectName(QStringLiteral("etiologyResultPage"));
  content_ = new QWidget;
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(0, 8, 0, 24);
  content_->setMaximumWidth(1080);
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->addStretch(1);
  // With stretches of 1, 100 and 1 the content gets nearly the whole width, about 1000 of 1020
  // pixels. Once it reaches its maximum of 1080 the side stretches share the rest, which centres
  // it.
  centring->addWidget(content_, 100);
  centring->addStretch(1);
  frame_ =
      ConsultResultFrame::build(this, QStringLiteral("/etiology/history"), QStringLiteral("etiologyResult"), centre);
  copy_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { copyReport(); }, AppIconKind::copy);
  copy_->setObjectName(QStringLiteral("etiologyResult:copy"));
  copy_->hide();
  frame_.actions->addWidget(copy_);
  connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { render(); });
  render();
  // A QCoro task runs at once up to its first suspension, so the widgets must exist by now. If
  // nothing suspends, loadFinished() fires before the constructor returns; isLoaded() tells a
  // caller that connects later.
  startDetached(load(), kEtiologyTag, QStringLiteral("load"));
}

EtiologyResultDetailPage::~EtiologyResultDetailPage() = default;

// The page may be destroyed while the case is being read, so after the await no member is touched
// until the QPointer has been checked. A missing repository or a failed read leaves the data
// empty, and the page then shows the not-found state.
QCoro::Task<> EtiologyResultDetailPage::load() {
  QPointer<EtiologyResultDetailPage> self(this);
  std::optional<EtiologyResultData> data;
  try {
    if (cases_ && patients_) data = co_await loadEtiologyResult(*cases_, *patients_, caseId_);
  } catch (const std::exception& e) {
    if (!self) co_return;
    AppLogger::info(kEtiologyTag, QStringLiteral("case not read: ") + errorText(e));
  }
  if (!self) co_return;
  data_ = std::move(data);
  loaded_ = true;
  render();
  // Emitted last, so that a listener finds the data stored and the page already drawn.
  Q_EMIT loadFinished();
}

void EtiologyResultDetailPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) render();
}

void EtiologyResultDetailPage::render() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Etiology result", u"نتیجهٔ علت‌شناسی"));
  copy_->setText(pick(fa, u"Copy", u"کپی"));
  copy_->setVisible(loaded_ && data_);
  // Only the content state goes on from here, and it needs a found case, so data_ holds a value
  // below.
  if (!frame_.show(fa, loaded_, data_.has_value())) return;
  clearLayout(contentLayout_);
  const EtiologyCase& c = data_->consult;
  auto* who = consultText(joinParts({isolatedText(data_->patientName.value_or(pick(fa, u"Patient", u"بیمار"))),
                                     consultWhen(this, c.createdAt)},
                                    fa),
                          &OrvaneText::small, &OrvaneColors::inkMuted, fa);
  who->setObjectName(QStringLiteral("etiologyResult:who"));
  contentLayout_->addWidget(who);
  contentLayout_->addSpacing(8);
  auto* complaint =
      consultText(pick(fa, u"Chief complaint", u"شکایت اصلی") + QStringLiteral(": ") + c.presentingComplaint,
                  &OrvaneText::body, &OrvaneColors::ink, fa);
  complaint->setObjectName(QStringLiteral("etiologyResult:complaint"));
  contentLayout_->addWidget(complaint);
  contentLayout_->addSpacing(16);
  QWidget* report = nullptr;
  // Sections are used only when the report has structured content. Otherwise the stored raw text
  // is shown, and a missing or empty one becomes "No result."
  if (c.report && c.report->hasStructuredContent()) {
    report = new SectionedEtiologyReport(*c.report);
  } else {
    const QString raw = c.resultText.value_or(QString());
    auto* text = consultText(raw.isEmpty() ? pick(fa, u"No result.", u"نتیجه‌ای نیست.") : raw,
                             &OrvaneText::body, &OrvaneColors::ink, fa);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("etiologyResult:raw"));
    report = text;
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(report);
  scroll->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget(), which turns the background filling of its widget on; set
  // earlier, it would be undone and the card would be painted over.
  report->setAutoFillBackground(false);
  auto* card = new AppCard(scroll);
  card->setObjectName(QStringLiteral("etiologyResult:report"));
  contentLayout_->addWidget(card, 1);
}

// Public, so it can be called before the load has ended or when no case was found; it then leaves
// the clipboard as it was and shows no notice.
void EtiologyResultDetailPage::copyReport() {
  if (!data_) return;
  const bool fa = AppDate::isFa(this);
  QApplication::clipboard()->setText(etiologyReportText(AppLocalizations::of(this), data_->consult, fa));
  showAppNotice(this, pick(fa, u"Copied to clipboard", u"در کلیپ‌بورد کپی شد"));
}

}  // namespace qiv
