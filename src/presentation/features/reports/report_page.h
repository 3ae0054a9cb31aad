#pragma once

// The frame of every report screen: the title, the period and its date
// control, the read of the report (again 350 ms after the last change of
// its tables, one read at a time and one more queued), the loading, error
// and no-data states and the PDF button. A page only configures it, through
// ReportPage<T> below.

#include "core/utils/date_time.h"
#include "presentation/features/reports/report_dates.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class AsyncIconButton;
class Database;
class EmptyState;
class PdfExport;
class ThemedLabel;
struct ReportPdfJob;

// Renders a report's PDF on a worker, then saves and opens it through
// `exporter` (the app's, over its file handover): how every report page
// delivers its PDF unless a test takes the job.
QCoro::Task<> deliverReportPdf(std::shared_ptr<PdfExport> exporter, ReportPdfJob job, QString fileStem);
// The same through a PDF export of its own, for a page given no delivery.
QCoro::Task<> presentReportPdf(ReportPdfJob job, QString fileStem);

// A text in both languages.
struct ReportText {
  QString en;
  QString fa;
  QString in(bool persian) const { return persian ? fa : en; }
};

struct ReportFrameSetup {
  ReportText title;
  ReportPeriod period = ReportPeriod::range;
  // The tables whose changes make the figures stale.
  QSet<QString> tables;
  // Months before the current one at which the default range starts.
  int monthsBack = 0;
  ReportText emptyTitle{QStringLiteral("No data for this period."),
                        QStringLiteral("داده‌ای برای این بازه نیست.")};
  ReportText emptyMessage{QStringLiteral("Pick a different date range to see results."),
                          QStringLiteral("برای دیدن نتیجه، بازهٔ زمانی دیگری انتخاب کنید.")};
  bool exports = false;
};

struct ReportFrameDeps {
  Database* database = nullptr;  // none: no live re-reads
  std::function<DateTime()> now;
  int debounceMs = 350;
  // Asks for a day within the bounds; none when cancelled (the Jalali dialog
  // in Persian, the month picker otherwise, by default).
  std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate initial, ReportDayBounds bounds)> pickDay;
};

class ReportPageFrame : public QWidget {
  Q_OBJECT
 public:
  ~ReportPageFrame() override;

  const ReportRange& range() const { return range_; }
  // A range the user chose: it stays when the language changes.
  void setRange(const ReportRange& range);
  // Reads again now, as the error view's Retry does.
  void retry();

  // What is shown, for tests.
  bool showsLoading() const;
  bool showsError() const;
  bool showsEmpty() const;
  bool showsBody() const;
  bool pdfEnabled() const;
  QString title() const;
  QString errorText() const;
  int readsStarted() const { return generation_; }
  // The page's clock, as its printed reports state it.
  DateTime printTime() const { return deps_.now(); }
  // Presses the PDF button; completes when the export ends.
  QCoro::Task<> pressPdf();
  // The range bar's "from" (start) or "to" button; completes when the
  // picker closes. The other end bounds the choice.
  QCoro::Task<> pickEnd(bool start);
  // The day button of a day page; completes when the picker closes.
  QCoro::Task<> pickDay();
  QString rangeText() const;

 Q_SIGNALS:
  // A read ended and the view shows its outcome.
  void readShown();
  void exportFailed();

 protected:
  ReportPageFrame(ReportFrameSetup setup, ReportFrameDeps deps, QWidget* parent);

  // Reads the report; the answer, run only while the read is the latest,
  // puts the value on screen.
  virtual QCoro::Task<std::function<void()>> fetch(ReportRange range) = 0;
  virtual bool valueEmpty() const = 0;
  virtual bool valueExports() const = 0;
  virtual bool hasValue() const = 0;
  virtual QCoro::Task<> exportValue(ReportRange range) = 0;
  // Texts follow the language.
  virtual void retranslateBody() {}

  // Where the page puts its body.
  QVBoxLayout* bodyColumn() const { return bodyColumn_; }
  // Reads again after the pause, as a change of its tables does.
  void scheduleReread();
  bool persian() const;

  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void start();
  ReportRange defaultRange() const;
  void showNewRange(const ReportRange& range);
  void listen();
  void reread();
  void showRange();
  QCoro::Task<> read(bool newView);
  QCoro::Task<> runExport();
  void present();
  void retranslate();

  ReportFrameSetup setup_;
  ReportFrameDeps deps_;
  ReportRange range_;
  bool started_ = false;
  // The range is no longer the default one of the interface's calendar.
  bool chosen_ = false;
  int generation_ = 0;
  bool busy_ = false;
  bool again_ = false;
  std::exception_ptr error_;
  QTimer debounce_;
  QMetaObject::Connection watch_;
  ThemedLabel* title_ = nullptr;
  AsyncIconButton* pdf_ = nullptr;
  AsyncIconButton* dayButton_ = nullptr;
  QWidget* rangeBar_ = nullptr;
  class QPushButton* fromButton_ = nullptr;
  class QPushButton* toButton_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* errorHost_ = nullptr;
  QVBoxLayout* errorColumn_ = nullptr;
  EmptyState* empty_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyColumn_ = nullptr;
};

// A report page over values of T.
template <typename T>
class ReportPage : public ReportPageFrame {
 public:
  struct Config {
    std::function<QCoro::Task<T>(ReportRange)> load;
    // Updates the body (built once by the page) in place.
    std::function<void(const T&, const ReportRange&)> show;
    std::function<bool(const T&)> isEmpty;
    std::function<QCoro::Task<>(QWidget*, std::shared_ptr<const T>, ReportRange)> exportPdf;
    std::function<bool(const T&)> canExport;
  };

  ReportPage(ReportFrameSetup setup, ReportFrameDeps deps, Config config, QWidget* parent = nullptr)
      : ReportPageFrame(
            [&] {
              setup.exports = bool(config.exportPdf);
              return std::move(setup);
            }(),
            std::move(deps), parent),
        config_(std::move(config)) {}

  const std::shared_ptr<const T>& value() const { return value_; }

 protected:
  QCoro::Task<std::function<void()>> fetch(ReportRange range) override {
    auto value = std::make_shared<const T>(co_await config_.load(range));
    co_return [this, value, range] {
      value_ = value;
      shownRange_ = range;
      if (config_.show) config_.show(*value_, range);
    };
  }
  bool hasValue() const override { return bool(value_); }
  bool valueEmpty() const override { return value_ && config_.isEmpty && config_.isEmpty(*value_); }
  bool valueExports() const override {
    if (!value_ || !config_.exportPdf) return false;
    return config_.canExport ? config_.canExport(*value_) : !valueEmpty();
  }
  QCoro::Task<> exportValue(ReportRange range) override {
    if (value_) co_await config_.exportPdf(this, value_, range);
  }
  void retranslateBody() override {
    if (value_ && config_.show) config_.show(*value_, shownRange_);
  }

 private:
  Config config_;
  std::shared_ptr<const T> value_;
  ReportRange shownRange_;
};

}  // namespace qiv
