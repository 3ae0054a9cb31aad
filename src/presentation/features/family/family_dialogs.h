#pragma once

#include "domain/entities/patient.h"
#include "domain/patients/family_coverage.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace qiv {

class FamilyRepository;
class OrvaneButton;
class PatientRepository;

// A name (or any value of unknown direction) inside a sentence: trimmed and isolated.
QString familyIso(const QString& text);

// The sentences of family insurance changes; "No family insurance changes."
// for none, and the not-available line when coverages are not on this device.
QStringList familyCoverLines(const QList<FamilyCoverChange>& changes, const QHash<QString, QString>& names, bool fa,
                             bool coveragesAvailable);

// The words of one household change in one language: the question (its
// title), the action, the paragraphs under the question and the head
// question (none: no head is asked for).
struct FamilyChangeTexts {
  QString question;
  QString action;
  QStringList intro;
  std::optional<QString> headQuestion;
};

// The household change dialog: the question, the paragraphs, the head
// question with one option per candidate and "No head", and the insurance
// lines for the head picked. The action waits for a pick when there is a
// head question. The result: the head chosen (none: no head, or no question).
// Its words come in the language it is shown in, also after a switch while
// it is open.
class FamilyChangeDialog : public QDialog {
  Q_OBJECT
 public:
  using TextsIn = std::function<FamilyChangeTexts(bool fa)>;
  using LinesFor = std::function<QStringList(std::optional<QString> chosenHead, bool fa)>;
  FamilyChangeDialog(QWidget* owner, TextsIn texts, LinesFor linesFor, QList<Patient> candidates = {});

  std::optional<QString> chosen() const { return chosen_; }
  bool picked() const { return picked_; }
  // Picks an option: a candidate's id, or none for "No head".
  void pick(std::optional<QString> head);
  OrvaneButton* actionButton() const { return action_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  QStringList lineTexts() const;
  QStringList optionTexts() const;

  // Opens the dialog; none when cancelled or dismissed, else the head chosen.
  static QCoro::Task<std::optional<std::optional<QString>>> ask(FamilyChangeDialog* dialog);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void refresh();
  TextsIn texts_;
  LinesFor linesFor_;
  bool asksHead_;
  std::optional<QString> chosen_;
  bool picked_ = false;
  QLabel* title_;
  QList<QLabel*> intro_;
  QLabel* headQuestion_ = nullptr;
  QAbstractButton* noHead_ = nullptr;
  QVBoxLayout* lines_;
  QButtonGroup* options_ = nullptr;
  OrvaneButton* action_;
  OrvaneButton* cancel_ = nullptr;
};

// The add-member picker: searches the clinic's patients as the user types,
// leaves out the household's own members, shows at most 20, and tells for
// each its age, status, place in another household and phone.
class AddMemberDialog : public QDialog {
  Q_OBJECT
 public:
  AddMemberDialog(QWidget* owner, QString familyId, PatientRepository& patients, FamilyRepository& families);

  QLineEdit* searchField() const { return field_; }
  QListWidget* results() const { return list_; }
  QString messageText() const;
  QString truncatedText() const;
  std::optional<Patient> pickedPatient() const { return picked_; }
  // The subtitle of a shown patient.
  QString subtitleOf(const Patient& patient) const;
  // Runs one search for the text (the field runs it on every change).
  QCoro::Task<> search(QString text);

  // Opens the picker; the patient picked, or none.
  static QCoro::Task<std::optional<Patient>> ask(AddMemberDialog* dialog);

 protected:
  // Its words and the rows' lines follow the language it is shown in, also
  // while it is open; what was typed and found stays.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  struct OtherFamily {
    std::optional<QString> headId;
    std::optional<QString> headName;
    int memberCount = 0;
  };
  QCoro::Task<> describeFamilies(QList<Patient> items);
  std::optional<QString> familyRole(const Patient& patient) const;
  void showRows();

  QString familyId_;
  PatientRepository& patients_;
  FamilyRepository& families_;
  QLabel* title_;
  QLineEdit* field_;
  QListWidget* list_;
  QLabel* message_;
  QLabel* truncated_;
  OrvaneButton* cancel_ = nullptr;
  QString query_;
  QList<Patient> results_;
  bool truncatedShown_ = false;
  bool allAlreadyIn_ = false;
  QHash<QString, OtherFamily> families_seen_;
  int searchSeq_ = 0;
  std::optional<Patient> picked_;
};

}  // namespace qiv
