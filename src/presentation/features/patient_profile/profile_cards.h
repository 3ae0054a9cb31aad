#pragma once

// The cards of the patient profile's context pane: the header, the summary
// band and today's visit card, with the status and demo chips.

#include "domain/entities/patient.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "presentation/features/patients/patient_list_state.h"
#include "uikit/components/status_chip.h"

#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace qiv {

class CarryOverLink;
struct WrapupLinkDeps;

class AppCard;
class MetricChip;
class OrvaneButton;
class PatientAvatar;

// The one status of a patient, as a chip.
class PatientStatusChip : public StatusChip {
  Q_OBJECT
 public:
  PatientStatusChip(PatientDisplayStatus status, bool fa, QWidget* parent = nullptr);
  static QString labelFor(PatientDisplayStatus status, bool fa);
};

// The chip of the demo patient (an id beginning with "demo-").
class DemoPatientChip : public StatusChip {
  Q_OBJECT
 public:
  explicit DemoPatientChip(bool fa, QWidget* parent = nullptr);
};

// Where the profile leads: a route opened over the page, and the patient
// status menu (opened from the status link; none hides the link).
struct ProfileLinks {
  std::function<void(const QString& location)> open;
  std::function<void(QWidget* anchor, const Patient& patient)> openStatusMenu;
  // Takes a payment from the patient; none: the ledger page opens instead.
  std::function<void(QWidget* context, const Patient& patient)> takePayment;
  // The patient's message choices; none: messaging is not on this device.
  std::function<void(QWidget* context, const Patient& patient)> messageChoices;
  // The appointment form on one appointment; none: visits are not tappable.
  std::function<void(const Appointment& appointment)> openAppointment;
  // Whether the member may open a surface (the doctor scope ignored); none: every surface.
  std::function<bool(const QString& surfaceId)> mayOpen;
  // What the last visits left for today's (the wrap-up's carry-over); none: not shown.
  const WrapupLinkDeps* wrapupLinks = nullptr;
  bool allows(const QString& surfaceId) const { return !mayOpen || mayOpen(surfaceId); }
};

// Who the patient is and in which state: avatar, name, facts, who opened the
// file, the status chip with the status link.
class ProfileHeader : public QWidget {
  Q_OBJECT
 public:
  ProfileHeader(ProfileLinks links, QWidget* parent = nullptr);
  void showPatient(const Patient& patient, const ProfileFiguresState& figures, std::optional<QString> openedBy);

  QString nameText() const;
  QString factsText() const;
  // The language the patient's messages go in, when it is their own.
  QString messagesText() const;
  PatientDisplayStatus status() const { return status_; }
  // The status menu's anchor: hidden while no menu is wired.
  OrvaneButton* statusButton() const { return statusButton_; }

 private:
  ProfileLinks links_;
  std::optional<Patient> patient_;
  PatientDisplayStatus status_ = PatientDisplayStatus::active;
  PatientAvatar* avatar_ = nullptr;
  QLabel* name_;
  QLabel* facts_;
  QLabel* messages_;
  QLabel* openedBy_;
  QWidget* chips_;
  OrvaneButton* statusButton_;
};

// The row of figures about the patient's money, visits, treatment and
// claims, and the hint to mark a long-absent patient inactive.
class SummaryBand : public QWidget {
  Q_OBJECT
 public:
  SummaryBand(ProfileLinks links, std::function<DateTime()> now = {}, QWidget* parent = nullptr);
  void showPatient(const Patient& patient, const ProfileFiguresState& figures);

  // Each chip's label and shown value ("" while pending), in order.
  QList<std::pair<QString, QString>> shownFigures() const;
  QList<MetricChip*> chips() const { return chips_; }
  // Empty when no hint shows.
  QString hintText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void layOutChips();

  ProfileLinks links_;
  std::function<DateTime()> now_;
  std::optional<Patient> patient_;
  ProfileFiguresState figures_;
  QList<std::pair<QString, QString>> shown_;
  QList<MetricChip*> chips_;
  QWidget* grid_;
  QGridLayout* gridLayout_;
  int columns_ = 0;
  QWidget* hint_;
  QLabel* hintLabel_;
  OrvaneButton* hintButton_;
};

// What the patient's visit is about: the plan visit with its lines and
// total, the chips of today's appointment, or where the plan stands.
class TodaysVisitCard : public QWidget {
  Q_OBJECT
 public:
  TodaysVisitCard(TodaysVisitBloc* bloc, ProfileLinks links, QString patientId, QWidget* parent = nullptr);
  TodaysVisitBloc* bloc() const { return bloc_; }
  // The texts shown, top to bottom (for tests and accessibility).
  QStringList shownTexts() const;
  // The card's button ("Open plan", "New plan" or "Retry"); none before the first load.
  OrvaneButton* button() const { return button_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render(const TodaysVisitState& state);

  TodaysVisitBloc* bloc_;
  ProfileLinks links_;
  QString patientId_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  OrvaneButton* button_ = nullptr;
  CarryOverLink* carry_ = nullptr;
};

}  // namespace qiv
