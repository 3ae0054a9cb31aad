/*
 * Runs a report page from its first show to its export. The first show sets the default range,
 * starts a read and subscribes to table changes; later reads come from a new range, Retry or a
 * debounced change. Each read takes a generation number, and its outcome is applied if no newer
 * read has started; present then picks the error, empty or body view from error_ and the value.
 * Coroutines here can outlive the page, so they hold a QPointer and test it before touching
 * members after a wait.
 */
#include "presentation/features/reports/report_page.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/local/database.h"
#include "l10n/app_localizations.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/report_pdf.h"
#include "uikit/router/page_back.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kReportsTag = QStringLiteral("Reports");

}  // namespace

// The exporter and the job are held by value in the coroutine, so they last through the wait even
// if the page that asked is closed. The render callback has its own copy of the job and touches no
// widget.
QCoro::Task<> deliverReportPdf(std::shared_ptr<PdfExport> exporter, ReportPdfJob job, QString fileStem) {
  co_await exporter->presentBytes(
      [job]() { return reportPdfOnWorker(job, PdfFonts::boldBytes(), PdfFonts::regularBytes()); }, fileStem);
}

QCoro::Task<> presentReportPdf(ReportPdfJob job, QString fileStem) {
  co_await deliverReportPdf(std::make_shared<PdfExport>(), std::move(job), std::move(fileStem));
}

// Builds the controls the period calls for, and the four stacked views, without reading anything:
// fetch is virtual and the derived page doesn't exist yet.
ReportPageFrame::ReportPageFrame(ReportFrameSetup setup, ReportFrameDeps deps, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), deps_(std::move(deps)) {
  // The ranges, pickers and print time call the clock without a test, so it must be filled in
  // here.
  if (!deps_.now) deps_.now = [] { return DateTime::now(); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, column, QStringLiteral("/reports"));
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("report:title"));
  // Beside Back, at the bar's start: after the bar's stretch it stood in
  // the middle of the row.
  bar.row->insertWidget(1, title_, 1);
  if (setup_.period == ReportPeriod::day) {
    dayButton_ = new AsyncIconButton(
        AppIconKind::eventAvailable, [this] { return pickDay(); }, QString());
    dayButton_->setObjectName(QStringLiteral("report:day"));
    bar.row->addWidget(dayButton_);
  }
  if (setup_.exports) {
    pdf_ = new AsyncIconButton(
        AppIconKind::pdf, [this] { return runExport(); }, QString());
    pdf_->setObjectName(QStringLiteral("report:pdf"));
    // Stays off until present finds a value that can be exported.
    pdf_->setEnabled(false);
    bar.row->addWidget(pdf_);
  }
  if (setup_.period == ReportPeriod::range) {
    rangeBar_ = new QWidget;
    auto* bar = new QVBoxLayout(rangeBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 8);
    fromButton_ = new QPushButton;
    fromButton_->setObjectName(QStringLiteral("report:from"));
    toButton_ = new QPushButton;
    toButton_->setObjectName(QStringLiteral("report:to"));
    auto* arrow = new ThemedLabel(QStringLiteral("→"), &OrvaneText::body, &OrvaneColors::inkMuted);
    arrow->setObjectName(QStringLiteral("report:arrow"));
    auto* ends = new QWidget;
    ends->setMaximumWidth(680);
    auto* endsRow = new QHBoxLayout(ends);
    endsRow->setContentsMargins(0, 0, 0, 0);
    endsRow->addWidget(fromButton_, 1);
    endsRow->addWidget(arrow);
    endsRow->addWidget(toButton_, 1);
    row->addWidget(ends, 1);
    row->addStretch(0);
    bar->addLayout(row);
    bar->addWidget(dividerLine(Qt::Horizontal));
    column->addWidget(rangeBar_);
    connect(fromButton_, &QPushButton::clicked, this,
            [this] { startDetached(pickEnd(true), kReportsTag, QStringLiteral("pick a report's first day")); });
    connect(toButton_, &QPushButton::clicked, this,
            [this] { startDetached(pickEnd(false), kReportsTag, QStringLiteral("pick a report's last day")); });
  }
  // The default picker works with DateTime, so days are converted on the way in and back; a
  // cancelled dialog stays an empty optional.
  if (!deps_.pickDay)
    deps_.pickDay = [](QWidget* context, QDate initial, ReportDayBounds bounds) -> QCoro::Task<std::optional<QDate>> {
      const auto day = [](QDate d) { return DateTime::local(d.year(), d.month(), d.day()); };
      const std::optional<DateTime> chosen =
          co_await pickDayWithin(context, day(initial), DateTime::now(), day(bounds.first), day(bounds.last));
      if (!chosen) co_return std::nullopt;
      co_return QDate(chosen->year(), chosen->month(), chosen->day());
    };
  auto* stackHost = new QWidget;
  stack_ = new QStackedLayout(stackHost);
  loading_ = new QWidget;
  auto* spin = new QVBoxLayout(loading_);
  spin->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  errorHost_ = new QWidget;
  errorColumn_ = new QVBoxLayout(errorHost_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::reports);
  body_ = new QWidget;
  bodyColumn_ = new QVBoxLayout(body_);
  bodyColumn_->setContentsMargins(0, 0, 0, 0);
  bodyColumn_->setSpacing(0);
  for (QWidget* w : {loading_, errorHost_, static_cast<QWidget*>(empty_), body_}) stack_->addWidget(w);
  column->addWidget(stackHost, 1);
  debounce_.setSingleShot(true);
  // Single shot, so a burst of changes leads to one read after the last of them.
  debounce_.setInterval(deps_.debounceMs);
  connect(&debounce_, &QTimer::timeout, this, &ReportPageFrame::reread);
  // Must come last: it sets texts on the title, the buttons and the empty view built above.
  retranslate();
}

