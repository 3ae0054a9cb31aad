#pragma once

#include "presentation/features/chart/arch_chart.h"
#include "presentation/features/chart/odontogram_cubit.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace qiv {

class PdfExport;
class ReadOnlyNotice;
class ZoomableChart;

struct OdontogramPageOptions {
  QString patientName;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;  // the clinic's
  std::shared_ptr<PdfExport> pdfExport;                        // none: a default one
  // The clinic's numbering as it stands, whether the member may change the
  // clinic's settings, and how to make a numbering the clinic's. Without a
  // saver the chart never offers the change.
  std::function<ToothNumberingSystem()> clinicNumbering;
  std::function<bool()> mayChangeClinicSettings;
  std::function<QCoro::Task<>(ToothNumberingSystem)> saveClinicNumbering;
};

// "Universal" / "یونیورسال"; "FDI" in both languages.
QString numberingName(bool fa, ToothNumberingSystem numbering);

// The dental chart of one patient: the arches, quick charting or the status
// filter, the history of past days, the findings list, and the tooth editor
// of the selected tooth beside the chart. Every write goes through the state
// holder; the page keeps only view state.
class OdontogramPage : public QWidget {
  Q_OBJECT
 public:
  OdontogramPage(QString patientId, OdontogramDeps deps, OdontogramPageOptions options, QWidget* parent = nullptr);
  ~OdontogramPage() override;

  OdontogramCubit& cubit() { return *cubit_; }
  ArchChart* chart() const { return chart_; }
  ZoomableChart* zoomableChart() const { return zoomable_; }
  std::optional<int> selectedTooth() const { return selected_; }
  // The path of the last exported PDF (empty until one is written).
  const QString& lastExport() const { return lastExport_; }

  // View state the controls change.
  void setQuickMode(bool on);
  void setPalette(const QString& conditionCode, const QString& status);
  void setPrimary(bool primary);
  void setNumbering(ToothNumberingSystem numbering);
  void openTooth(int fdi);
  // After the user switched this chart's numbering: offers to make it the
  // clinic's when it differs and the member may change it; true when offered.
  bool offerClinicNumbering(ToothNumberingSystem numbering);
  QCoro::Task<> saveClinicNumbering(ToothNumberingSystem numbering);

  // Writes, reported as notices.
  QCoro::Task<ChartWriteOutcome> applySurface(int fdi, QString surface);
  QCoro::Task<ChartWriteOutcome> addFinding(int fdi, QString conditionCode, QString surface, QString status);
  QCoro::Task<ChartWriteOutcome> editFinding(ClinicalRecord record, QString conditionCode, QString surface,
                                             QString status);
  QCoro::Task<ChartWriteOutcome> completeFinding(ClinicalRecord record);
  QCoro::Task<ChartWriteOutcome> removeFinding(ClinicalRecord record);
  // Puts back the finding removed last.
  QCoro::Task<ChartWriteOutcome> undo();
  bool canUndo() const { return lastRemoved_.has_value(); }
  QCoro::Task<QString> exportPdf();

  // The chart at the end of a past clinic day; none: today's chart.
  void viewDay(std::optional<DateTime> day);

  // Where the patient's safety strip goes.
  QVBoxLayout* safetySlot() const { return safetySlot_; }

 Q_SIGNALS:
  // A write was reported (tests and the shell's notices listen).
  void reported(const QString& text, bool error);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void render();
  void renderControls();
  void renderEditor();
  void renderFindings();
  void retranslate();
  bool fa() const;
  bool writable() const;
  bool quick() const;
  std::vector<ClinicalRecord> shown() const;
  QString toothText(int fdi) const;
  void report(const ChartWriteOutcome& outcome);
  QCoro::Task<ChartWriteOutcome> run(QCoro::Task<ChartWriteOutcome> write);

  std::unique_ptr<OdontogramCubit> cubit_;
  OdontogramDeps deps_;
  OdontogramPageOptions options_;
  bool primary_ = false;
  bool quickMode_ = true;
  QString paletteCondition_ = QStringLiteral("CARIES");
  QString paletteStatus_ = QStringLiteral("EXISTING");
  std::optional<int> selected_;
  std::optional<ClinicalRecord> lastRemoved_;
  QString lastExport_;
  bool exporting_ = false;

  QLabel* title_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QComboBox* history_ = nullptr;
  QVBoxLayout* safetySlot_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QPushButton* todayButton_ = nullptr;
  QLabel* readOnly_ = nullptr;
  QComboBox* dentition_ = nullptr;
  QComboBox* numbering_ = nullptr;
  QCheckBox* quickBox_ = nullptr;
  QComboBox* condition_ = nullptr;
  QComboBox* status_ = nullptr;
  QComboBox* filter_ = nullptr;
  QLabel* paletteLabel_ = nullptr;
  ArchChart* chart_ = nullptr;
  ZoomableChart* zoomable_ = nullptr;
  QWidget* legend_ = nullptr;
  QListWidget* findings_ = nullptr;
  QLabel* loading_ = nullptr;
  QWidget* errorBox_ = nullptr;
  QLabel* errorText_ = nullptr;
  // The tooth editor pane.
  QLabel* editorTitle_ = nullptr;
  QLabel* editorHint_ = nullptr;
  QListWidget* toothFindings_ = nullptr;
  QPushButton* completeButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QComboBox* addCondition_ = nullptr;
  QComboBox* addSurface_ = nullptr;
  QComboBox* addStatus_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QHBoxLayout* outer_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* editor_ = nullptr;
};

// The findings whose status folds to the filter's; all of them without one.
std::vector<ClinicalRecord> chartFilter(const std::vector<ClinicalRecord>& records,
                                        const std::optional<QString>& status);

}  // namespace qiv
