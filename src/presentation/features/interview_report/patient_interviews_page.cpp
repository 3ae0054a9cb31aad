#include "presentation/features/interview_report/patient_interviews_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_history_card.h"
#include "presentation/features/interview_report/interview_report_pdf.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kInterviewsTag = QStringLiteral("Interview");

PdfElementPtr exportLine(const QString& text, bool fa, PdfTextStyle style) {
  return std::make_shared<PdfText>(text, fa ? Qt::RightToLeft : Qt::LeftToRight, fa ? Qt::AlignRight : Qt::AlignLeft,
                                   style);
}

QString erasedLine(const DateTime& at, bool fa) {
  return fa ? QStringLiteral("در %1 به درخواست بیمار حذف شد").arg(AppDate::formatAtFor(at, true))
            : QStringLiteral("Deleted at the patient's request on %1").arg(AppDate::formatAtFor(at, false));
}

}  // namespace

// ---- the export's data and document

QCoro::Task<InterviewExportData> InterviewExportData::load(InterviewRepository& interviews, PatientRepository& patients,
                                                           QString patientId) {
  InterviewExportData data;
  data.patientId = patientId;
  data.interviews = co_await interviews.getForPatient(patientId);
  std::sort(data.interviews.begin(), data.interviews.end(),
            [](const Interview& a, const Interview& b) { return a.startedAt > b.startedAt; });
  if (const std::optional<Patient> patient = co_await patients.getPatientById(patientId))
    data.patientName = patient->fullName().trimmed();
  for (const Interview& interview : data.interviews)
    data.itemsByInterview[interview.id] = co_await interviews.getItems(interview.id);
  for (const Interview& interview : data.interviews)
    data.turnsByInterview[interview.id] = co_await interviews.getTurns(interview.id);
  co_return data;
}

InterviewReportState InterviewExportData::reportOf(const Interview& interview) const {
  InterviewReportState state;
  state.loading = false;
  state.interview = interview;
  if (const auto it = itemsByInterview.find(interview.id); it != itemsByInterview.end()) state.items = it->second;
  if (const auto it = turnsByInterview.find(interview.id); it != turnsByInterview.end()) state.turns = it->second;
  state.patientName = patientName;
  return state;
}

InterviewHistory InterviewExportData::history() const {
  std::vector<InterviewItem> items;
  for (const auto& [id, rows] : itemsByInterview) items.insert(items.end(), rows.begin(), rows.end());
  return interviewHistory(interviews, items);
}

QList<PdfElementPtr> InterviewExport::blocks(const InterviewExportData& data, bool fa) {
  QList<PdfElementPtr> out;
  const QList<HistorySection> sections = historySections(data.history(), fa);
  if (!sections.isEmpty()) {
    out << std::make_shared<PdfSpacer>(10) << exportLine(acrossVisitsTitle(fa), fa, PdfTextStyle::sized(15, true));
    for (const HistorySection& section : sections) {
      out << std::make_shared<PdfSpacer>(6) << exportLine(section.title, fa, PdfTextStyle::sized(11, true));
      for (const QString& line : section.lines)
        out << pdfStoredText(QStringLiteral("• ") + line, fa, PdfTextStyle::sized(10.5));
    }
  }
  for (const Interview& interview : data.interviews) {
    const InterviewReportState state = data.reportOf(interview);
    out << std::make_shared<PdfSpacer>(16)
        << exportLine(pick(fa, u"Pre-visit interview", u"مصاحبهٔ پیش از ویزیت") + listSeparator(fa) +
                          AppDate::formatAtFor(interview.startedAt, fa),
                      fa, PdfTextStyle::sized(15, true));
    if (const std::optional<TombstoneInfo> erased = state.tombstone()) {
      out << exportLine(erasedLine(erased->deletedAt, fa), fa, PdfTextStyle::sized(10.5));
      continue;
    }
    out << InterviewReportPdf::reportBlocks(state, fa);
  }
  return out;
}

std::shared_ptr<PdfDocument> InterviewExport::document(const InterviewExportData& data, bool fa,
                                                       const std::optional<QByteArray>& logo, const DateTime& today) {
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), fa ? Qt::RightToLeft : Qt::LeftToRight);
  const QString title = pick(fa, u"Pre-visit interviews", u"مصاحبه‌های پیش از ویزیت");
  doc->setTitle(title);
  doc->add(PdfLetterhead::block(logo, std::nullopt, fa));
  doc->add(std::make_shared<PdfSpacer>(8));
  doc->add(exportLine(title, fa, PdfTextStyle::sized(20, true)));
  if (!data.patientName.trimmed().isEmpty())
    doc->add(pdfStoredText(data.patientName.trimmed(), fa, PdfTextStyle::sized(14, true)));
  for (const PdfElementPtr& e : blocks(data, fa)) doc->add(e);
  doc->add(std::make_shared<PdfSpacer>(16));
  doc->add(exportLine(AppDate::formatAtFor(today, fa, true), fa, PdfTextStyle::sized(9)));
  return doc;
}

QCoro::Task<std::shared_ptr<PdfDocument>> InterviewExport::pdf(InterviewExportData data, bool fa) {
  const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
  co_return document(data, fa, logo, DateTime::now());
}

// ---- the page