// Cut here, while the members still exist: QObject drops its connections only after setup_ and
// debounce_, which the slot uses, are destroyed.
ReportPageFrame::~ReportPageFrame() { disconnect(watch_); }

bool ReportPageFrame::persian() const { return AppDate::isFa(this); }

void ReportPageFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the page again, after a tab switch for example, neither resets the range nor reads
  // anew.
  if (!started_) start();
}

void ReportPageFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LocaleChange) return;
  // A range left at its default starts where the month of the interface's
  // calendar starts: a Jalali month in Persian, a Gregorian one otherwise.
  if (started_ && !chosen_ && setup_.period == ReportPeriod::range) {
    if (const ReportRange fresh = defaultRange(); fresh != range_) {
      // The return below skips the common path, so the title and tooltips are translated here; the
      // body follows when the new read is presented.
      retranslate();
      showNewRange(fresh);
      return;
    }
  }
  retranslate();
  // No read is needed: the kept value is shown again, or the error view rebuilt, in the new
  // language.
  present();
}

void ReportPageFrame::retranslate() {
  const bool fa = persian();
  showPageTitle(this, title_, setup_.title.in(fa));
  if (pdf_) pdf_->setToolTip(pick(fa, u"Export PDF", u"خروجی PDF"));
  if (dayButton_) dayButton_->setToolTip(pick(fa, u"Select date", u"انتخاب تاریخ"));
  empty_->setTitle(setup_.emptyTitle.in(fa));
  empty_->setMessage(setup_.emptyMessage.in(fa));
  showRange();
}

void ReportPageFrame::showRange() {
  // Day and snapshot pages have no range buttons, and before the first show there is no valid
  // range to print.
  if (!fromButton_ || !range_.from.isValid()) return;
  const auto day = [](QDate d) { return DateTime::local(d.year(), d.month(), d.day()); };
  fromButton_->setText(AppDate::format(this, day(range_.from)));
  toButton_->setText(AppDate::format(this, day(range_.to)));
  // From the first day to the last, in the reading direction.
  if (auto* arrow = rangeBar_->findChild<ThemedLabel*>(QStringLiteral("report:arrow")))
    arrow->setText(persian() ? QStringLiteral("←") : QStringLiteral("→"));
}

QString ReportPageFrame::rangeText() const {
  return fromButton_ ? fromButton_->text() + QStringLiteral(" → ") + toButton_->text() : QString();
}

