#pragma once

#include "app/routing/patient_mode_state.h"
#include "presentation/features/interview/patient_kiosk_scope.h"

#include <QPointer>
#include <QSet>

namespace qiv {

class Preferences;

// Patient mode on this device: the kiosk scopes on screen, and while any is
// there the window full screen and frameless, its close refused, the back
// keys and buttons and every shortcut outside the scopes swallowed. The
// window also holds the keyboard, so the window manager's own keys (switch
// workspace, show desktop) never reach it, and whatever the window manager
// still does to the window (minimize it, take it out of full screen, hide
// it, give another program the focus) is undone at once. The kiosk location
// is kept in the preferences, so an app stopped in patient mode starts on it
// again, locked, and never on the staff's pages.
class PatientMode final : public PatientModeState, public KioskHost {
  Q_OBJECT
 public:
  static constexpr const char* kHeldKey = "kiosk/heldLocation";

  explicit PatientMode(Preferences* prefs = nullptr, QObject* parent = nullptr);
  ~PatientMode() override;

  bool active() const override { return !scopes_.isEmpty() || !held_.isEmpty(); }
  QString heldLocation() const override { return held_; }
  int depth() const { return int(scopes_.size()); }

  void enter(QWidget* scope, const QString& location) override;
  void exit(QWidget* scope) override;
  void forget(QWidget* scope) override;
  bool takeRestartLock() override;

  // A device held on a kiosk location with no scope on screen yet (an app
  // started again in patient mode) is let go: staff would have no code to
  // type. False when it was not so held.
  bool dropHeld() override;
  // Whether the window holds the keyboard (the platform took the grab).
  bool keyboardHeld() const { return keyboardHeld_; }

  // A kiosk location: the patient-mode page of an interview, self check-in.
  static bool isKioskPath(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void publish(bool wasActive);
  void hold(QWidget* window);
  void letGo();
  void holdKeyboard();
  static void setFlagsInPlace(QWidget* window, Qt::WindowFlags flags);
  void restoreSoon();
  void restore();
  bool insideScope(const QObject* object) const;
  void remember(const QString& location);

  Preferences* prefs_;
  QSet<QWidget*> scopes_;
  QString held_;
  bool restartLock_ = false;
  QPointer<QWidget> window_;
  Qt::WindowFlags savedFlags_;
  Qt::WindowStates savedState_;
  bool filtering_ = false;
  bool keyboardHeld_ = false;
  bool restorePosted_ = false;
  // The window has been on the screen since it was last shown.
  bool shownOnScreen_ = false;
};

}  // namespace qiv
