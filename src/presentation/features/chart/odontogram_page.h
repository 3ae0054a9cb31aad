#pragma once

#include "domain/entities/patient.h"
#include "presentation/features/chart/arch_chart.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/odontogram_cubit.h"
#include "presentation/features/chart/three_d/chart_3d_presentation_page.h"
#include "presentation/features/chart/three_d/chart_layer_data.h"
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

class PatientTitle;

class PatientRepository;

class ChipWrap;
class AsyncIconButton;
class ErrorView;
class IconButton;
class OrvaneButton;
class PdfExport;
class Preferences;
class Chart3DController;
class Chart3DToolbar;
class Chart3DView;
class ChartViewPrefs;
class ToothCard;
class ReadOnlyNotice;
class Spinner;
class ZoomableChart;

struct OdontogramPageOptions {
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;  // the clinic's
  std::shared_ptr<PdfExport> pdfExport;                        // none: a default one
  // Whose record the page is: its title names them; none names no one.
  PatientRepository* patients = nullptr;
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
  // Today's interview chip, when the interview feature is here.
  std::function<QWidget*(QWidget* parent)> interviewChip;
  std::function<QString()> clinicName;
  // Where the 3D choices are remembered; none: they last as long as the page.
  Preferences* preferences = nullptr;
  // The newest charted perio exam as overlay data with its day; none when no
  // exam is charted. Throws when it cannot be read. Absent: no perio layer.
  std::function<QCoro::Task<std::optional<std::pair<PerioByTooth, DateTime>>>()> loadPerio;
  // The AI findings of the patient's radiographs by tooth, as condition codes.
  // Absent (radiographs not visible to the member, or not on this device): no AI layer.
  std::function<QCoro::Task<AiFindingsByTooth>()> loadAi;
  // The presentation's picture share and tour clock.
  Chart3DPresentationDeps presentation;
  // Shows the plan to the patient and completes when the presentation
  // closes; absent: the presentation opens over the page's window.
  std::function<QCoro::Task<>(QWidget* from, bool primary, std::vector<ClinicalRecord> records,
                              ToothNumberingSystem numbering, std::optional<QString> title)>
      present;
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
  // The arches as the 3D scene (remembered for the next chart) or in 2D.
  void setShow3d(bool on);
  bool show3d() const { return show3d_; }
  Chart3DController& controller3d() { return *controller3d_; }
  Chart3DView* view3d() const { return view3d_; }
  Chart3DToolbar* toolbar3d() const { return toolbar3d_; }
  QWidget* perioLegend() const { return perioLegend_; }
  QWidget* aiLegend() const { return aiLegend_; }
  bool perioLoaded() const { return perioLoaded_; }
  bool aiLoaded() const { return aiLoaded_; }
  int perioLoads() const { return perioLoads_; }
  int aiLoads() const { return aiLoads_; }
  // The tooth cards above the open editors.
  QList<ToothCard*> toothCards() const;
  // Opens the presentation of the plan to the patient; completes when it closes.
  QCoro::Task<> present();
  // After the user switched this chart's numbering: offers to make it the
  // clinic's when it differs and the member may change it; true when offered.
  bool offerClinicNumbering(ToothNumberingSystem numbering);
  QCoro::Task<> saveClinicNumbering(ToothNumberingSystem numbering);

  // Quick charting of one surface with the palette's picks (or the given
  // ones), reported as notices through `from` while it is shown.
  QCoro::Task<ChartWriteOutcome> applySurface(int fdi, QString surface, QPointer<QWidget> from = {},
                                              std::optional<QString> condition = std::nullopt,
                                              std::optional<QString> status = std::nullopt);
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
  bool eventFilter(QObject* watched, QEvent* event) override;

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
  void build3d(QWidget* column);
  void render3d();
  void fitView3d();
  void renderLegends();
  void onChart3d();
  QCoro::Task<> loadPerio();
  QCoro::Task<> loadAi();
  bool cardCharts() const;
  std::function<QWidget*(ToothEditor&)> cardHeader();
  void renderCard(ToothCard* card, ToothEditor* editor);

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
  PatientTitle* patientTitle_ = nullptr;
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
  // The 3D scene and what goes with it.
  bool show3d_ = false;
  std::unique_ptr<Chart3DController> controller3d_;
  std::unique_ptr<ChartViewPrefs> viewPrefs_;
  QWidget* mouth3d_ = nullptr;
  Chart3DToolbar* toolbar3d_ = nullptr;
  QWidget* perioLegend_ = nullptr;
  QWidget* aiLegend_ = nullptr;
  Chart3DView* view3d_ = nullptr;
  std::shared_ptr<const std::vector<ClinicalRecord>> shown3d_;
  std::shared_ptr<const PerioByTooth> perio_;
  std::optional<DateTime> perioDay_;
  bool perioLoaded_ = false, perioLoading_ = false, perioFailed_ = false;
  int perioLoads_ = 0;
  std::shared_ptr<const AiFindingsByTooth> ai_;
  std::shared_ptr<const AiFindingsByTooth> aiUncharted_;
  bool aiLoaded_ = false, aiLoading_ = false, aiFailed_ = false;
  int aiLoads_ = 0;
  bool presenting_ = false;
  std::vector<std::pair<QPointer<ToothCard>, QPointer<ToothEditor>>> cards_;
};

// The findings whose status folds to the filter's; all of them without one.
std::vector<ClinicalRecord> chartFilter(const std::vector<ClinicalRecord>& records,
                                        const std::optional<QString>& status);

}  // namespace qiv