// Changes one end of the range and keeps the other. With 1 to 31 May on screen, the first day
// can't be put after 31 May, nor the last before 1 May.
QCoro::Task<> ReportPageFrame::pickEnd(bool start) {
  QPointer<ReportPageFrame> self(this);
  // Copied before the wait, so the limits offered and the end kept belong to the same range even
  // if range_ changes while the picker is open.
  const ReportRange at = range_;
  const QDate today = reportToday(deps_.now());
  const QDate initial = start ? at.from : at.to;
  const ReportDayBounds bounds = start ? reportDayBounds(initial, at.to, std::nullopt, today)
                                       : reportDayBounds(initial, std::nullopt, at.from, today);
  const std::optional<QDate> chosen = co_await deps_.pickDay(this, clampReportDay(initial, bounds), bounds);
  if (!self || !chosen) co_return;
  // The picker can be supplied from outside, so its answer is held to the bounds again.
  const QDate day = clampReportDay(*chosen, bounds);
  setRange(start ? ReportRange{day, at.to} : ReportRange{at.from, day});
}

// A day page stores its day as a range with both ends equal, which lets it share the reading and
// export path.
QCoro::Task<> ReportPageFrame::pickDay() {
  QPointer<ReportPageFrame> self(this);
  const QDate initial = range_.from;
  const ReportDayBounds bounds = reportDayBounds(initial, std::nullopt, std::nullopt, reportToday(deps_.now()));
  const std::optional<QDate> chosen = co_await deps_.pickDay(this, clampReportDay(initial, bounds), bounds);
  if (!self || !chosen) co_return;
  const QDate day = clampReportDay(*chosen, bounds);
  setRange({day, day});
}

ReportRange ReportPageFrame::defaultRange() const {
  const QDate today = reportToday(deps_.now());
  return setup_.period == ReportPeriod::range ? reportDefaultRange(today, persian(), setup_.monthsBack)
                                              : ReportRange{today, today};
}

void ReportPageFrame::start() {
  started_ = true;
  // Set before the read starts, because read passes range_ on to fetch.
  range_ = defaultRange();
  showRange();
  startDetached(read(true), kReportsTag, QStringLiteral("read a report"));
  listen();
}

// Without a database the page still reads on demand; it just doesn't follow changes.
void ReportPageFrame::listen() {
  if (!deps_.database) {
    AppLogger::warning(kReportsTag, QStringLiteral("report live re-read unavailable: no store"));
    return;
  }
  watch_ = connect(deps_.database, &Database::tablesChanged, this, [this](const QSet<QString>& tables) {
    if (tables.intersects(setup_.tables)) scheduleReread();
  });
}

// Starting a running timer restarts it: with 350 ms, changes at 0 and 200 ms give one read at 550
// ms.
void ReportPageFrame::scheduleReread() { debounce_.start(); }

void ReportPageFrame::reread() {
  if (busy_) {
    // A flag rather than a count: however many changes arrive during a read, one further read
    // picks them all up.
    again_ = true;
    return;
  }
  startDetached(read(false), kReportsTag, QStringLiteral("read a report again"));
}

void ReportPageFrame::retry() { reread(); }

void ReportPageFrame::setRange(const ReportRange& range) {
  chosen_ = true;
  showNewRange(range);
}

// Doesn't wait for a running read as reread does: the new read takes a higher generation and the
// older answer is dropped.
void ReportPageFrame::showNewRange(const ReportRange& range) {
  range_ = range;
  showRange();
  if (started_) startDetached(read(true), kReportsTag, QStringLiteral("read a report"));
}

