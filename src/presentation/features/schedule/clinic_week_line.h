#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace qiv {

class ClinicConfig;

// The clinic's working days, hours and chairs in one line above the day
// view, with "Change" (to the hours settings) for members who may change them.
class ClinicWeekLine : public QWidget {
  Q_OBJECT
 public:
  // `change` is absent for members who may not change the clinic's settings.
  ClinicWeekLine(ClinicConfig& config, std::function<void()> change, QWidget* parent = nullptr);
  QString text() const;
  QPushButton* changeButton() const { return change_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  ClinicConfig& config_;
  QLabel* icon_;
  QLabel* summary_;
  QPushButton* change_ = nullptr;
};

}  // namespace qiv
