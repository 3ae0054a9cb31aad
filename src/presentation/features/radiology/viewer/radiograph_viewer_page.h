#pragma once

#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"
#include "presentation/features/prescription/rx_signing.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QScrollArea;

namespace qiv {

class PatientTitle;

class AdjustmentPanel;
class FilmWriteCheck;
class MeasurementsPanel;
class OrvaneButton;
class PatientRepository;
class PdfExport;
class RadiographCanvas;
class RadiographFindingsScreens;
class RadiographRenderer;
class RadiographRepository;
class RadiologyPrefs;
class Router;
class SyncTimers;
class WrapLayout;
class ZoomTransform;

struct RadiographViewerPageDeps {
  RadiographRenderer& renderer;
  RadiographRepository& films;
  FilmWriteCheck& writeCheck;
  RadiologyPrefs* prefs = nullptr;
  std::shared_ptr<PdfExport> exporter;
  PatientRepository* patients = nullptr;
  // Whose name a report is signed with: the member's provider name, else the clinic's doctor.
  RxRules signer;
  // The holder's save delays (tests run them in virtual time); none: Qt's.
  std::shared_ptr<SyncTimers> timers;
  // The review and the patient consult of a film's AI findings, offered
  // whenever the film has findings; none: they say they are not available yet.
  RadiographFindingsScreens* findingsScreens = nullptr;
};

// The full-screen page of one film in the dark lightbox: the film zoomed
// and panned on its canvas, the tools below it, the adjustments and
// measurements beside it on a wide window (in sheets on a narrow one), the
// film's information over it, and the report, compare and delete actions.
// It asks whether the member may change the film, again whenever their
// rights change; without the right it only shows and says why.
class RadiographViewerPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 840;
  static constexpr int kPanelWidth = 332;

  RadiographViewerPage(Radiograph film, RadiographViewerPageDeps deps, QWidget* parent = nullptr);
  ~RadiographViewerPage() override;

  RadiographViewerCubit& cubit() const { return *cubit_; }
  ZoomTransform& zoom() const { return *zoom_; }
  RadiographCanvas* canvas() const { return canvas_; }
  bool wide() const { return wide_; }
  const std::optional<FilmWriteRefused>& writeBlocker() const { return blocker_; }
  // The banner over the tools, empty when writing is open.
  QString bannerText() const;
  // The "More" menu's values, as it would open now.
  QStringList menuValues() const;
  // What a menu value does.
  void act(const QString& value);
  // The report; the path of the saved PDF, empty when none was made.
  QCoro::Task<QString> exportPdf();
  QCoro::Task<bool> deleteFilm();
  void resetZoom();

 Q_SIGNALS:
  // A gate answer, a report or a delete ended (tests).
  void gated();
  void reportEnded(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool fa() const;
  void build();
  void retranslate();
  void onState(const RadiographViewerState& state);
  void refreshCanvasArea();
  void refreshTitle();
  void refreshInfo();
  void refreshStrip();
  void refreshActions();
  void applyLayout();
  QCoro::Task<> regate();
  void handleRequest(const ViewerRequest& request);
  QCoro::Task<> askCalibration(double pixels);
  QCoro::Task<> askNote(NPoint at);
  QCoro::Task<> editLabel(ImageAnnotation annotation);
  QCoro::Task<> editTags();
  QCoro::Task<> sensorPitch();
  void openSheet(bool measurements);
  QCoro::Task<> runSheet(bool measurements);
  void openCompare();
  QCoro::Task<> reviewFindings();
  QCoro::Task<> openConsult();
  RadiographFindingsScreens& findingsScreens() const;
  void openMenu();
  QCoro::Task<std::optional<QImage>> bake();
  MeasurementsPanel* makeMeasurements(std::function<void()> beforeDialog);

  RadiographViewerPageDeps deps_;
  std::unique_ptr<RadiographViewerCubit> cubit_;
  ZoomTransform* zoom_;
  std::optional<FilmWriteRefused> blocker_;
  int gateGeneration_ = 0;
  bool wide_ = true;
  bool reporting_ = false;
  std::optional<ViewerRequest> lastRequest_;

  QWidget* content_ = nullptr;
  QLabel* titleTop_ = nullptr;
  PatientTitle* patientTitle_ = nullptr;
  QLabel* titleBottom_ = nullptr;
  OrvaneButton* aiOverlay_ = nullptr;
  OrvaneButton* consult_ = nullptr;
  OrvaneButton* invert_ = nullptr;
  OrvaneButton* adjust_ = nullptr;
  OrvaneButton* report_ = nullptr;
  OrvaneButton* more_ = nullptr;
  QStackedWidget* area_ = nullptr;
  QWidget* busy_ = nullptr;
  QWidget* gap_ = nullptr;
  QLabel* gapIcon_ = nullptr;
  QLabel* gapText_ = nullptr;
  OrvaneButton* retry_ = nullptr;
  RadiographCanvas* canvas_ = nullptr;
  QWidget* info_ = nullptr;
  QLabel* infoText_ = nullptr;
  OrvaneButton* infoClose_ = nullptr;
  QWidget* strip_ = nullptr;
  WrapLayout* tools_ = nullptr;
  QList<std::pair<ViewerTool, OrvaneButton*>> toolButtons_;
  OrvaneButton* resetZoom_ = nullptr;
  OrvaneButton* editLabel_ = nullptr;
  OrvaneButton* deleteMark_ = nullptr;
  QLabel* hint_ = nullptr;
  QScrollArea* side_ = nullptr;
  QLabel* adjustHeading_ = nullptr;
  QLabel* measureHeading_ = nullptr;
  AdjustmentPanel* adjustments_ = nullptr;
  MeasurementsPanel* measurements_ = nullptr;
};

// Closes the holder (its last saves included) and then deletes it.
void closeViewerLater(std::unique_ptr<RadiographViewerCubit> cubit);

}  // namespace qiv