// Reads the report and shows the outcome. A newView read shows the spinner at once; otherwise the
// figures on screen stay until the answer comes.
QCoro::Task<> ReportPageFrame::read(bool newView) {
  QPointer<ReportPageFrame> self(this);
  const int mine = ++generation_;
  busy_ = true;
  // Changes flagged before this point are covered by the read that starts now.
  again_ = false;
  // A new range starts the view over; a re-read keeps the figures shown
  // until the new ones arrive, except after an error.
  if (newView || error_ || !hasValue()) {
    error_ = nullptr;
    stack_->setCurrentWidget(loading_);
    if (pdf_) pdf_->setEnabled(false);
  }
  std::function<void()> apply;
  std::exception_ptr failure;
  try {
    apply = co_await fetch(range_);
  } catch (...) {
    // Held back until the check below, so the failure of an outdated read is neither logged nor
    // shown.
    failure = std::current_exception();
  }
  // If read 5 starts while read 4 is running, read 4 stops here and leaves busy_ set, since read 5
  // still owns it.
  if (!self || mine != generation_) co_return;
  busy_ = false;
  if (failure) {
    AppLogger::failure(kReportsTag, QStringLiteral("report read failed: ") + setup_.title.en, failure);
    error_ = failure;
  } else {
    error_ = nullptr;
    // Stores the value and fills the body; it uses the page, so it must stay behind the check
    // above.
    apply();
  }
  present();
  Q_EMIT readShown();
  if (again_) {
    again_ = false;
    // Queued through the event loop so this read finishes first; with the page as context, the
    // call is dropped if the page goes away.
    QTimer::singleShot(0, this, &ReportPageFrame::reread);
  }
}

// Chooses the view from the current state, for a finished read and for a language change alike. An
// error wins over an older value that is still kept.
void ReportPageFrame::present() {
  if (error_) {
    // takeAt hands over just the layout item, so the old error view has to be deleted separately.
    while (QLayoutItem* item = errorColumn_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    const bool fa = persian();
    // An unclassified failure gets the report's own wording; the other kinds use the app's shared
    // messages.
    const QString message = classifyError(error_) == AppErrorKind::unknown
                                ? pick(fa, u"Couldn't load this report.", u"این گزارش بارگیری نشد.")
                                : appErrorMessage(AppLocalizations::of(this), error_);
    auto* view = new ErrorView(
        message, [this] { retry(); }, pick(fa, u"Retry", u"تلاش دوباره"));
    view->setObjectName(QStringLiteral("report:error"));
    errorColumn_->addWidget(view);
    stack_->setCurrentWidget(errorHost_);
    if (pdf_) pdf_->setEnabled(false);
    return;
  }
  // With neither an error nor a value the first read is still running, and the spinner stays.
  if (!hasValue()) return;
  // In ReportPage this calls show again right after a read has already called it, so show must
  // replace what is on screen and never append.
  retranslateBody();
  stack_->setCurrentWidget(valueEmpty() ? static_cast<QWidget*>(empty_) : body_);
  if (pdf_) pdf_->setEnabled(valueExports());
}

bool ReportPageFrame::showsLoading() const { return stack_->currentWidget() == loading_; }
bool ReportPageFrame::showsError() const { return stack_->currentWidget() == errorHost_; }
bool ReportPageFrame::showsEmpty() const { return stack_->currentWidget() == empty_; }
bool ReportPageFrame::showsBody() const { return stack_->currentWidget() == body_; }
bool ReportPageFrame::pdfEnabled() const { return pdf_ && pdf_->isEnabled(); }
QString ReportPageFrame::title() const { return title_->text(); }

// Collects the labels inside the error view, one per line; empty while no error view has been
// built.
QString ReportPageFrame::errorText() const {
  const auto* view = errorHost_->findChild<ErrorView*>();
  if (!view) return {};
  QStringList texts;
  for (const QLabel* l : view->findChildren<QLabel*>()) texts << l->text();
  return texts.join(u'\n');
}

QCoro::Task<> ReportPageFrame::pressPdf() {
  // Follows the button's state, so nothing is exported while it is disabled or absent.
  if (pdf_ && pdf_->isEnabled()) co_await runExport();
}

QCoro::Task<> ReportPageFrame::runExport() {
  QPointer<ReportPageFrame> self(this);
  // Copied before the wait, so a range picked during the export doesn't alter the one handed over.
  const ReportRange range = range_;
  try {
    co_await exportValue(range);
  } catch (const std::exception& e) {
    // When the page has closed meanwhile there is nowhere to show a notice, and the failure ends
    // here.
    if (!self) co_return;
    AppLogger::error(kReportsTag, QStringLiteral("report PDF failed: ") + setup_.title.en, &e);
    showAppNotice(this, pick(persian(), u"Export failed", u"خروجی گرفتن ناموفق بود"));
    Q_EMIT exportFailed();
  }
}

}  // namespace qiv
