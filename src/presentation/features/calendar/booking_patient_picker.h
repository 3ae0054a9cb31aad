#pragma once

#include "domain/entities/patient.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace qiv {

class OfferedPatients;

// The label of a kept patient who cannot be booked anew: "Deleted",
// "Archived", "Non-patient", or none.
std::optional<QString> notBookableReason(bool fa, const Patient& patient, bool deleted);
QString patientNotSyncedText(bool fa);

// The searchable list of the patients a booking may name. A row closes the
// sheet with its patient id. A keystroke reads the first page of matches;
// the next pages are read as the list is scrolled to its end, so a clinic of
// any size costs a keystroke the same.
class BookingPatientSheet : public QDialog {
  Q_OBJECT
 public:
  struct Row {
    QString id;
    QString title;
    QStringList subtitles;
    bool selected = false;
    bool titleIsName = true;  // a patient's name, not the sheet's own words
  };

  // `offered`, when given, is what OfferedPatients makes of `patients` and
  // the kept patient resolved from `keepId` (BookingPatientField keeps it
  // between openings); otherwise the sheet works it out.
  BookingPatientSheet(QList<Patient> patients, std::optional<Patient> keep, std::optional<QString> keepId,
                      std::optional<QString> selectedId, QWidget* parent = nullptr,
                      std::shared_ptr<const OfferedPatients> offered = nullptr);
  ~BookingPatientSheet() override;

  QLineEdit* searchField() const { return search_; }
  QListView* list() const { return list_; }
  QLabel* emptyText() const { return empty_; }
  // The rows read so far.
  const QList<Row>& rows() const { return rows_; }
  // Rows read at a time: more than the tallest sheet shows.
  static constexpr qsizetype kPageRows = 50;
  void choose(int row);
  const std::optional<QString>& chosen() const { return chosen_; }

  static QCoro::Task<std::optional<QString>> pick(QWidget* context, QList<Patient> patients,
                                                  std::optional<Patient> keep, std::optional<QString> keepId,
                                                  std::optional<QString> selectedId,
                                                  std::shared_ptr<const OfferedPatients> offered = nullptr);

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  class Model;
  void retranslate();
  void refresh();
  // The rows of the next page of matches of the shown query.
  QList<Row> nextPage();

  QList<Patient> patients_;
  std::optional<Patient> keep_;
  std::optional<QString> keepId_;
  std::optional<QString> selectedId_;
  bool unsyncedKeep_ = false;
  bool keepListed_ = false;
  std::shared_ptr<const OfferedPatients> offered_;
  QString query_;
  qsizetype next_ = 0;  // the place the next page is read from
  QLineEdit* search_;
  QListView* list_;
  Model* model_;
  QStackedLayout* stack_;
  QLabel* heading_ = nullptr;
  QLabel* empty_ = nullptr;
  QList<Row> rows_;
  std::optional<QString> chosen_;
};

// The patient field of the booking form: shows the chosen patient and opens
// the sheet when tapped.
class BookingPatientField : public QWidget {
  Q_OBJECT
 public:
  explicit BookingPatientField(QWidget* parent = nullptr);
  void setPatients(QList<Patient> patients);
  void setKept(std::optional<QString> keptId, std::optional<Patient> kept);
  void setValue(std::optional<QString> id);
  void setError(const std::optional<QString>& error);
  const std::optional<QString>& value() const { return value_; }
  QString shownText() const;
  QWidget* button() const { return button_; }
  void open();

 Q_SIGNALS:
  void changed(const QString& patientId);

 private:
  QCoro::Task<> openNow();
  void refresh();

  QList<Patient> patients_;
  std::optional<QString> keptId_;
  std::optional<Patient> kept_;
  // What the sheet offers, with its search keys folded: worked out at the
  // first opening and kept until the patients or the kept patient change.
  std::shared_ptr<const OfferedPatients> offered_;
  std::optional<QString> value_;
  QWidget* button_;
  QLabel* label_;
  QLabel* text_;
  QLabel* error_;
};

}  // namespace qiv
