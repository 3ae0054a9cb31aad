#pragma once

#include "core/utils/date_time.h"
#include "domain/messaging/patient_comms.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qiv {

class FamilyRepository;
class PatientRepository;

// What the add dialog answers; it writes nothing itself.
struct NewReminderRequest {
  QString title;
  DateTime due;
  bool emailToo = false;
  std::optional<QString> message;
};

// Tomorrow on the clinic's calendar at `hour`, on the next working day.
DateTime defaultReminderDue(const DateTime& now, int hour, const QList<int>& workingDays);
// From the clinic's today to the same day three years on.
std::pair<QDate, QDate> reminderDayBounds(const DateTime& now);
QDate reminderDayInBounds(const QDate& day, const DateTime& now);
// `day` at the wall time `due` shows; a time not ahead of now gives the next
// whole hour at least an hour away.
DateTime reminderDueOnDay(const QDate& day, const DateTime& due, const DateTime& now);
DateTime nextWholeHourAhead(const DateTime& now);

// The visible texts of a recipient: who gets it, and the address (always left to right).
QWidget* recipientLines(const QString& line, const QString& address, QWidget* parent = nullptr);
// "To <head>, head of household" or "To <name>".
QString recallRecipientLine(bool fa, const CommsRecipient& recipient, const QString& patientName);

struct AddReminderDeps {
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  // The clinic's patient channel: only e-mail offers a copy to the patient.
  PatientChannel channel = PatientComms::active();
  std::function<DateTime()> now;
  int dayStartHour = 8;
  QList<int> workingDays;
};

class AddReminderDialog : public QDialog {
  Q_OBJECT
 public:
  // Opens over `context`'s window, in `context`'s language.
  AddReminderDialog(AddReminderDeps deps, std::optional<QString> patientId, QWidget* context = nullptr);

  QLineEdit* titleField() const { return title_; }
  QLabel* titleError() const { return titleError_; }
  QLabel* timeError() const { return timeError_; }
  QLabel* counter() const { return counter_; }
  QPushButton* dayButton() const { return day_; }
  QPushButton* timeButton() const { return time_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  QCheckBox* emailSwitch() const { return email_; }
  QPlainTextEdit* messageField() const { return message_; }
  bool emailOffered() const;
  const DateTime& due() const { return due_; }
  void setDue(const DateTime& due);
  const std::optional<NewReminderRequest>& request() const { return request_; }

  void save();
  void reject() override;

  static QCoro::Task<std::optional<NewReminderRequest>> ask(QWidget* context, AddReminderDeps deps,
                                                            std::optional<QString> patientId);

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  QCoro::Task<> loadRecipient();
  QCoro::Task<> pickDay();
  QCoro::Task<> pickTime();
  void refresh();
  bool fa() const;

  AddReminderDeps deps_;
  std::optional<QString> patientId_;
  DateTime due_;
  std::optional<CommsRecipient> recipient_;
  QString patientName_;
  bool closing_ = false;
  std::optional<NewReminderRequest> request_;
  QLineEdit* title_;
  QLabel* titleError_;
  QLabel* counter_;
  QPushButton* day_;
  QPushButton* time_;
  QLabel* timeError_;
  QCheckBox* email_;
  QWidget* recipientHost_;
  QWidget* emailBox_;
  QPlainTextEdit* message_;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* dayLabel_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QLabel* emailHint_ = nullptr;
  QLabel* messageLabel_ = nullptr;
};

}  // namespace qiv
