#pragma once

#include "domain/capture/folder_candidate.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"
#include "presentation/features/radiology/page/radiology_page_rules.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace qiv {

class PatientTitle;

class EmptyState;
class FileDialogs;
class FilmGallery;
class OrvaneButton;
class Permissions;
class RadiographMountRepository;
class RadiographRenderer;
class RadiographRepository;
class PatientRepository;
class RadiologyPrefs;
class Router;
class SegmentedChoice;
class Spinner;
class ThemedLabel;

// What the intake offers the page beyond imports: each is served by the
// state holder once its intake source exists, and its buttons, banners'
// actions and menu items stay hidden while it is empty. `servedIntake`
// fills in what the state holder serves today.
struct RadiologyIntakeHooks {
  std::function<QCoro::Task<>(RadiologyCubit&, RadiographType)> captureFromDevice;
  std::function<QCoro::Task<bool>(RadiologyCubit&)> selectSource;
  std::function<void(RadiologyCubit&, QString)> chooseTwainSource;
  std::function<void(RadiologyCubit&)> dismissUsbHint;
  std::function<QCoro::Task<QList<FolderCandidate>>(RadiologyCubit&)> discoverFolders;
  std::function<QCoro::Task<>(RadiologyCubit&, RadiographType)> pickAndWatchFolder;
  std::function<QCoro::Task<>(RadiologyCubit&, QString, RadiographType)> startWatching;
  std::function<QCoro::Task<bool>(RadiologyCubit&, RadiographType)> resumeWatch;
  std::function<void(RadiologyCubit&)> stopWatching;
  std::function<std::optional<QString>(RadiologyCubit&)> rememberedWatchFolder;
  std::function<QCoro::Task<bool>(RadiologyCubit&)> startDicomListener;
  std::function<void(RadiologyCubit&)> stopDicomListener;
  std::function<QCoro::Task<>(RadiologyCubit&)> releaseDicomPort;
  std::function<QCoro::Task<>(RadiologyCubit&)> resumeIfConfigured;
  std::function<QCoro::Task<QString>(RadiologyCubit&)> collectDiagnostics;
  std::function<QCoro::Task<>(RadiologyCubit&, HeldDicom)> fileHeldDicom;
  std::function<void(RadiologyCubit&, HeldDicom)> dismissHeldDicom;
  std::function<QCoro::Task<>(RadiologyCubit&)> importPendingArrivals;
  std::function<void(RadiologyCubit&, bool notThisPatient)> dismissPendingArrivals;
  std::function<QCoro::Task<>(RadiologyCubit&, PendingArrival)> importPendingArrival;
  std::function<QCoro::Task<>(RadiologyCubit&, PendingArrival)> fileNamingSomeoneElse;
  std::function<void(RadiologyCubit&, PendingArrival)> dismissPendingArrival;
  std::function<QCoro::Task<bool>(RadiologyCubit&, QString mountId)> startCaptureSequence;
  std::function<void(RadiologyCubit&)> skipSequenceSlot;
  std::function<void(RadiologyCubit&)> stopCaptureSequence;
  std::function<void(RadiologyCubit&)> cancelDeviceCapture;
  std::function<QList<WaitingFilm>(RadiologyCubit&)> waitingFilms;
  std::function<bool(RadiologyCubit&, QString path, bool removeFile)> discardWaiting;
};

RadiologyIntakeHooks servedIntake();

