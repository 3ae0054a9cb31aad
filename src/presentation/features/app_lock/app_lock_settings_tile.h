#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;

namespace qiv {

class AppLockService;
class OrvaneButton;
class ThemedLabel;

// The screen lock of the signed-in user on this device: the switch, the
// idle minutes and "Change PIN", read from the lock service anew whenever its
// settings change. Without a service it draws nothing and takes no room.
class AppLockSettingsTile : public QWidget {
  Q_OBJECT

 public:
  AppLockSettingsTile(AppLockService* service, bool fa, QWidget* parent = nullptr);

  QCheckBox* lockSwitch() const { return switch_; }
  QComboBox* minutesBox() const { return minutes_; }
  OrvaneButton* changeButton() const { return change_; }

  // 1, 2, 5, 10, 15 and 30, in this order.
  static const QList<int>& idleChoices();
  // "5 minutes idle", "1 minute idle"; "۵ دقیقه بیکاری".
  static QString minutesLabel(bool fa, int minutes);

 private:
  void refresh();
  QCoro::Task<> turnOn();
  QCoro::Task<> turnOff();
  QCoro::Task<> changePin();

  QPointer<AppLockService> service_;
  bool fa_;
  QCheckBox* switch_ = nullptr;
  ThemedLabel* minutesLabel_ = nullptr;
  QComboBox* minutes_ = nullptr;
  OrvaneButton* change_ = nullptr;
};

}  // namespace qiv
