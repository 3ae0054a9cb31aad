/*
 * Lets the user export the clinic's data, either the records alone or everything with its files.
 * Both ways first ask for confirmation when the device's copy may be stale, then block the card's
 * buttons until the export ends. The full export runs inside ClinicExportDialog, which shows
 * progress, takes a cancel request and keeps an outcome that the card reads after the dialog
 * closes. The work is done in coroutines that can outlive their widgets, so guarded pointers are
 * tested after the waits before members are used again.
 */
#include "presentation/features/settings/export_data_card.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/files/file_handover.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/glass_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kTag = QStringLiteral("ClinicExport");

// Formats by the language of the sentence around it, so a number in a Persian text follows the fa
// locale.
QString count(bool fa, int n) {
  return NumberFormat::decimal(fa ? QStringLiteral("fa") : QStringLiteral("en_US")).format(n);
}

// The end of an export says where the file went, and offers its folder.
NoticeRequest savedNotice(bool fa, const QString& lead, const QString& path, FileHandover* handover) {
  NoticeRequest request;
  request.message = lead + u' ' + PdfExport::savedText(path, fa) + u'.';
  request.durationMs = 8000;
  // Without a handover or an opener the notice still tells the path, but has no button.
  if (handover && handover->sharedOpener()) {
    // The action holds its own share of the opener, because the notice can be clicked after the
    // card that made it is gone.
    std::shared_ptr<FileOpener> opener = handover->sharedOpener();
    request.action =
        NoticeAction{pick(fa, u"Show in folder", u"نمایش در پوشه"), [opener, path] { opener->showInFolder(path); }};
  }
  return request;
}

QString failedText(bool fa) {
  return pick(fa, u"Couldn't export the data. Try again.", u"خروجی گرفتن ناموفق بود. دوباره تلاش کنید.");
}

}  // namespace

// Files missing for being offline take precedence, since the user can do something about them:
// with 2 offline and 1 missing for another reason, the notice speaks of the 2. Persian uses one
// sentence for every count, while English has a separate one for a single file.
QString exportDoneNotice(bool fa, const ExportFilesReport& report) {
  const int offline = report.missingFor(ExportFileMissing::offline);
  if (offline > 0) {
    if (fa)
      return QStringLiteral("خروجی آماده شد. ") + count(fa, offline) +
             QStringLiteral(
                 " فایل فقط در فضای ابری است و دانلود نشد؛ برای آوردنشان، وقتی آنلاین هستید دوباره "
                 "خروجی بگیرید.");
    if (offline == 1)
      return QStringLiteral(
          "Export ready. 1 file is only in the cloud and couldn't be downloaded — export again when "
          "you're online to include it.");
    return QStringLiteral("Export ready. ") + count(fa, offline) +
           QStringLiteral(
               " files are only in the cloud and couldn't be downloaded — export again when you're online "
               "to include them.");
  }
  // No file is missing for being offline from here on, so this total covers the other reasons and
  // the text points to the list in the export.
  const int missing = int(report.missing.size());
  if (missing == 0) return pick(fa, u"Export ready.", u"خروجی آماده شد.");
  if (fa)
    return QStringLiteral("خروجی آماده شد. ") + count(fa, missing) +
           QStringLiteral(" فایل در آن نیامد؛ فهرستشان در files.json داخل خروجی هست.");
  if (missing == 1)
    return QStringLiteral("Export ready. 1 file couldn't be included — files.json in the export lists it.");
  return QStringLiteral("Export ready. ") + count(fa, missing) +
         QStringLiteral(" files couldn't be included — files.json in the export lists them.");
}

// Returns nothing when there has been a sync and no change is waiting, which means the export may
// go ahead unasked. Otherwise each reason adds its own paragraph: never synced with 2 unsynced and
// 1 parked change gives two paragraphs, the second counting 3.
std::optional<QString> staleExportQuestion(bool fa, const ExportSyncState& state) {
  // Parked changes count as well, as they too have not reached the server.
  const int pending = state.unsyncedChanges + state.parkedChanges;
  if (state.lastSyncedAt && pending == 0) return std::nullopt;
  QStringList paragraphs;
  if (!state.lastSyncedAt)
    paragraphs << pick(fa,
                       u"This device hasn't completed a sync since the app opened — the file may miss changes made on "
                       u"your other devices.",
                       u"این دستگاه از وقتی برنامه باز شده یک بار هم کامل همگام نشده است؛ ممکن است تغییرهای "
                       u"دستگاه‌های دیگر در فایل نباشد.");
  if (pending > 0) {
    if (fa)
      paragraphs << count(fa, pending) + QStringLiteral(
                                             " تغییرِ این دستگاه هنوز به سرور نرسیده است؛ در فایل هست، اما روی "
                                             "دستگاه‌های دیگر نیست.");
    else if (pending == 1)
      paragraphs << QStringLiteral(
          "1 change made on this device hasn't reached the server yet — it is in the file, "
          "but not on your other devices.");
    else
      paragraphs << count(fa, pending) +
                        QStringLiteral(
                            " changes made on this device haven't reached the server yet — they are in "
                            "the file, but not on your other devices.");
  }
  return paragraphs.join(QStringLiteral("\n\n"));
}