struct RadiologyPageDeps {
  // The page's own state holder, made for its patient.
  std::function<std::unique_ptr<RadiologyCubit>(QString patientId)> makeCubit;
  RadiographRepository* films = nullptr;
  RadiographMountRepository* mounts = nullptr;
  PatientRepository* patients = nullptr;
  RadiographRenderer* renderer = nullptr;
  Permissions* permissions = nullptr;
  RadiologyPrefs* prefs = nullptr;
  // Without one every film of the patient may be written.
  FilmWriteBlocker writeBlocker;
  std::function<ToothNumberingSystem()> numbering;
  // The system's file dialogs (where a copy of an unsaved film goes); the
  // state holder opens its own for imports.
  FileDialogs* dialogs = nullptr;
  RadiologyIntakeHooks intake;
  // Pages of other screens; each absent one hides what leads to it.
  std::function<void(QWidget* from, const Radiograph& film)> openViewer;
  std::function<QCoro::Task<std::optional<QString>>(QWidget* from, QString patientId)> pickMount;
  // Whether a location has a page in this build (the compare and mount pages come later).
  std::function<bool(const QString& location)> routeExists;
  // This computer's addresses for the DICOM receiver dialog.
  std::function<QCoro::Task<QStringList>()> lanAddresses;
};

// One patient's X-rays ("/patients/:id/radiology"): the type for new
// images, the banners of what waits to be filed, the filter bar, the
// gallery and the capture bar. It owns its state holder, follows the
// router's location and the member's rights to suspend and resume intake,
// and asks before it is left while films are not filed.
class RadiologyPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  RadiologyPage(QString patientId, std::optional<QString> mountId, RadiologyPageDeps deps, QWidget* parent = nullptr);
  ~RadiologyPage() override;

  RadiologyCubit& cubit() const { return *cubit_; }
  const QString& patientId() const { return patientId_; }
  RadiographType typeForNew() const { return type_; }
  std::optional<RadiographType> typeFilter() const { return filterType_; }
  const std::optional<FilmWriteRefused>& refusal() const { return blocker_; }
  bool away() const { return away_; }

  FilmGallery* gallery() const { return gallery_; }
  SegmentedChoice* typeChips() const { return typeChips_; }
  QToolButton* typeFilterButton() const { return typeFilter_; }
  QLineEdit* toothFilterField() const { return toothFilter_; }
  QWidget* filterBar() const { return filterBar_; }
  EmptyState* emptyState() const { return empty_; }
  QWidget* filterEmpty() const { return filterEmpty_; }
  QWidget* captureBar() const { return captureBar_; }
  QToolButton* overflowButton() const { return overflow_; }
  // The capture bar's button of an action; nullptr when it is not offered.
  OrvaneButton* captureButton(RadiographAction action) const;
  // The banner's button with that text; nullptr when not shown.
  OrvaneButton* bannerButton(const QString& text) const;
  QStringList bannerTexts() const;
  QList<Radiograph> shownFilms() const;

  void setTypeForNew(RadiographType type);
  void setTypeFilter(std::optional<RadiographType> type);

  // The page's flows; each ends at once when the page is gone after a wait.
  QCoro::Task<> importFiles(bool dicom);
  QCoro::Task<> changeDate(Radiograph film);
  QCoro::Task<> moveFilm(Radiograph film);
  QCoro::Task<> deleteFilm(Radiograph film);
  QCoro::Task<> saveCopy(UnsavedCapture capture);
  QCoro::Task<> discardUnsaved(UnsavedCapture capture);
  QCoro::Task<> runWatchFolderFlow();
  QCoro::Task<> runCaptureSequenceFlow();
  QCoro::Task<> openSensorSetup();
  void openMounts();
  void openCompare();
  // Opens the film's menu (date, move, delete) at the point.
  void showFilmMenu(const Radiograph& film, const QPoint& globalPos);
  void showOverflowMenu();
  QCoro::Task<> showDiagnostics();
  void showDicomReceiver();
  // The one list of every image waiting to be filed, where one is discarded.
  void showWaitingImages();

  QCoro::Task<bool> confirmLeaving() override;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Banner;
  void build();
  void relabel();
  void render(const RadiologyState& state);
  void renderBanners(const RadiologyState& state);
  void renderCaptureBar(const RadiologyState& state);
  void renderGallery(const RadiologyState& state);
  void onState(const RadiologyState& state);
  QCoro::Task<> refreshBlocker();
  void onLocation();
  void followRouter();
  bool fa() const;
  bool compact() const;
  bool refused() const { return blocker_.has_value(); }
  QString patientName(bool isolate = true) const;
  QString filmLabel(const Radiograph& film) const;
  QString waitingTitle(const PendingArrival& arrival, const std::optional<WaitingFacts>& facts) const;
  QString waitingFactsLine(const std::optional<WaitingFacts>& facts) const;
  // "John Doe (ID X99 · born Jan 1, 1970)": whom a file's sender names.
  QString senderWho(const WaitingFacts& facts) const;
  // The open patient the same way, by the record's file number.
  QString openPatientWho() const;
  // Files an arrival whose sender names someone else only once the user
  // confirmed it over both names.
  QCoro::Task<> confirmFilingNamedElsewhere(PendingArrival arrival, WaitingFacts facts);
  QCoro::Task<> confirmFilingHeld(HeldDicom held);
  // The question that names the sender's person and the open record; true
  // when the user chose to file it here.
  QCoro::Task<bool> askFilingForOther(WaitingFacts facts);
  QString heldWho(const HeldDicom& held) const;
  void skipHeld(const HeldDicom& held);
  void skipPending(int count);
  void runAction(RadiographAction action);
  void clearFilters();
  void notice(const QString& text, bool error = false, int ms = 4000);
  void showError(const QString& code, const std::optional<QString>& detail);
  void showAutoAnalyzeFailure(const AiFailure& failure);
  QCoro::Task<> confirmAutoAnalyze();
  ToothNumberingSystem numbering() const;

  QString patientId_;
  std::optional<QString> mountId_;
  RadiologyPageDeps deps_;
  std::unique_ptr<RadiologyCubit> cubit_;
  RadiographType type_ = RadiographType::periapical;
  std::optional<RadiographType> filterType_;
  std::optional<FilmWriteRefused> blocker_;
  int blockerRun_ = 0;
  bool maySeeWrite_ = false;
  QPointer<Router> router_;
  bool away_ = false;
  bool leaveConfirmed_ = false;
  bool closing_ = false;
  std::optional<QString> lastError_;

  OrvaneButton* back_ = nullptr;
  QWidget* titleBox_ = nullptr;
  ThemedLabel* title_ = nullptr;
  PatientTitle* patientTitle_ = nullptr;
  ThemedLabel* subtitle_ = nullptr;
  QList<OrvaneButton*> barActions_;
  QToolButton* overflow_ = nullptr;
  Spinner* loading_ = nullptr;
  QStackedLayout* pageStack_ = nullptr;
  QStackedLayout* mainStack_ = nullptr;
  QWidget* body_ = nullptr;
  ThemedLabel* typeCaption_ = nullptr;
  // The choice of type for new images, shown to a member who may add them.
  QWidget* typeBox_ = nullptr;
  SegmentedChoice* typeChips_ = nullptr;
  QVBoxLayout* banners_ = nullptr;
  QList<QWidget*> bannerWidgets_;
  QWidget* filterBar_ = nullptr;
  QToolButton* typeFilter_ = nullptr;
  QLineEdit* toothFilter_ = nullptr;
  QLabel* filterCount_ = nullptr;
  FilmGallery* gallery_ = nullptr;
  EmptyState* empty_ = nullptr;
  // The empty page's line on folder watching, shown while "Watch folder" is offered.
  QWidget* sensorHint_ = nullptr;
  Spinner* emptyBusy_ = nullptr;
  QWidget* filterEmpty_ = nullptr;
  QWidget* captureBar_ = nullptr;
  QVBoxLayout* captureLayout_ = nullptr;
  QHash<int, OrvaneButton*> captureButtons_;
  QWidget* captureNotice_ = nullptr;
  QString captureKey_;
};

}  // namespace qiv
