#pragma once

// The page of the sensor setup wizard at "/radiology-setup": one step of the
// wizard at a time, drawn from its state holder, with the detail page's bar
// (Back, the title, help). Back, Escape and the mouse's back button go back
// one step, and leave the page from the first and the last step.

#include "domain/capture/sensor_driver_pages.h"
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"
#include "uikit/router/route.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace qiv {

class HelpGuideButton;
class HelpGuides;
class OrvaneButton;
class SensorSetupStepView;
class ThemedLabel;
class UrlOpener;

// The platform's folder picker: the chosen folder, or none.
struct SetupFolderPicker {
  std::function<std::optional<QString>(QWidget* parent)> pick;
};

struct SensorSetupPageDeps {
  // The holder's collaborators; the page makes the holder with them.
  std::function<SensorSetupDeps()> holder;
  HelpGuides* help = nullptr;
  UrlOpener* urls = nullptr;
  std::function<std::optional<QString>(QWidget* parent)> pickFolder;
  // The installation's driver download pages; none set: none.
  SensorDriverPages driverPages;
};

class SensorSetupPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  static constexpr int kColumnWidth = 680;
  static constexpr int kFadeMs = 220;

  explicit SensorSetupPage(SensorSetupPageDeps deps, QWidget* parent = nullptr);
  ~SensorSetupPage() override;

  SensorSetupCubit* cubit() const { return cubit_; }
  const SensorSetupState& state() const { return cubit_->state(); }
  // The view of the step on screen.
  QWidget* shownView() const;
  OrvaneButton* backButton() const { return back_; }
  HelpGuideButton* helpButton() const { return helpButton_; }

  // Back, Escape and the mouse's back button: one step back, or leave.
  void back();
  // A pop on a middle step goes back a step instead; leaving by any other
  // navigation ends the wizard.
  QCoro::Task<bool> confirmLeaving() override;

 protected:
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void render();
  void leave();
  void crossFade(QWidget* from, QWidget* to);

  SensorSetupPageDeps deps_;
  SensorSetupCubit* cubit_;
  OrvaneButton* back_ = nullptr;
  HelpGuideButton* helpButton_ = nullptr;
  ThemedLabel* title_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QList<SensorSetupStepView*> views_;
  QList<QScrollArea*> scrollers_;
  std::optional<SensorSetupStep> shownStep_;
  QPointer<QLabel> fading_;
  bool leaving_ = false;
};

}  // namespace qiv
