#pragma once

#include "domain/entities/patient.h"
#include "domain/reminders/birthdays.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QAction;

namespace qiv {

class Database;
class LiveTables;
class OutreachListView;
class PatientRepository;
class WorklistCard;

// The card's line: the date, "Tomorrow" or "In N days" (nothing today), and
// the age the patient turns, in the language's digits and separator.
QString birthdayCardSubtitle(const UpcomingBirthday& birthday, bool fa);

struct BirthdaysPageDeps {
  PatientRepository* patients = nullptr;
  // Its changes (a pull, another window) read the list again; none: only Refresh does.
  Database* db = nullptr;
  // The clinic's default locale: Persian (or none) counts birthdays on the Jalali calendar.
  std::function<QString()> clinicLocale;
  std::function<DateTime()> now;
};

// "/birthdays": the patients whose birthday comes within the next 30 days,
// soonest first, each card opening the patient. Refresh reads them again, as
// do coming back from a patient and a change of the patients as stored.
class BirthdaysPage : public QWidget {
  Q_OBJECT
 public:
  explicit BirthdaysPage(BirthdaysPageDeps deps, QWidget* parent = nullptr);
  ~BirthdaysPage() override;

  OutreachListView* list() const { return list_; }
  QAction* refreshAction() const { return refresh_; }
  const QList<UpcomingBirthday>& birthdays() const { return birthdays_; }
  bool loading() const { return loading_; }

  void reload();
  // Reloads and finishes when the new load has, failed or not.
  QCoro::Task<> refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void render();
  WorklistCard* makeCard(const QString& patientId);
  QCoro::Task<> openPatient(QString patientId);
  bool fa() const;

  BirthdaysPageDeps deps_;
  OutreachListView* list_;
  QAction* refresh_;
  LiveTables* live_;
  std::optional<QList<Patient>> patients_;
  QList<UpcomingBirthday> birthdays_;
  std::exception_ptr error_;
  bool loading_ = false;
  int loads_ = 0;
};

}  // namespace qiv
