#pragma once

#include "data/export/clinic_data_export.h"
#include "presentation/features/settings/settings_card.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <exception>
#include <memory>
#include <optional>

class QProgressBar;

namespace qiv {

class FileHandover;
class OrvaneButton;
class ThemedLabel;

// How the progress dialog ended.
struct ClinicExportOutcome {
  enum class Kind { built, stopped, failed } kind = Kind::failed;
  std::optional<ClinicExportResult> result;
  std::exception_ptr error;
};

// The notice after a finished archive: whether files stayed only in the cloud
// (they win), else how many could not be included.
QString exportDoneNotice(bool fa, const ExportFilesReport& report);
// The question before an export of a copy that is not in step; none when the
// export may go ahead without asking.
std::optional<QString> staleExportQuestion(bool fa, const ExportSyncState& state);

// The modal dialog of a running whole-clinic export: its stage, a bar and
// Cancel. It closes only by itself, once the export has ended.
class ClinicExportDialog : public QDialog {
  Q_OBJECT

 public:
  // Takes its language from the window it opens over, and follows it.
  ClinicExportDialog(ClinicDataExport& exporter, QWidget* parent);
  ~ClinicExportDialog() override;

  // Starts the export; the dialog accepts itself when it ends.
  void start();
  const std::optional<ClinicExportOutcome>& outcome() const { return outcome_; }
  QString stageText() const;
  QProgressBar* bar() const { return bar_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  void cancel();

 protected:
  void reject() override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> run();
  void retranslate();
  void showProgress();
  bool fa() const;

  ClinicDataExport& exporter_;
  CancelToken cancelToken_;
  ClinicExportProgressWatch progress_;
  ThemedLabel* title_;
  ThemedLabel* hint_;
  ThemedLabel* stage_;
  QProgressBar* bar_;
  OrvaneButton* cancel_;
  std::optional<ClinicExportOutcome> outcome_;
};

// The data-and-privacy card that takes the clinic out: the whole clinic as a
// ZIP with its files, or the records alone.
class ExportDataCard : public SettingsCard {
  Q_OBJECT

 public:
  ExportDataCard(ClinicDataExport& exporter, FileHandover* handover, bool fa, QWidget* parent = nullptr);

  OrvaneButton* everythingButton() const { return everything_; }
  OrvaneButton* recordsButton() const { return records_; }
  bool busy() const { return busy_; }

 Q_SIGNALS:
  // After either export ended, however it ended (tests wait on it).
  void finished();

 private:
  QCoro::Task<> exportEverything();
  QCoro::Task<> exportRecords();
  // Whether the user wants to go on with this device's copy.
  QCoro::Task<bool> confirmStale();
  void setBusy(bool busy);

  ClinicDataExport& exporter_;
  FileHandover* handover_;
  bool fa_;
  bool busy_ = false;
  OrvaneButton* everything_;
  OrvaneButton* records_;
};

}  // namespace qiv
