#pragma once

#include <QObject>
#include <QString>

namespace qiv {

// Whether a patient is using the app in patient (kiosk) mode, as routing
// needs it: the guard leaves patients alone with setup questions and
// notification taps wait until the mode ends.
class PatientModeState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual bool active() const = 0;
  // The kiosk location the device is held on while active; empty: none.
  virtual QString heldLocation() const { return {}; }
  // Lets go of a held location no kiosk page stands on; false when there was none.
  virtual bool dropHeld() { return false; }

 Q_SIGNALS:
  void activeChanged(bool active);
};

// Until patient mode is wired: never active.
class NoPatientMode final : public PatientModeState {
  Q_OBJECT

 public:
  using PatientModeState::PatientModeState;
  bool active() const override { return false; }
};

}  // namespace qiv
