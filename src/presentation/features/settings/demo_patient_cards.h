#pragma once

#include "presentation/features/settings/settings_card.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace qiv {

class DangerRow;
class DemoSeedService;
class OrvaneButton;

// Adds (or refreshes) the demo patient, after saying what she brings.
class DemoPatientCard : public SettingsCard {
  Q_OBJECT

 public:
  DemoPatientCard(DemoSeedService& demo, bool fa, QWidget* parent = nullptr);
  OrvaneButton* addButton() const { return add_; }
  bool busy() const { return busy_; }
  // The confirmation's text: her visit's day, time and chair.
  QString question() const;

 Q_SIGNALS:
  void seeded(const QString& patientId);

 private:
  QCoro::Task<> add();

  DemoSeedService& demo_;
  bool fa_;
  bool busy_ = false;
  OrvaneButton* add_;
};

// "Remove demo patient" in the danger zone, shown while she is there.
class RemoveDemoPatientCard : public QWidget {
  Q_OBJECT

 public:
  RemoveDemoPatientCard(DemoSeedService& demo, bool fa, QWidget* parent = nullptr);
  bool present() const { return present_; }
  bool checked() const { return checked_; }
  DangerRow* row() const { return row_; }

 Q_SIGNALS:
  void checkedPresence();

 private:
  QCoro::Task<> check();
  QCoro::Task<> remove();

  DemoSeedService& demo_;
  bool fa_;
  bool present_ = false;
  bool checked_ = false;
  DangerRow* row_;
};

}  // namespace qiv