PatientInterviewsPage::PatientInterviewsPage(QString patientId, PatientInterviewsDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("patientInterviewsPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 0);
  outer->setSpacing(0);
  const DetailPageBar top = addDetailPageBar(this, outer, QStringLiteral("/patients/") + patientId_);
  export_ = new IconButton(
      AppIconKind::download,
      [this] { startDetached(exportPdf(), kInterviewsTag, QStringLiteral("export the interviews")); }, QString());
  export_->setObjectName(QStringLiteral("interviews:export"));
  top.row->addWidget(export_);
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 680);
  outer->addWidget(scroller, 1);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 24);
  col->setSpacing(10);
  empty_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  empty_->setObjectName(QStringLiteral("interviews:empty"));
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  col->addWidget(empty_);
  history_ = new InterviewHistoryCard;
  col->addWidget(history_);
  tiles_ = new QVBoxLayout;
  tiles_->setSpacing(10);
  col->addLayout(tiles_);
  col->addStretch(1);

  if (deps_.interviews) {
    interviewsWatch_ = deps_.interviews->watchForPatient(patientId_);
    connect(interviewsWatch_.get(), &ValueWatchBase::updated, this, [this] {
      if (!itemsWatch_ && interviewsWatch_->value() && !interviewsWatch_->value()->empty()) {
        itemsWatch_ = deps_.interviews->watchItemsForPatient(patientId_);
        connect(itemsWatch_.get(), &ValueWatchBase::updated, this, &PatientInterviewsPage::render);
      }
      render();
    });
  }
  render();
}

PatientInterviewsPage::~PatientInterviewsPage() = default;

void PatientInterviewsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) render();
}

QWidget* PatientInterviewsPage::tileOf(const QString& interviewId) const {
  return findChild<QWidget*>(QStringLiteral("interviews:tile:") + interviewId);
}

void PatientInterviewsPage::render() {
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  setWindowTitle(pick(fa, u"Pre-visit interviews", u"مصاحبه‌های پیش از ویزیت"));
  export_->setTip(pick(fa, u"Export the interviews", u"خروجی مصاحبه‌ها"));
  clearLayout(tiles_);
  const std::optional<std::vector<Interview>> interviews =
      interviewsWatch_ ? interviewsWatch_->value() : std::optional<std::vector<Interview>>();
  empty_->setVisible(interviews && interviews->empty());
  empty_->setText(pick(fa, u"No pre-visit interviews yet", u"هنوز مصاحبهٔ پیش از ویزیتی نیست"));
  if (!interviews || interviews->empty()) {
    history_->hide();
    return;
  }
  const std::vector<InterviewItem> items =
      itemsWatch_ && itemsWatch_->value() ? *itemsWatch_->value() : std::vector<InterviewItem>();
  const InterviewHistory history = interviewHistory(*interviews, items);
  history_->setHistory(history, fa);
  history_->setVisible(!history.isEmpty());
  for (const Interview& interview : *interviews) {
    auto* tile = new ListRow(interviewKindLabel(t, interview.kind));
    tile->setObjectName(QStringLiteral("interviews:tile:") + interview.id);
    QString sub = AppDate::formatAt(this, interview.startedAt);
    if (interview.flags.contains(QStringLiteral("tombstone")))
      sub += listSeparator(fa) + pick(fa, u"Deleted at the patient's request", u"حذف به درخواست بیمار");
    tile->setSubtitle(sub);
    tile->setLeading(new ThemedIcon(AppIconKind::supportAgent, 20, &OrvaneColors::brand));
    tile->setTappable(true);
    connect(tile, &ListRow::tapped, this, [this, id = interview.id] { open(id); });
    tiles_->addWidget(tile);
  }
}

void PatientInterviewsPage::open(const QString& interviewId) {
  if (Router* router = RouterView::of(this))
    startDetached(router->push(QStringLiteral("/interviews/") + interviewId), kInterviewsTag,
                  QStringLiteral("open a report"));
}

QCoro::Task<> PatientInterviewsPage::exportPdf() {
  QPointer<PatientInterviewsPage> self(this);
  const bool fa = AppDate::isFa(this);
  if (!deps_.interviews || !deps_.patients || !deps_.presentPdf || !deps_.audit) co_return;
  if (!deps_.mayExport || !deps_.mayExport()) {
    showAppNotice(
        this,
        pick(
            fa, u"Only a member who may read this patient's chart can export the interviews.",
            u"فقط کسی که حق دیدن پروندهٔ این بیمار را دارد می‌تواند از مصاحبه‌ها خروجی بگیرد."));
    co_return;
  }
  // The file leaves the encrypted store: the member says so first.
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("exportInterviewsQuestion"),
      pick(fa, u"Export the interviews as a PDF?", u"از مصاحبه‌ها PDF گرفته شود؟"),
      pick(
          fa,
          u"The PDF holds everything this patient said in their interviews and is saved unencrypted in your "
          u"Downloads folder: anyone who can use this computer's account can open it. Keep it only as long as you "
          u"need it.",
          u"این PDF همهٔ گفته‌های بیمار در مصاحبه‌ها را دارد و بی‌رمز در پوشهٔ دانلودها ذخیره می‌شود: هر کس با این "
          u"حساب کامپیوتر کار کند می‌تواند بازش کند. فقط تا وقتی لازم دارید نگهش دارید."),
      {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("exportInterviews:cancel")},
       {pick(fa, u"Export", u"خروجی"), QStringLiteral("exportInterviews:yes")}});
  if (!self || answer != 1) co_return;
  try {
    InterviewExportData data = co_await InterviewExportData::load(*deps_.interviews, *deps_.patients, patientId_);
    if (!self) co_return;
    co_await deps_.audit(patientId_);
    if (!self) co_return;
    co_await deps_.presentPdf([data, fa]() { return InterviewExport::pdf(data, fa); });
  } catch (const std::exception& e) {
    AppLogger::failure(kInterviewsTag, QStringLiteral("export failed"), e);
    if (self)
      showAppNotice(this,
                    pick(fa, u"The export could not be made. Try again.", u"خروجی ساخته نشد. دوباره امتحان کنید."));
  }
}

}  // namespace qiv
