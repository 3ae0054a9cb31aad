#pragma once

// The dialogs through which the dentist writes wrap-up rows by hand: a row
// added to a section (or work done from the procedure list, a prescription
// from the drug list), a late addition
// to a signed record, a correction or a row recorded in error, and the one
// text prompt of the wrap-up screens. They collect and hand to the page's
// state holder; they write nothing themselves.

#include "domain/entities/clinical_entry.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <optional>

class QComboBox;
class QLabel;

namespace qiv {

class DictationField;
class OrvaneButton;
class TextEditingController;
struct VisitWrapupState;
struct WrapupScreenDeps;

// The longest text a row dialog saves.
inline constexpr qsizetype kRowDialogChars = 6000;
// The due-day choices of steps and follow-ups.
inline const QList<int> kDueDayChoices = {0, 1, 7, 14, 30, 90, 180};
// "No time said", "in 1 day", "in 7 days" / "۷ روز دیگر".
QString dueDaysLabel(int days, bool fa);

// One dialog of this family: a title, the choices it offers, the text box
// and Cancel with the filled button, which is enabled while the text fits.
class WrapupRowDialog : public QDialog {
  Q_OBJECT

 public:
  struct Spec {
    QString objectName;
    QString title;
    QList<QString> kinds;  // a drop-down when more than one
    QString kind;
    bool pickedWork = false;  // kind "procedure" takes no text: the picker gives it
    // Kind "treatment" (a next step) takes no text either: the price list
    // gives the treatment, its tooth and its fee.
    bool pickedTreatment = false;
    // Kind "prescription" takes no text: the drug list gives the medicine
    // with its strength, frequency and course, as on the prescription page.
    bool pickedDrugs = false;
    bool problems = false;  // the record's problems, "No problem" first
    std::optional<QString> problemId;
    bool dueDays = false;
    // A progress drop-down for kind "procedure"; `progressHint` is shown while none is chosen.
    bool progress = false;
    QString progressValue;
    QString text;
    QString hint;
    QString target;
    std::optional<QString> patientId;
    qsizetype limit = kRowDialogChars;
    int maxLines = 8;
    QString action;  // the filled button; empty: "Save"
  };

  WrapupRowDialog(Spec spec, const VisitWrapupState& state, const WrapupScreenDeps& deps, QWidget* context);

  QString kind() const;
  std::optional<QString> problemId() const;
  int inDays() const;
  QString progress() const;
  QString text() const;
  bool takesText() const;

  QComboBox* kindBox() const { return kindBox_; }
  QComboBox* problemBox() const { return problemBox_; }
  QComboBox* daysBox() const { return daysBox_; }
  QComboBox* progressBox() const { return progressBox_; }
  DictationField* textBox() const { return box_; }
  QLabel* workNote() const { return workNote_; }
  OrvaneButton* saveButton() const { return save_; }
  TextEditingController* controller() const { return controller_; }

 private:
  void refresh();

  Spec spec_;
  bool fa_;
  TextEditingController* controller_;
  QComboBox* kindBox_ = nullptr;
  QComboBox* problemBox_ = nullptr;
  QComboBox* daysBox_ = nullptr;
  QComboBox* progressBox_ = nullptr;
  DictationField* box_ = nullptr;
  QLabel* workNote_ = nullptr;
  OrvaneButton* save_ = nullptr;
};

struct PromptOptions {
  QString action;
  QString hint;
  QString initial;
  qsizetype limit = kRowDialogChars;
  int maxLines = 8;
  std::optional<QString> patientId;
  QString target;  // no target: no dictation bar
};
// The text as typed (not trimmed), or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> promptText(QWidget* context, const WrapupScreenDeps& deps, QString title,
                                               PromptOptions options = {});

QCoro::Task<> addRowDialog(QWidget* context, const WrapupScreenDeps& deps, EntrySection section,
                           std::optional<QString> problemId = std::nullopt, QString text = {});
QCoro::Task<> addWorkDone(QWidget* context, const WrapupScreenDeps& deps,
                          std::optional<QString> problemId = std::nullopt);
QCoro::Task<> lateAddendumDialog(QWidget* context, const WrapupScreenDeps& deps, QString text = {});
QCoro::Task<> amendDialog(QWidget* context, const WrapupScreenDeps& deps, ClinicalEntry row, AddendumKind kind);

// The dialog open now, for tests; none when none is.
WrapupRowDialog* openRowDialog();

}  // namespace qiv
