#pragma once

#include "data/sync/sync_snapshot.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/board/visit_cancel.h"
#include "presentation/features/calendar/appointment_form_bloc.h"
#include "presentation/features/calendar/appointment_save_flow.h"

#include <QCoro/QCoroTask>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace qiv {

class BookingPatientField;
class FreshValues;
class OrvaneButton;
class ThemedLabel;

// What an opener already knows of the booking.
struct AppointmentFormInputs {
  std::optional<Appointment> existing;
  std::optional<DateTime> initialDate;  // a day (midnight) or a slot's start, wall time
  // A slot's start on initialDate's day as the clinic's time of day: a wall
  // date-time of the device cannot hold an hour its own clocks skip.
  std::optional<QTime> initialTime;
  std::optional<QString> operatoryId;
  std::optional<QString> patientId;
  std::optional<QString> notes;
  std::optional<int> durationMinutes;
  std::optional<AppointmentKind> kind;
  std::optional<QString> planId;
  std::optional<int> visitNumber;
  std::function<void(const Appointment&)> onBooked;
};

// What the page uses, from the composition root.
struct AppointmentFormServices {
  AppointmentRepository* appointments = nullptr;
  PatientRepository* patients = nullptr;
  OfflineAppointmentSeriesRepository* series = nullptr;
  BookingReminders* reminders = nullptr;
  std::function<bool()> canWrite;
  // The page's clock, an instant (the system's when absent).
  std::function<DateTime()> clock;
  // The clinic's providers; none while the provider store is not there.
  std::function<QCoro::Task<QList<Provider>>(bool activeOnly)> providers;
  // The provider a new booking proposes (the booking member herself when she
  // is one); none: "No provider".
  std::function<std::optional<QString>()> bookingProvider;
  // The clinic's visit types.
  std::function<QCoro::Task<QList<AppointmentType>>()> types;
  // Offers a freed slot to others; "Fill this slot" shows only with one.
  std::function<void(QWidget* context, int minutes, QString chair, DateTime start)> fillSlot;
  // The sync engine's state, to say when a booking stays on this device for now; none: never said.
  std::function<SyncSnapshot()> syncStatus;
};

// Builds the booking form for what an opener knows; the composition root
// registers it so other pages open the same form.
struct AppointmentFormFactory {
  std::function<QWidget*(AppointmentFormInputs)> build;
};

// The one screen on which a visit is booked or edited: patient, date, times
// and length, repeat, type, chair, provider, status and notes.
class AppointmentFormPage : public QWidget {
  Q_OBJECT
 public:
  enum class Repeat { none, everyThreeDays, weekly, fortnightly, monthly, everySixMonths, custom };

  AppointmentFormPage(AppointmentFormServices services, AppointmentFormInputs inputs, QWidget* parent = nullptr);
  ~AppointmentFormPage() override;

  // The page's clock (the services' clock, else the system's); an instant.
  std::function<DateTime()> clock;

  bool editing() const { return inputs_.existing.has_value(); }
  QString title() const;
  AppointmentFormBloc* bloc() const { return bloc_; }
  AppointmentFormSnapshot snapshot() const;
  QList<DateTime> occurrenceStarts() const { return AppointmentSaveFlow::occurrenceStarts(snapshot()); }
  QString summaryText() const;
  bool saving() const { return saving_; }

  // The controls, for the screens' tests.
  BookingPatientField* patientField() const { return patient_; }
  QPushButton* dateButton() const { return dateButton_; }
  QTimeEdit* startEdit() const { return start_; }
  QTimeEdit* endEdit() const { return end_; }
  QComboBox* repeatBox() const { return repeat_; }
  QLineEdit* countField() const { return count_; }
  QLineEdit* everyField() const { return every_; }
  QComboBox* unitBox() const { return unit_; }
  QComboBox* typeBox() const { return type_; }
  QComboBox* chairBox() const { return chair_; }
  QComboBox* providerBox() const { return provider_; }
  QComboBox* statusBox() const { return status_; }
  QPlainTextEdit* notesField() const { return notes_; }
  OrvaneButton* saveButton() const { return save_; }
  QPushButton* cancelSeriesButton() const { return cancelSeries_; }
  QPushButton* lengthChip(int minutes) const;

  void setDate(const DateTime& day);
  void setLength(int minutes);
  void save();
  void cancelSeries();
  void pickDate();

  // Typed numbers: Persian and Arabic-Indic digits count; none for other text.
  static std::optional<int> parseCount(const QString& text);

 Q_SIGNALS:
  // The page finished its work (saved or cancelled a series) and is closing.
  void finished(bool saved);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void startUp();
  void applyState(const AppointmentFormState& state);
  void refreshRepeat();
  void refreshDate();
  bool stillShown() const;
  bool validateNumbers();
  QCoro::Task<> saveNow();
  QCoro::Task<> cancelSeriesNow(QString seriesId);
  QCoro::Task<> loadTypes();
  QCoro::Task<> loadProviders();
  QCoro::Task<> pickDateNow();
  QCoro::Task<> customLengthNow();
  void fillTypes();
  void fillChairs(const QString& chair);
  void relabel();
  void fillProviders();
  void finish(bool saved);
  QString resourceOf(const AppointmentClash& clash) const;
  DateTime wallNow() const;

  AppointmentFormServices services_;
  AppointmentFormInputs inputs_;
  AppointmentFormBloc* bloc_;
  bool fa_ = false;
  DateTime date_;
  QString openingStatus_;
  // The reason of a cancellation chosen in the Status list, written after the rest of the edit.
  std::optional<VisitCancel::Reason> cancelAfterSave_;
  QList<AppointmentType> types_;
  std::optional<QString> typeCode_;
  QList<Provider> activeProviders_;
  std::optional<Provider> inactiveProvider_;
  bool providerMissing_ = false;
  std::optional<QString> providerId_;
  bool saving_ = false;
  bool closed_ = false;

  BookingPatientField* patient_ = nullptr;
  QPushButton* dateButton_ = nullptr;
  QTimeEdit* start_ = nullptr;
  QTimeEdit* end_ = nullptr;
  // The visit's length as the member set it (a chip, a type, the end typed),
  // kept while the day's end cuts the end shown.
  int lengthMinutes_ = 0;
  bool placingEnd_ = false;
  ThemedLabel* lengthReason_ = nullptr;
  void placeEnd();
  // Minutes from start to end, past midnight where the visit may end the next day.
  int lengthBetween(const QTime& start, const QTime& end) const;
  void refreshLengthReason();
  void nameWindow();
  QList<QPushButton*> chips_;
  QComboBox* repeat_ = nullptr;
  QLineEdit* count_ = nullptr;
  QLineEdit* every_ = nullptr;
  QComboBox* unit_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* countError_ = nullptr;
  QLabel* everyError_ = nullptr;
  QWidget* everyRow_ = nullptr;
  QWidget* countRow_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* chair_ = nullptr;
  QLabel* providerLabel_ = nullptr;
  QComboBox* provider_ = nullptr;
  QComboBox* status_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  FreshValues* fresh_ = nullptr;
  OrvaneButton* save_ = nullptr;
  QPushButton* cancelSeries_ = nullptr;
  QPushButton* fillSlot_ = nullptr;
  QLabel* loading_ = nullptr;
  QWidget* body_ = nullptr;
};

}  // namespace qiv
