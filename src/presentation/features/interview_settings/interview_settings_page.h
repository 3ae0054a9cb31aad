#pragma once

#include "domain/interview/interview_settings.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace qiv {

class ClinicConfig;
class ClinicSettingsRepository;
class OrvaneButton;
class ThemedLabel;
struct InterviewCatalog;

// The number control of the page: minus, the value's words, plus; a press
// hands on the value one lower or higher, and the page shows the saved one.
class SettingsStepper : public QWidget {
  Q_OBJECT
 public:
  SettingsStepper(int minimum, int maximum, std::function<QString(int)> label, std::function<void(int)> changed,
                  QWidget* parent = nullptr);
  void show(int value, bool active);
  QAbstractButton* minus() const { return minus_; }
  QAbstractButton* plus() const { return plus_; }
  QString shownText() const;

 private:
  int minimum_;
  int maximum_;
  int value_ = 0;
  std::function<QString(int)> label_;
  QAbstractButton* minus_;
  QAbstractButton* plus_;
  ThemedLabel* text_;
};

// Six digits typed twice; Persian and Arabic-Indic digits become ASCII as
// they are typed.
class ExitCodeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ExitCodeDialog(QWidget* context);
  QLineEdit* codeField() const { return code_; }
  QLineEdit* repeatField() const { return repeat_; }
  OrvaneButton* saveButton() const { return save_; }
  QString errorText() const;
  std::optional<QString> answer() const { return answer_; }
  void trySave();

 private:
  QLineEdit* code_;
  QLineEdit* repeat_;
  ThemedLabel* error_;
  OrvaneButton* save_;
  std::optional<QString> answer_;
};

// The clinic's pre-visit interview set up: the staff exit code, when a health
// form is out of date, the page ceilings per kind of interview and the
// interview switches, each saved into the clinic settings at once; the
// appointment types, the catalog's medical rule files and the check-in tablet.
class InterviewSettingsPage : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    ClinicSettingsRepository* settings = nullptr;
    ClinicConfig* config = nullptr;
    QString clinicId;
    std::function<QCoro::Task<InterviewCatalog>()> loadCatalog;  // none: no rule files listed
    std::function<bool()> assistantAllowed;                      // the clinic-wide assistant switch
    std::function<void(QWidget* page, const QString& route)> open;
  };
  explicit InterviewSettingsPage(Services services, QWidget* parent = nullptr);
  ~InterviewSettingsPage() override;

  const InterviewSettings& shown() const { return shown_; }
  bool saving() const { return saving_; }
  // The page's controls by name, for a person's presses in tests.
  QWidget* part(const QString& name) const { return parts_.value(name); }

  QCoro::Task<> save(InterviewSettings settings);
  QCoro::Task<> setExitCode();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void fillRules();
  QCoro::Task<> loadCatalog();

  Services s_;
  InterviewSettings shown_;
  std::shared_ptr<const InterviewCatalog> catalog_;
  bool saving_ = false;
  QVBoxLayout* outer_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* rules_ = nullptr;
  QHash<QString, QWidget*> parts_;
};

// The name of a catalog file as staff read it.
QString rulebookName(const QString& id, bool fa);

}  // namespace qiv
