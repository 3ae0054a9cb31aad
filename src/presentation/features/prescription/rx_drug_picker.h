#pragma once

#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_patient_safety.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qiv {

class IconButton;
class OrvaneButton;
class Preferences;
class RxAutoDirectionField;
class TextEditingController;
class ThemedLabel;

inline const QString kDrugUsageKey = QStringLiteral("drug_usage_counts_v1");

// The per-device pick counts: whole numbers by drug id; anything unreadable
// gives none.
QHash<QString, int> readDrugUsage(const Preferences* preferences);

// Adjusts one line before or after it is added: the strength, the frequency
// and the course of a catalog drug, or a medicine typed by hand. A typed
// medicine starts from the parts its text says ("Amoxicillin 500 mg three
// times a day for 7 days") and from no preset the text does not say.
class DrugDetailDialog : public QDialog {
  Q_OBJECT
 public:
  DrugDetailDialog(const DrugEntry* entry, QString initialName, std::optional<Medication> initial,
                   QWidget* parent = nullptr);
  ~DrugDetailDialog() override;

  QString sig() const { return sig_; }
  QString duration() const { return duration_; }
  OrvaneButton* sigChip(const QString& code) const { return sigChips_.value(code); }
  OrvaneButton* durationChip(const QString& code) const { return durationChips_.value(code); }
  TextEditingController* nameText() const { return name_; }
  TextEditingController* strengthText() const { return strength_; }
  TextEditingController* doseText() const { return dose_; }
  QList<OrvaneButton*> strengthChips() const { return strengthChips_; }
  void chooseSig(const QString& code);
  void chooseDuration(const QString& code);
  QString errorText() const;
  std::optional<Medication> result() const { return result_; }
  OrvaneButton* submitButton() const { return submit_; }
  void submit();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void refreshChips();
  // The course the catalog gives the drug; none for a medicine typed by hand.
  QString catalogCourse() const;

  const DrugEntry* entry_;
  std::optional<Medication> initial_;
  TextEditingController* name_;
  TextEditingController* strength_;
  TextEditingController* dose_;
  QString sig_;
  QString duration_;
  // A course the dentist chose (or a line brought in with one of its own);
  // otherwise the catalog's, which no "as needed" frequency keeps.
  bool durationChosen_ = false;
  // A medicine typed by hand keeps the parts of its text the dialog shows
  // no field for (its dose and quantity, a frequency or course in words no
  // chip says) until a chip is chosen over them.
  Medication typed_;
  ThemedLabel* heading_ = nullptr;
  RxAutoDirectionField* nameField_ = nullptr;
  RxAutoDirectionField* dosageField_ = nullptr;
  RxAutoDirectionField* doseField_ = nullptr;
  QList<OrvaneButton*> strengthChips_;
  ThemedLabel* sigHeading_ = nullptr;
  QHash<QString, OrvaneButton*> sigChips_;
  ThemedLabel* durationHeading_ = nullptr;
  QHash<QString, OrvaneButton*> durationChips_;
  ThemedLabel* error_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* submit_ = nullptr;
  std::optional<Medication> result_;
};

// The sheet in which drugs are picked: the most used first, the catalog by
// category or searched, each marked with what it meets in the patient's
// safety picture by the check signing runs (allergies on file or told,
// medicines, conditions, pregnancy), and a row for a medicine that is not in
// the catalog. It closes with the picked lines in pick order.
class DrugPickerSheet : public QDialog {
  Q_OBJECT
 public:
  // Opens a detail dialog and waits for it; tests answer it themselves.
  using DetailRunner = std::function<QCoro::Task<std::optional<Medication>>(DrugDetailDialog* dialog)>;

  DrugPickerSheet(RxPatientSafety picture, Preferences* preferences, QWidget* parent = nullptr);

  struct Pick {
    std::optional<QString> code;
    Medication medication;
  };
  const QList<Pick>& picks() const { return picks_; }
  QList<Medication> pickedLines() const;
  const QList<DrugEntry>& frequent() const { return frequent_; }
  const QHash<QString, int>& usage() const { return usage_; }
  std::optional<DrugCategory> category() const { return category_; }
  // The list as shown: section headers and tile codes in order ("#" before a header).
  QStringList shownRows() const;
  // The warnings the drug's line, as a tap would add it in the shown
  // language, meets in the patient; one sentence each.
  QStringList marksOf(const QString& code);
  TextEditingController* searchText() const { return search_; }
  OrvaneButton* doneButton() const { return done_; }
  QString summaryText() const;
  QWidget* tileOf(const QString& code) const;
  OrvaneButton* categoryChip(std::optional<DrugCategory> category) const;
  void setDetailRunner(DetailRunner runner) { runner_ = std::move(runner); }
  // The lines the visit (or the prescription) already holds: their drugs are
  // marked as added, and a tap adds none of them again.
  void setOnVisit(QList<Medication> lines);
  bool isOnVisit(const QString& code) const;

  void chooseCategory(std::optional<DrugCategory> category);
  void quickAdd(const QString& code);
  QCoro::Task<> customize(QString code);
  void removePick(const QString& code);
  QCoro::Task<> addFreeText();
  // Writes the counts and closes with the picks.
  void finish();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  int pickIndexOf(const QString& code) const;
  void rebuild();
  QWidget* makeTile(const DrugEntry& entry);
  QCoro::Task<std::optional<Medication>> runDetail(DrugDetailDialog* dialog);

  RxPatientSafety picture_;
  Preferences* preferences_;
  QHash<QString, int> usage_;
  QList<DrugEntry> frequent_;
  QList<Pick> picks_;
  QList<Medication> onVisit_;
  std::optional<DrugCategory> category_;
  // Per drug, in the language they were made in.
  QHash<QString, QStringList> marks_;
  bool marksFa_ = false;
  ThemedLabel* heading_ = nullptr;
  IconButton* close_ = nullptr;
  TextEditingController* search_;
  RxAutoDirectionField* searchField_ = nullptr;
  QScrollArea* chipScroll_ = nullptr;
  QHash<int, OrvaneButton*> chips_;
  QWidget* listHost_;
  QVBoxLayout* list_;
  QStringList shown_;
  QHash<QString, QWidget*> tiles_;
  QLabel* summary_;
  OrvaneButton* done_ = nullptr;
  DetailRunner runner_;
};

// Opens the sheet and waits: the picked lines, or none when it was closed
// any other way than with its confirm button. `typed` (what the member wrote
// before she chose to pick) starts the search, so it is found or added as typed;
// `onVisit`, the lines already there, are marked as added.
QCoro::Task<std::optional<QList<Medication>>> showDrugPicker(QWidget* parent, RxPatientSafety picture,
                                                             Preferences* preferences, QString typed = {},
                                                             QList<Medication> onVisit = {});
// The sheet open now, for tests; null when none.
DrugPickerSheet* openDrugPicker();

}  // namespace qiv
