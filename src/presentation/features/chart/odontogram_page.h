#pragma once

#include "domain/entities/patient.h"
#include "presentation/features/chart/arch_chart.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/odontogram_cubit.h"
#include "presentation/features/chart/tooth_editor.h"
#include "presentation/features/chart/treatment_plan_generator.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qiv {

class ChipWrap;
class AsyncIconButton;
class ErrorView;
class IconButton;
class OrvaneButton;
class PdfExport;
class ReadOnlyNotice;
class Spinner;
class ZoomableChart;

struct OdontogramPageOptions {
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;  // the clinic's
  std::shared_ptr<PdfExport> pdfExport;                        // none: a default one
  // The clinic's numbering as it stands, whether the member may change the
  // clinic's settings, and how to make a numbering the clinic's. Without a
  // saver the chart never offers the change.
  std::function<ToothNumberingSystem()> clinicNumbering;
  std::function<bool()> mayChangeClinicSettings;
  std::function<QCoro::Task<>(ToothNumberingSystem)> saveClinicNumbering;
  // The patient, for the page's header and the PDF; none: neither names one.
  std::function<QCoro::Task<std::optional<Patient>>()> loadPatient;
  // Turns planned findings into a treatment plan. None while treatment plans
  // are not on this device: the plan action then says so instead.
  std::function<QCoro::Task<PlanGeneration>(QString patientId, std::vector<ClinicalRecord> chosen)> generatePlan;
  // The patient's safety strip, when the profile's feature is here.
  std::function<QWidget*(QWidget* parent)> safetyStrip;
  std::function<QString()> clinicName;
};

// "Universal" / "یونیورسال"; "FDI" in both languages.
QString numberingName(bool fa, ToothNumberingSystem numbering);