// ---- the progress dialog

ClinicExportDialog::ClinicExportDialog(ClinicDataExport& exporter, QWidget* parent)
    : QDialog(parent), exporter_(exporter) {
  setObjectName(QStringLiteral("clinicExport:dialog"));
  setModal(true);
  setMinimumWidth(420);
  applyDialogLook(this);
  followScreen(this, parent);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 20);
  v->setSpacing(12);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  v->addWidget(title_);
  stage_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, this);
  stage_->setObjectName(QStringLiteral("clinicExport:stage"));
  v->addWidget(stage_);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setObjectName(QStringLiteral("clinicExport:bar"));
  v->addWidget(bar_);
  hint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  hint_->setWordWrap(true);
  v->addWidget(hint_);
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { cancel(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("clinicExport:cancel"));
  v->addWidget(cancel_, 0, Qt::AlignTrailing);
  // Gives showProgress() a first value to draw. It is published before the connection below, so
  // the first drawing is left to retranslate(), once all the labels and the button exist.
  progress_.publish({ClinicExportStage::records, 0, 0});
  connect(&progress_, &ValueWatchBase::updated, this, [this] { showProgress(); });
  retranslate();
}

ClinicExportDialog::~ClinicExportDialog() {
  // A dialog that goes first stops the export; after its end this does nothing.
  cancelToken_.cancel();
}

// Asked anew each time instead of being stored, so a language change while the export runs reaches
// the next text that is set.
bool ClinicExportDialog::fa() const { return AppDate::isFa(this); }

void ClinicExportDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // A change event can come while the constructor is still at work, before there is a stage label
  // to write to.
  if (stage_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void ClinicExportDialog::retranslate() {
  const bool persian = fa();
  setWindowTitle(pick(persian, u"Exporting the clinic", u"در حال گرفتن خروجی مطب"));
  title_->setText(windowTitle());
  hint_->setText(pick(persian, u"Keep the app open until it's done.", u"تا پایان کار، برنامه را باز نگه دارید."));
  cancel_->setText(pick(persian, u"Cancel", u"انصراف"));
  // The stage line holds translated words too, so it is rebuilt from the last published progress.
  showProgress();
}

QString ClinicExportDialog::stageText() const { return stage_->text(); }

// Draws from the last published value alone, so it can be called at any time, by a progress update
// or by a language change.
void ClinicExportDialog::showProgress() {
  const bool persian = fa();
  const ClinicExportProgress p = progress_.value().value_or(ClinicExportProgress{});
  switch (p.stage) {
    case ClinicExportStage::records:
      stage_->setText(pick(persian, u"Gathering the records…", u"در حال جمع‌آوری سوابق…"));
      break;
    case ClinicExportStage::files:
      stage_->setText(pick(persian, u"Adding files: ", u"افزودن فایل‌ها: ") + count(persian, p.done) +
                      pick(persian, u" of ", u" از ") + count(persian, p.total));
      break;
    case ClinicExportStage::finishing:
      stage_->setText(pick(persian, u"Finishing the file…", u"در حال تکمیل فایل…"));
      break;
  }
  // Only the files stage has a known total: 3 of 12 gives the range 0 to 12 with the value 3. The
  // other stages, and a files stage with a total of 0, use the range 0 to 0, which QProgressBar
  // shows as a moving busy bar.
  if (p.stage == ClinicExportStage::files && p.total > 0) {
    bar_->setRange(0, p.total);
    bar_->setValue(p.done);
  } else {
    bar_->setRange(0, 0);
  }
}

// QDialog sends both of them here, and the empty body keeps the dialog open. It therefore closes
// through the accept() at the end of run().
void ClinicExportDialog::reject() {
  // Escape and the window's close leave a running export alone.
}

// Only asks the export to stop. The dialog stays open, with the button off, until the exporter
// reacts and run() closes it. An export that completes in spite of the request still counts as
// built.
void ClinicExportDialog::cancel() {
  cancel_->setEnabled(false);
  cancelToken_.cancel();
}

// Returns without waiting for the export; the caller learns of the end by the dialog closing and
// then reads outcome().
void ClinicExportDialog::start() { startDetached(run(), kTag, QStringLiteral("clinic export")); }

// Turns each way the export can end into an outcome: a result, a stop or a stored exception.
// Nothing is thrown on to the caller, which sorts out the error later.
QCoro::Task<> ClinicExportDialog::run() {
  QPointer<ClinicExportDialog> self(this);
  // Collected in a local first, because the dialog and its members may be gone when the wait ends.
  ClinicExportOutcome outcome;
  try {
    ClinicExportResult result = co_await exporter_.buildEverything(cancelToken_, &progress_);
    outcome.kind = ClinicExportOutcome::Kind::built;
    outcome.result = std::move(result);
  } catch (const ClinicExportCancelled&) {
    outcome.kind = ClinicExportOutcome::Kind::stopped;
  } catch (...) {
    outcome.kind = ClinicExportOutcome::Kind::failed;
    outcome.error = std::current_exception();
  }
  if (!self) co_return;
  // Set before accept(), as whoever waits for the dialog reads the outcome once it has closed. The
  // dialog is accepted after a stop or a failure too, so its result code says nothing about
  // success.
  outcome_ = std::move(outcome);
  accept();
}

// ---- the card

ExportDataCard::ExportDataCard(ClinicDataExport& exporter, FileHandover* handover, bool fa, QWidget* parent)
    : SettingsCard(AppIconKind::download, pick(fa, u"Export clinic data", u"خروجی داده‌های مطب"),
                   std::nullopt, parent),
      exporter_(exporter),
      handover_(handover),
      fa_(fa) {
  setObjectName(QStringLiteral("settings:exportData"));
  auto* text = new ThemedLabel(
      pick(
          fa,
          u"Download the whole clinic as one ZIP file: patients, appointments, clinical records, billing and "
          u"settings, with every x-ray, photo, signature and document. Files this device doesn't have are downloaded "
          u"first. Offline, it holds everything on this device and lists what it couldn't include. The file also "
          u"says when it was made and what hadn't synced yet.",
          u"کل مطب را در یک فایل ZIP بگیرید: بیماران، نوبت‌ها، پرونده‌های بالینی، امور مالی و تنظیمات، همراه با "
          u"همهٔ رادیوگرافی‌ها، عکس‌ها، امضاها و اسناد. فایل‌هایی که روی این دستگاه نیستند اول دانلود می‌شوند. "
          u"بدون اینترنت، هرچه روی این دستگاه هست در آن می‌آید و آنچه نیامده فهرست می‌شود. در فایل نوشته می‌شود "
          u"کِی ساخته شده و چه چیزهایی هنوز همگام نشده بود."),
      &OrvaneText::body, &OrvaneColors::inkSoft, this);
  text->setWordWrap(true);
  body()->addWidget(text);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  // The click starts a coroutine and returns at once, so the window stays responsive while the
  // export runs.
  everything_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, pick(fa, u"Export everything", u"خروجی از همه‌چیز"),
      [this] { startDetached(exportEverything(), kTag, QStringLiteral("export everything")); }, AppIconKind::download,
      this);
  everything_->setObjectName(QStringLiteral("exportData:everything"));
  records_ = new OrvaneButton(
      OrvaneButton::Variant::text, pick(fa, u"Records only", u"فقط سوابق"),
      [this] { startDetached(exportRecords(), kTag, QStringLiteral("export records")); }, std::nullopt, this);
  records_->setObjectName(QStringLiteral("exportData:records"));
  actions->addWidget(everything_);
  actions->addWidget(records_);
  actions->addStretch(1);
  body()->addLayout(actions);
}

// Switches both buttons together, so that neither export can be started from the card while the
// other is running.
void ExportDataCard::setBusy(bool busy) {
  busy_ = busy;
  everything_->setBusy(busy);
  everything_->setEnabled(!busy);
  records_->setEnabled(!busy);
}

