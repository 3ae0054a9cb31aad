#pragma once

#include "data/appointments/appointment_type_repository.h"
#include "uikit/lists/record_list_model.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qiv {

class RecordListView;

QString appointmentKindLabel(bool fa, AppointmentKind kind);

// A built-in type still in its library form is stored under the clinic's own
// id for it, never under the bare library id; any other type is unchanged.
AppointmentType materialisedType(const AppointmentType& type, const QString& clinicId);

// The colours offered for a type, in order (ARGB).
const QList<quint32>& appointmentTypePalette();

struct AppointmentTypesState {
  // None until the stored rows are first read; then the resolved list.
  std::optional<QList<AppointmentType>> types;
  bool operator==(const AppointmentTypesState&) const = default;
};

// Follows the clinic's stored types and resolves them over the library.
// Writes are returned as tasks so the screen can report their failure.
class AppointmentTypesCubit : public QObject {
  Q_OBJECT
 public:
  AppointmentTypesCubit(AppointmentTypeRepository& repository, QString clinicId, QObject* parent = nullptr);
  const AppointmentTypesState& state() const { return state_; }
  const QString& clinicId() const { return clinicId_; }

  QCoro::Task<> setActive(AppointmentType type, bool active);
  QCoro::Task<> resetToLibrary(QString code);
  // A new type when `opened` is none; else the editor's change of the type it showed.
  QCoro::Task<> save(AppointmentType type, std::optional<AppointmentType> opened = std::nullopt);

 Q_SIGNALS:
  void stateChanged(const qiv::AppointmentTypesState& state);

 private:
  void take();
  AppointmentTypeRepository& repository_;
  QString clinicId_;
  std::unique_ptr<ValueWatch<QList<AppointmentType>>> watch_;
  AppointmentTypesState state_;
};

// Edits one type; Save runs `save` and closes only when it succeeds.
class FreshValues;

class AppointmentTypeEditor : public QDialog {
  Q_OBJECT
 public:
  // Saves `edited`; `opened` is the type as the editor opened it (none for a
  // new one), with the values a refused save showed since.
  using SaveFn = std::function<QCoro::Task<>(AppointmentType edited, std::optional<AppointmentType> opened)>;
  AppointmentTypeEditor(AppointmentType type, std::optional<AppointmentType> opened, SaveFn save,
                        QWidget* parent = nullptr);

  QLineEdit* nameFa() const { return nameFa_; }
  QLineEdit* nameEn() const { return nameEn_; }
  QComboBox* kind() const { return kind_; }
  QLineEdit* minutes() const { return minutes_; }
  QCheckBox* interview() const { return interview_; }
  QButtonGroup* swatches() const { return swatches_; }
  QLabel* nameError() const { return nameError_; }
  QLabel* minutesError() const { return minutesError_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The minutes of the text (Persian and Arabic-Indic digits read), when from 5 to 480.
  static std::optional<int> parseMinutes(const QString& text);

 private:
  void onSave();
  QCoro::Task<> runSave(AppointmentType type);

  AppointmentType type_;
  std::optional<AppointmentType> opened_;
  FreshValues* fresh_ = nullptr;
  SaveFn saveFn_;
  QList<quint32> colours_;
  QLineEdit* nameFa_;
  QLineEdit* nameEn_;
  QComboBox* kind_;
  QLineEdit* minutes_;
  QCheckBox* interview_;
  QButtonGroup* swatches_;
  QLabel* nameError_;
  QLabel* minutesError_;
  QPushButton* save_;
  QPushButton* cancel_;
};

// The clinic's visit types: the six built-in ones and its own, each with its
// kind, length and chips; editing, hiding, restoring and adding need the
// clinic settings right, without it the list is shown read-only.
class AppointmentTypesPage : public QWidget {
  Q_OBJECT
 public:
  AppointmentTypesPage(AppointmentTypeRepository& repository, QString clinicId, bool canEdit,
                       QWidget* parent = nullptr);

  AppointmentTypesCubit& cubit() { return *cubit_; }
  RecordListView* list() const { return list_; }
  const RecordListModel<AppointmentType>& model() const { return model_; }
  QPushButton* newButton() const { return new_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* toggleButton() const { return toggle_; }
  QPushButton* restoreButton() const { return restore_; }
  QLabel* readOnlyNote() const { return readOnly_; }
  // The dialog open now, if any (for a person driving the page).
  AppointmentTypeEditor* editor() const { return editor_; }
  // The chips of a row's subtitle for the type, in the page's language.
  QString subtitleOf(const AppointmentType& type) const;

  void openEditor(const AppointmentType& type, bool shown = true);
  void openNew();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void showState();
  void retranslate();
  void updateButtons();
  std::optional<AppointmentType> current() const;
  void runWrite(QCoro::Task<> write);
  void onToggle();
  void onRestore();
  QCoro::Task<> askRestore();

  AppointmentTypesCubit* cubit_;
  bool canEdit_;
  RecordListModel<AppointmentType> model_;
  QLabel* title_;
  QLabel* intro_;
  QLabel* readOnly_;
  QLabel* loading_;
  RecordListView* list_;
  QPushButton* new_;
  QPushButton* edit_;
  QPushButton* toggle_;
  QPushButton* restore_;
  // Clears itself when the editor closes, with no slot that could run while the page itself goes.
  QPointer<AppointmentTypeEditor> editor_;
};

}  // namespace qiv
