#pragma once

#include "domain/clinic_setup/onboarding_checklist.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QCheckBox;
class QVBoxLayout;

namespace qiv {

class AnalyticsService;
class ClinicConfig;
class ClinicSession;
class ClinicSettingsRepository;
class OrvaneButton;
class Preferences;
class ProviderRepository;
class SyncTimer;
class SyncTimers;
class ThemedLabel;
class ValueWatchBase;

// A task's words in the interface language: (detail, title). The detail is
// empty for `clinicCreated`; where it names the patient channel, `sms`
// picks the text-message wording.
std::pair<QString, QString> onboardingTaskCopy(OnboardingTask task, bool fa, bool sms = false);

// Whether the checklist is hidden on this device, as every open card and
// switch of the process sees it: the last hidden value asked for and a
// counter that rises with every ask.
class SetupChecklistVisibility : public QObject {
  Q_OBJECT
 public:
  static SetupChecklistVisibility& instance();
  int changes() const { return changes_; }
  std::optional<bool> lastHidden() const { return last_; }
  void note(bool hidden);
  // Forgets this run's choice (tests start a new process this way).
  void resetForTesting() { last_.reset(); }

 Q_SIGNALS:
  void changed(int changes);

 private:
  std::optional<bool> last_;
  int changes_ = 0;
};

struct SetupChecklistServices {
  Preferences* prefs = nullptr;
  ClinicSettingsRepository* repository = nullptr;
  ClinicSession* session = nullptr;
  ClinicConfig* config = nullptr;
  // None: the patient and team figures and the planned services are not available yet.
  AnalyticsService* analytics = nullptr;
  // None: no provider is counted.
  ProviderRepository* providers = nullptr;
  // May see "onboarding.setup"; may open a route path.
  std::function<bool()> isAdmin;
  std::function<bool(const QString& path)> routeAllowed;
  // This computer has a capture source set up.
  std::function<bool()> imagingConfigured;
  // The member takes X-rays; none: taken as yes.
  std::function<bool()> takesImages;
  // The debounce timer and the clock of the month's expiry; none: Qt's and the device's.
  std::shared_ptr<SyncTimers> timers;
  // Opens a task's screen over the current one and completes once it is closed.
  std::function<QCoro::Task<>(QString route)> open;
};

// "Getting started" on the home: the setup tasks the member can act on,
// ticked from the clinic's data, the next one alone until expanded. It goes
// away once every task is done, a month after it first showed, or when the
// member hides it on this device.
class SetupChecklistCard : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kDismissedKey = QStringLiteral("setup_checklist_dismissed");
  static inline const QString kFirstSeenKey = QStringLiteral("setup_checklist_first_seen");
  static inline const QString kNoImagingKey = QStringLiteral("setup_checklist_no_imaging_device");
  static constexpr std::chrono::milliseconds kDebounce{300};

  // The device's preferences; a store that cannot be read reads as not
  // hidden and as having an imaging device.
  static bool isHiddenHere(Preferences* prefs);
  static bool noImagingDeviceHere(Preferences* prefs);
  // Hidden: the card goes on this device; shown: it comes back for another
  // month. Every card and switch follows at once, stored or not.
  static void setHiddenHere(Preferences* prefs, bool hidden);
  static void setNoImagingDeviceHere(Preferences* prefs, bool value);
  // An admin, or a member who may open the imaging set-up: the settings and help
  // pages show the checklist's controls only then.
  static bool appliesHere(const std::function<bool()>& isAdmin,
                          const std::function<bool(const QString&)>& routeAllowed);

  explicit SetupChecklistCard(SetupChecklistServices services, QWidget* parent = nullptr);
  ~SetupChecklistCard() override;

  // The rows of the last load; none while the settings are not known.
  const std::optional<QList<OnboardingChecklistItem>>& items() const { return items_; }
  int unpricedCount() const { return unpricedCount_; }
  bool expanded() const { return expanded_; }
  bool busy() const { return busy_; }
  // Whether the card draws anything (it hides itself otherwise).
  bool shows() const { return shows_; }
  int loadsFinished() const { return loadsFinished_; }
  int loadsStarted() const { return loadSeq_; }
  ThemedLabel* countLabel() const { return count_; }
  OrvaneButton* hideButton() const { return hide_; }
  OrvaneButton* expandButton() const { return expand_; }
  // The next-step line ("setupChecklist.next.<task>") or a row ("setupChecklist.row.<task>").
  QWidget* nextStep() const { return next_; }
  QWidget* row(OnboardingTask task) const { return rows_.value(int(task)); }

  void setExpanded(bool expanded);
  void dismiss();
  // The no-imaging answer of the imaging row flipped, then a load.
  QCoro::Task<> toggleNoImaging();
  // The task's screen, then a load so a finished task is ticked.
  QCoro::Task<> openTask(QString route);
  QCoro::Task<> load();
  void reload();

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool hiddenHere() const;
  void watchInputs();
  void onInputsChanged();
  void onVisibilityChanged();
  void redraw();
  bool expired();
  DateTime now() const;

  SetupChecklistServices services_;
  std::optional<QList<OnboardingChecklistItem>> items_;
  bool dismissedHere_ = false;
  bool expanded_ = false;
  bool busy_ = false;
  bool shows_ = false;
  int unpricedCount_ = 0;
  int loadSeq_ = 0;
  int loadsFinished_ = 0;
  std::unique_ptr<ValueWatchBase> inputs_;
  std::unique_ptr<SyncTimer> debounce_;
  QWidget* header_;
  QWidget* ring_;
  ThemedLabel* title_;
  ThemedLabel* count_;
  OrvaneButton* expand_;
  OrvaneButton* hide_;
  QWidget* next_;
  ThemedLabel* nextText_;
  QWidget* rowsHost_;
  QVBoxLayout* rowsLayout_;
  QHash<int, QWidget*> rows_;
};

// "Show the setup checklist on the home screen", on this device: the
// settings entry "Getting started". It follows every hide and show of the
// process.
class SetupChecklistVisibilitySwitch : public QWidget {
  Q_OBJECT
 public:
  explicit SetupChecklistVisibilitySwitch(Preferences* prefs, QWidget* parent = nullptr);
  QCheckBox* box() const { return box_; }
  bool shown() const { return shown_; }

 private:
  void sync();
  Preferences* prefs_;
  bool shown_;
  QCheckBox* box_;
};

}  // namespace qiv