// True means the export may start. That is also the answer when the sync facts can't be read or
// give no reason to ask; false means the user declined or the card is gone.
QCoro::Task<bool> ExportDataCard::confirmStale() {
  QPointer<ExportDataCard> self(this);
  // Stays empty when reading fails. The question is only a courtesy, so a failure is logged and
  // doesn't hold the export back.
  std::optional<ExportSyncState> state;
  try {
    state = co_await exporter_.currentSyncState();
  } catch (const std::exception& e) {
    AppLogger::info(kTag,
                    QStringLiteral("sync facts unread, exporting without asking: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return false;
  if (!state) co_return true;
  const std::optional<QString> question = staleExportQuestion(fa_, *state);
  if (!question) co_return true;
  // Belongs to the window and not to the card, so it isn't destroyed along with a card that is
  // made again while the question is open.
  auto* box = new QMessageBox(window());
  box->setObjectName(QStringLiteral("exportData:stale"));
  followScreen(box, this);
  box->setWindowTitle(pick(fa_, u"Export this device's copy?", u"خروجی از نسخهٔ همین دستگاه؟"));
  box->setText(box->windowTitle());
  box->setInformativeText(*question);
  QPushButton* go = box->addButton(pick(fa_, u"Export anyway", u"همین حالا خروجی بگیر"), QMessageBox::AcceptRole);
  box->addButton(pick(fa_, u"Cancel", u"انصراف"), QMessageBox::RejectRole);
  // The "Export anyway" button is passed along as the one that counts as a yes.
  const bool confirmed = co_await runMessageBox(box, go);
  co_return confirmed&& self;
}

QCoro::Task<> ExportDataCard::exportRecords() {
  QPointer<ExportDataCard> self(this);
  if (busy_) co_return;
  // The order matters: the answer is awaited first and the card is tested after it, since it can
  // vanish while the question is open.
  if (!co_await confirmStale() || !self) co_return;
  setBusy(true);
  NoticeRequest notice;
  try {
    // Saved and opened by the file handover.
    const QString path = co_await exporter_.present();
    if (!self) co_return;
    notice = savedNotice(fa_, pick(fa_, u"Export ready.", u"خروجی آماده شد."), path, handover_);
  } catch (...) {
    AppLogger::failure(kTag, QStringLiteral("records export failed"), std::current_exception());
    notice.message = failedText(fa_);
  }
  if (!self) co_return;
  // The buttons are released before finished() is sent, so a listener finds the card ready for
  // another export.
  setBusy(false);
  showAppNotice(this, notice);
  Q_EMIT finished();
}

QCoro::Task<> ExportDataCard::exportEverything() {
  QPointer<ExportDataCard> self(this);
  if (busy_) co_return;
  if (!co_await confirmStale() || !self) co_return;
  setBusy(true);
  // The end of the export is told over the window even when this card was
  // made again meanwhile (its page follows the language). The ZIP, every
  // record and file of the clinic, stays where it was placed: only the
  // notice's "Show in folder" hands it on, when the member asks.
  const QPointer<QWidget> host = window();
  // This and the language are copied before the wait, because the card's members can't be read
  // after it if the card is gone. The handover is owned elsewhere and has to outlive the export.
  FileHandover* const handover = handover_;
  const bool fa = fa_;
  // A child of the window, so it survives the card but not the window. The guarded pointer shows
  // after the wait whether it still exists.
  QPointer<ClinicExportDialog> dialog = new ClinicExportDialog(exporter_, host);
  dialog->start();
  dialog->open();
  co_await dialogEnd(dialog);
  std::optional<ClinicExportOutcome> outcome;
  if (dialog) {
    // The outcome is copied out before the dialog is given up for deletion. The deletion is
    // deferred because the dialog's own code may still be on the call stack at this point.
    outcome = dialog->outcome();
    dialog->deleteLater();
  }
  NoticeRequest done;
  // The general failure text is the starting value, so it also covers a dialog that ended without
  // an outcome. The branches below replace it where they know more.
  QString notice = failedText(fa);
  if (outcome && outcome->kind == ClinicExportOutcome::Kind::built && outcome->result) {
    done = savedNotice(fa, exportDoneNotice(fa, outcome->result->report), outcome->result->path, handover);
  } else if (outcome && outcome->kind == ClinicExportOutcome::Kind::stopped) {
    notice = pick(fa, u"Export cancelled. Nothing was kept.", u"خروجی لغو شد. چیزی نگه داشته نشد.");
  } else if (outcome && outcome->error) {
    // The stored exception has to be thrown again to look at its type. One that doesn't derive
    // from std::exception leaves this false and is reported as a general failure.
    bool noSpace = false;
    try {
      std::rethrow_exception(outcome->error);
    } catch (const std::exception& e) {
      noSpace = ClinicExportArchive::isNoSpace(e);
    } catch (...) {
    }
    // A full disk is something the user can solve, so it gets its own advice and is logged as a
    // warning instead of a failure.
    if (noSpace) {
      AppLogger::warning(kTag, QStringLiteral("clinic export: disk full"));
      notice = pick(fa, u"Not enough space on this device for the export. Free some space and try again.",
                    u"فضای کافی روی این دستگاه برای خروجی نیست. کمی فضا آزاد کنید و دوباره تلاش کنید.");
    } else {
      AppLogger::failure(kTag, QStringLiteral("clinic export failed"), outcome->error);
    }
  }
  // Only a built export has filled in the request, along with its folder button and longer display
  // time. An empty message marks all the other endings, which take the plain text.
  if (done.message.isEmpty()) done.message = notice;
  if (host) showAppNotice(host, done);
  // Everything up to here works without the card. Only the buttons and the signal need it, so this
  // test comes after the notice.
  if (!self) co_return;
  setBusy(false);
  Q_EMIT finished();
}

}  // namespace qiv
