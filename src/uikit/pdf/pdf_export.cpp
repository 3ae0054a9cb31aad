#include "uikit/pdf/pdf_export.h"

#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/isolated_path.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/within_limit.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QRegularExpression>

namespace qiv {

namespace {

// The work's result, or TimeoutException once the limit passes. `operation`
// is held by value: it names the timeout after the work has waited.
template <typename T>
QCoro::Task<T> resultWithin(std::function<QCoro::Task<T>()> work, std::chrono::milliseconds limit, QString operation) {
  std::optional<T> result = co_await withinLimit<T>(std::move(work), limit);
  if (!result) throw TimeoutException(operation);
  co_return std::move(*result);
}

// Where a saved-file notice goes when no window of the app is active: the
// user switched to the viewer the file was just opened in, or to another
// program while it was being built. The app's main window, else any window
// of it on screen; dialogs, menus and tips are not where a notice is looked for.
QWidget* windowOnScreen() {
  QWidget* any = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->windowType() != Qt::Window) continue;
    if (qobject_cast<QMainWindow*>(window)) return window;
    if (!any) any = window;
  }
  return any;
}

}  // namespace

PdfExport::PdfExport() : PdfExport(std::make_shared<FileHandover>()) {}

PdfExport::PdfExport(std::shared_ptr<FileHandover> handover)
    : handover_(handover ? std::move(handover) : std::make_shared<FileHandover>()),
      // The stamp is the clinic's day and time, as its staff read them.
      now_([] { return ClinicClock::wallNow(); }) {}

QCoro::Task<QString> PdfExport::present(DocumentBuilder buildDocument, QString fileStem) {
  const auto document = co_await resultWithin<std::shared_ptr<PdfDocument>>(std::move(buildDocument), limit_,
                                                                            QStringLiteral("PDF build"));
  if (!document) throw AppException(QStringLiteral("PDF build gave no document"));
  co_return deliver(document->toBytes(), fileStem);
}

QCoro::Task<QString> PdfExport::presentBytes(BytesProducer produceBytes, QString fileStem) {
  const QByteArray bytes =
      co_await resultWithin<QByteArray>(std::move(produceBytes), limit_, QStringLiteral("PDF build"));
  co_return deliver(bytes, fileStem);
}

QString PdfExport::deliver(const QByteArray& bytes, const QString& fileStem) {
  // Never replaces a file: a second document of the same name in the same
  // second gets a counter.
  const QString path = handover_->deliverNew(bytes, downloadFilename(fileStem, now_()));
  announce(path);
  return path;
}

QString PdfExport::savedText(const QString& path, bool fa) {
  const QFileInfo info(path);
  const QString folder = info.absoluteDir().dirName();
  // The file name is one word of the sentence: a line never breaks it at
  // its hyphens, where a Persian line put the hyphen at the wrong end.
  QString whole = info.fileName();
  whole.replace(u'-', QStringLiteral("-\u2060"));
  const QString name = isolatedPath(whole);
  return fa ? QStringLiteral("%1 در پوشهٔ %2 ذخیره شد").arg(name, isolatedPath(folder))
            : QStringLiteral("%1 saved to %2").arg(name, isolatedPath(folder));
}

void PdfExport::announce(const QString& path) {
  QWidget* host = noticeHost_ ? noticeHost_() : QApplication::activeWindow();
  if (!host) host = windowOnScreen();
  if (!host) return;
  // A window given no language of its own (the main window, made before the
  // chosen one was read) speaks the app's, which the app keeps as the default.
  const QLocale language = host->isWindow() && !host->testAttribute(Qt::WA_SetLocale) ? QLocale() : host->locale();
  const bool fa = language.language() == QLocale::Persian;
  NoticeRequest request;
  request.message = savedText(path, fa);
  request.durationMs = 8000;
  // The notice outlives an exporter made for one document: it keeps the handover.
  std::shared_ptr<FileHandover> handover = handover_;
  request.action = NoticeAction{fa ? QStringLiteral("باز کردن") : QStringLiteral("Open"),
                                [handover, path] { handover->handOver(path); }};
  std::shared_ptr<FileOpener> opener = handover_->sharedOpener();
  request.secondAction =
      NoticeAction{fa ? QStringLiteral("نمایش در پوشه") : QStringLiteral("Show in folder"), [opener, path] {
                     if (opener) opener->showInFolder(path);
                   }};
  showAppNotice(host, request);
}

QString PdfExport::downloadFilename(const QString& fileStem, const QDateTime& time) {
  static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_-]+"));
  QString stem = fileStem.trimmed();
  if (stem.isEmpty()) stem = QStringLiteral("document");
  else stem.replace(others, QStringLiteral("_"));
  const QDate d = time.date();
  const QTime t = time.time();
  return QStringLiteral("%1-%2%3%4-%5%6%7.pdf")
      .arg(stem)
      .arg(d.year())
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'));
}

}  // namespace qiv