// The dental chart of one patient: the arches with quick charting or the
// status filter, the legend and the findings list, the tooth editor of the
// selected tooth beside the chart on wide windows (in a sheet on narrower
// ones), the history of past days, the PDF and plan generation. Every write
// goes through the state holder; the page keeps only view state.
class OdontogramPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPaneBreakpoint = 840;

  OdontogramPage(QString patientId, OdontogramDeps deps, OdontogramPageOptions options, QWidget* parent = nullptr);
  ~OdontogramPage() override;

  OdontogramCubit& cubit() { return *cubit_; }
  // Back to the patient: the page under the chart, else the patient's page.
  OrvaneButton* backButton() const { return back_; }
  void goBack();
  ArchChart* chart() const { return chart_; }
  ZoomableChart* zoomableChart() const { return zoomable_; }
  std::optional<int> selectedTooth() const { return selected_; }
  bool paneShown() const { return paneShown_; }
  // The editor in the pane, or in the open sheet.
  ToothEditor* paneEditor() const { return paneEditor_; }
  ToothEditor* sheetEditor() const { return sheetEditor_; }
  QMenu* historyMenu() const { return historyMenu_; }
  QMenu* moreMenu() const { return moreMenu_; }
  const QString& lastExport() const { return lastExport_; }
  bool exporting() const { return exporting_; }
  const std::optional<Patient>& patient() const { return patient_; }

  // View state the controls change.
  void setQuickMode(bool on);
  void setPalette(const QString& conditionCode, const QString& status);
  void setPrimary(bool primary);
  void setNumbering(ToothNumberingSystem numbering);
  // Opens a tooth: in the pane on wide windows, else in the editor sheet.
  void openTooth(int fdi);
  // After the user switched this chart's numbering: offers to make it the
  // clinic's when it differs and the member may change it; true when offered.
  bool offerClinicNumbering(ToothNumberingSystem numbering);
  QCoro::Task<> saveClinicNumbering(ToothNumberingSystem numbering);

  // Quick charting of one surface with the palette's picks, reported as notices.
  QCoro::Task<ChartWriteOutcome> applySurface(int fdi, QString surface);
  // Puts back the finding quick charting took off last.
  QCoro::Task<ChartWriteOutcome> undo();
  bool canUndo() const { return lastRemoved_.has_value(); }
  QCoro::Task<QString> exportPdf();
  QCoro::Task<> generatePlan();
  bool plansAvailable() const { return static_cast<bool>(options_.generatePlan); }

  // The chart at the end of a past clinic day; none: today's chart.
  void viewDay(std::optional<DateTime> day);

  // Tells a chart write from a screen of the page; true when it is done.
  bool report(QWidget* from, const ChartWriteOutcome& outcome);

 Q_SIGNALS:
  // A notice was shown (tests listen).
  void reported(const QString& text, bool error);
  // Asks the shell to open a location ("/patients/:id/treatment-plans").
  void openRoute(const QString& location);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void buildHeader(QVBoxLayout* root);
  void buildControls();
  void render();
  void renderHeader();
  void renderControls();
  void renderFindings();
  void renderPane();
  void retranslate();
  bool fa() const;
  bool writable() const;
  bool quick() const;
  std::vector<ClinicalRecord> shown() const;
  QString toothText(int fdi) const;
  void notice(QWidget* from, const QString& text, bool error,
              std::optional<std::pair<QString, std::function<void()>>> action = std::nullopt, int durationMs = 4000);
  QCoro::Task<> loadPatient();
  QCoro::Task<> openSheet(int fdi);
  ChartReporter reporter();

  std::unique_ptr<OdontogramCubit> cubit_;
  OdontogramDeps deps_;
  OdontogramPageOptions options_;
  bool primary_ = false;
  bool quickMode_ = true;
  QString paletteCondition_ = QStringLiteral("CARIES");
  QString paletteStatus_ = QStringLiteral("EXISTING");
  std::optional<int> selected_;
  bool paneShown_ = false;
  std::optional<ClinicalRecord> lastRemoved_;
  std::optional<Patient> patient_;
  QString lastExport_;
  bool exporting_ = false;
  bool planning_ = false;
  QString findingsKey_;
  QString historyKey_;
  QString readOnlyText_;

  // Header.
  QLabel* title_ = nullptr;
  QLabel* patientLine_ = nullptr;
  QToolButton* history_ = nullptr;
  QMenu* historyMenu_ = nullptr;
  AsyncIconButton* export_ = nullptr;
  IconButton* plan_ = nullptr;
  QToolButton* more_ = nullptr;
  Spinner* moreBusy_ = nullptr;
  QMenu* moreMenu_ = nullptr;
  // Body.
  QLabel* loading_ = nullptr;
  ErrorView* error_ = nullptr;
  QWidget* body_ = nullptr;
  QHBoxLayout* bodyRow_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* safetySlot_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  OrvaneButton* todayButton_ = nullptr;
  OrvaneButton* back_ = nullptr;
  QVBoxLayout* readOnlySlot_ = nullptr;
  ReadOnlyNotice* readOnly_ = nullptr;
  ChipWrap* controls_ = nullptr;
  std::map<QString, ChartChip*> segments_;
  QWidget* palette_ = nullptr;
  std::map<QString, ChartChip*> paletteChips_;
  QLabel* paletteHint_ = nullptr;
  ChipWrap* filter_ = nullptr;
  std::map<QString, ChartChip*> filterChips_;
  ArchChart* chart_ = nullptr;
  ZoomableChart* zoomable_ = nullptr;
  QWidget* legend_ = nullptr;
  QWidget* findings_ = nullptr;
  QLabel* unavailable_ = nullptr;
  // The pane beside the chart.
  QWidget* pane_ = nullptr;
  QVBoxLayout* paneLayout_ = nullptr;
  QWidget* paneEmpty_ = nullptr;
  QPointer<ToothEditor> paneEditor_;
  QPointer<ToothEditor> sheetEditor_;
};

// The findings whose status folds to the filter's; all of them without one.
std::vector<ClinicalRecord> chartFilter(const std::vector<ClinicalRecord>& records,
                                        const std::optional<QString>& status);

}  // namespace qiv
