#pragma once

// The screen on which staff bring the clinic's existing patients across from
// a spreadsheet: the chooser, the spinner while the file is read, the review
// with the import bar, the progress with its stop question, and the summary.
// One state holder for the page's lifetime; every view follows its state.

#include "presentation/features/patients/import/import_row_views.h"
#include "presentation/features/patients/import/patient_import_cubit.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/route.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QListView;
class QProgressBar;
class QStackedWidget;

namespace qiv {

class EmptyState;
class HelpGuideButton;
class HelpGuides;
class ImportCsvSaver;
class ImportColumnsSection;
class ImportReviewDelegate;
class ImportReviewModel;
class SegmentedChoice;
class OrvaneButton;

// The open-file dialog of the import: the chosen path, or none. The
// composition root registers the desktop dialog; tests give paths.
struct ImportFilePicker {
  std::function<std::optional<QString>(QWidget* parent)> pick;
};

struct PatientImportDeps {
  PatientRepository* patients = nullptr;
  const ClinicSession* session = nullptr;
  // Saves the problem rows where the user chooses; without it they are not offered.
  const ImportCsvSaver* saver = nullptr;
  // The platform's open-file dialog: the chosen path, or none.
  std::function<std::optional<QString>(QWidget* parent)> pickFile;
  HelpGuides* help = nullptr;
};

class PatientImportPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  explicit PatientImportPage(PatientImportDeps deps, QWidget* parent = nullptr);
  ~PatientImportPage() override;

  PatientImportCubit* cubit() const { return cubit_; }
  const PatientImportState& state() const { return cubit_->state(); }

  // Opens the file dialog and reads the chosen file; nothing when none is chosen.
  QCoro::Task<> chooseFile();
  // Asks whether to stop the write; stops it on yes.
  QCoro::Task<> confirmStop();
  QCoro::Task<> saveRows();
  // While the write runs the page stays, and the stop question opens instead.
  QCoro::Task<bool> confirmLeaving() override;

  // The view of the stage now shown, and its parts.
  QWidget* shownView() const;
  EmptyState* chooser() const { return chooser_; }
  QLabel* fileErrorLabel() const { return fileError_; }
  QWidget* workingView() const { return working_; }
  QWidget* reviewView() const { return review_; }
  QWidget* progressView() const { return progress_; }
  QWidget* summaryView() const { return summary_; }
  QWidget* importBar() const { return importBar_; }
  OrvaneButton* importButton() const { return importButton_; }
  QLabel* blockLabel() const { return blockText_; }
  QLabel* progressLabel() const { return progressText_; }
  QProgressBar* progressBar() const { return progressBar_; }
  OrvaneButton* stopButton() const { return stopButton_; }
  QLabel* headline() const { return headline_; }
  // Whether the summary shows the warning sign instead of the check mark.
  bool summaryWarns() const { return summaryWarns_; }
  QListView* reviewRows() const { return rows_; }
  ImportReviewModel* reviewModel() const { return model_; }
  ImportReviewDelegate* reviewDelegate() const { return delegate_; }
  ImportColumnsSection* columnsSection() const { return columns_; }
  // The filter chip of a filter ("import-filter-<filter>"), null when not shown.
  OrvaneButton* filterChip(ImportRowFilter filter) const;
  QCheckBox* giveFileNumbers() const { return giveNumbers_; }
  QLabel* giveFileNumbersSubtitle() const { return giveNumbersSubtitle_; }
  SegmentedChoice* dateOrderChoice() const { return dateOrder_; }
  // The stop question while it is open.
  QDialog* stopDialog() const { return stopDialog_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildChooser();
  QWidget* buildReview();
  QWidget* buildProgress();
  QWidget* buildSummary();
  QWidget* buildImportBar();
  void relabel();
  void render();
  void renderReview(const PatientImportState& s);
  void renderSummary(const PatientImportState& s);
  void renderChips();
  void renderDateQuestion(const PatientImportState& s, bool busy);
  int readyTotal() const;
  void startPick();
  void startSave();

  PatientImportDeps deps_;
  PatientImportCubit* cubit_;
  ThemedLabel* title_ = nullptr;
  OrvaneButton* back_ = nullptr;
  HelpGuideButton* helpButton_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  // Chooser.
  QWidget* chooserPane_ = nullptr;
  EmptyState* chooser_ = nullptr;
  ThemedLabel* chooserHint_ = nullptr;
  QWidget* fileErrorRow_ = nullptr;
  QLabel* fileErrorIcon_ = nullptr;
  ThemedLabel* fileError_ = nullptr;
  QWidget* working_ = nullptr;
  // Review.
  QWidget* review_ = nullptr;
  ThemedLabel* reviewFile_ = nullptr;
  OrvaneButton* anotherFile_ = nullptr;
  QWidget* checking_ = nullptr;
  ThemedLabel* checkingText_ = nullptr;
  ThemedLabel* whatWillHappen_ = nullptr;
  OrvaneButton* reviewSave_ = nullptr;
  ThemedLabel* noRows_ = nullptr;
  QListView* rows_ = nullptr;
  ImportReviewModel* model_ = nullptr;
  ImportReviewDelegate* delegate_ = nullptr;
  ImportColumnsSection* columns_ = nullptr;
  bool columnsOpen_ = false;
  QStringList samples_;  // one example per column of the file under review
  QList<OrvaneButton*> chips_;
  QWidget* dateQuestion_ = nullptr;
  ThemedLabel* dateHeading_ = nullptr;
  ThemedLabel* dateSample_ = nullptr;
  SegmentedChoice* dateOrder_ = nullptr;
  QString dateOrderKey_;             // what the date chips were made for
  std::optional<int> jalaliColumn_;  // the date column last examined
  bool jalaliDates_ = false;
  QWidget* giveNumbersRow_ = nullptr;
  QCheckBox* giveNumbers_ = nullptr;
  ThemedLabel* giveNumbersSubtitle_ = nullptr;
  const void* reviewedRows_ = nullptr;  // the rows the review was opened for
  // Progress.
  QWidget* progress_ = nullptr;
  ThemedLabel* progressText_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  OrvaneButton* stopButton_ = nullptr;
  // Summary.
  QWidget* summary_ = nullptr;
  QLabel* summaryIcon_ = nullptr;
  ThemedLabel* headline_ = nullptr;
  ThemedLabel* stopLine_ = nullptr;
  ThemedLabel* failedLine_ = nullptr;
  ThemedLabel* mutedLines_ = nullptr;
  OrvaneButton* showSkipped_ = nullptr;
  OrvaneButton* summarySave_ = nullptr;
  OrvaneButton* viewPatients_ = nullptr;
  OrvaneButton* another_ = nullptr;
  bool summaryWarns_ = false;
  // Import bar.
  QWidget* importBar_ = nullptr;
  ThemedLabel* blockText_ = nullptr;
  OrvaneButton* importButton_ = nullptr;
  // The stop question and its text, kept current while it is open.
  QPointer<QDialog> stopDialog_;
  QPointer<QLabel> stopText_;
};

}  // namespace qiv
