#pragma once

#include "domain/entities/patient.h"
#include "uikit/lists/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;

namespace qiv {

class AppTextField;
class PatientRepository;
class RecordListView;
class TextEditingController;

// Picks one patient by name, phone or file number: every keystroke searches
// the register's in-memory roster and shows the first 20 matches (never the
// patient being edited); a row closes the dialog with its patient.
class PatientSearchDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxResults = 20;
  // The patients a query finds, in roster order, at most `limit` of them.
  using Search = std::function<QCoro::Task<QList<Patient>>(QString query, qsizetype limit)>;

  PatientSearchDialog(PatientRepository& patients, std::optional<QString> excludeId, QWidget* parent = nullptr);
  // Over another source of patients (a picker that narrows the register).
  PatientSearchDialog(Search source, std::optional<QString> excludeId, QWidget* parent = nullptr);

  // Opens the dialog over `parent` and completes with the chosen patient,
  // none when it was cancelled or dismissed.
  static QCoro::Task<std::optional<Patient>> pick(QWidget* parent, PatientRepository& patients,
                                                  std::optional<QString> excludeId);

  AppTextField* searchField() const { return field_; }
  RecordListView* results() const { return list_; }
  const RecordListModel<Patient>& model() const { return model_; }
  bool loading() const { return loading_; }
  const std::optional<Patient>& chosen() const { return chosen_; }
  void search(const QString& text);
  void choose(const QString& id);

 Q_SIGNALS:
  // After each search's answer arrived (or failed).
  void resultsShown();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  QCoro::Task<> searchNow(QString query, quint64 sequence);
  void setLoading(bool loading);

  Search search_;
  std::optional<QString> excludeId_;
  TextEditingController* text_;
  AppTextField* field_ = nullptr;
  QPushButton* cancel_ = nullptr;
  RecordListModel<Patient> model_;
  RecordListView* list_;
  QStackedLayout* stack_;
  bool loading_ = false;
  // Each search carries the next number; one that ends after a newer one is dropped.
  quint64 sequence_ = 0;
  std::optional<Patient> chosen_;
};

}  // namespace qiv
