#pragma once

#include "domain/entities/patient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLineEdit;
class QStackedLayout;

namespace qiv {

class EmptyState;
class OrvaneButton;
class PatientRepository;
class RecordListView;
class Spinner;
class ThemedLabel;
template <typename Record>
class RecordListModel;

// What the picker lists before any search: active and inactive patients in
// the given order, then all others, at most 30.
QList<Patient> aiPickerOpeningList(const QList<Patient>& patients);

// Choose a patient first: a searchable list; a chosen patient's page given by
// the caller is pushed, so Back returns here. A search runs 250 ms after the
// last keystroke; submitting runs it at once and opens a single match.
class AiPatientPickerPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTypingPauseMs = 250;
  struct Deps {
    PatientRepository* patients = nullptr;
    // Pushes the location over the picker.
    std::function<void(const QString& location)> open;
  };
  // `title` in English and Persian; `routeFor` makes the location of a patient.
  AiPatientPickerPage(QString title, QString titleFa, std::function<QString(const QString& patientId)> routeFor,
                      Deps deps, QWidget* parent = nullptr);
  ~AiPatientPickerPage() override;

  QLineEdit* searchField() const { return search_; }
  RecordListView* list() const { return list_; }
  EmptyState* emptyState() const { return empty_; }
  bool loading() const { return loading_; }
  const QList<Patient>& shown() const { return shown_; }
  bool searchPending() const { return timer_.isActive(); }
  int loadsStarted() const { return generation_; }

  QCoro::Task<> load(QString query);
  QCoro::Task<> submit(QString query);
  void choose(const QString& patientId);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void relabel();
  void showList(const QList<Patient>& patients);

  QString title_;
  QString titleFa_;
  std::function<QString(const QString&)> routeFor_;
  Deps deps_;
  OrvaneButton* back_;
  ThemedLabel* heading_;
  QLineEdit* search_;
  QStackedLayout* stack_;
  Spinner* spinner_;
  EmptyState* empty_;
  RecordListView* list_;
  RecordListModel<Patient>* model_;
  QTimer timer_;
  QString pendingQuery_;
  QList<Patient> shown_;
  bool loading_ = true;
  int generation_ = 0;
};

}  // namespace qiv
