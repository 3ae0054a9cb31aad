#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class AppCard;
class FormTemplateRepository;
class ListRow;
class PrimaryButton;
class SectionHeader;
class ThemedLabel;
template <typename T>
class ValueWatch;

struct FormTemplatesDeps {
  FormTemplateRepository* templates = nullptr;
  std::function<QString()> clinicId;
  // The local time a new form's code is made of.
  std::function<DateTime()> now;
  // Opens the template editor over the page for a template as it stands (a
  // library one, a duplicate, a new one); none: not available yet.
  std::function<void(QWidget* page, const FormTemplate& tpl)> openEditor;
};

// The clinic's forms, built-in and its own, hidden ones included, grouped as
// the picker groups them: each one edited, duplicated, hidden or shown in the
// picker, a changed built-in one restored to its shipped wording, the
// clinic's own deleted. It follows the stored rows, so a write here or a row
// pulled from another device redraws it.
class FormTemplatesPage : public QWidget {
  Q_OBJECT
 public:
  enum class Action { edit, duplicate, toggleActive, reset, remove };

  explicit FormTemplatesPage(FormTemplatesDeps deps, QWidget* parent = nullptr);
  ~FormTemplatesPage() override;

  bool loading() const;
  // The resolved list as shown, in its order.
  const QList<FormTemplate>& shown() const { return shown_; }
  QStringList shownHeadings() const;
  ListRow* rowOf(const QString& id) const;
  // The chips under a row's title, in their order.
  QStringList chipsOf(const QString& id) const;
  // The menu a row offers now, in its order.
  QList<Action> actionsOf(const QString& id) const;
  QString actionLabel(Action action, const FormTemplate& tpl) const;
  QMenu* menuOf(const QString& id) const;
  PrimaryButton* newButton() const { return new_; }

  void run(const QString& id, Action action);
  void create();
  // The row stored for a change of a template: a library one under the
  // clinic's own id for its code.
  FormTemplate materialised(const FormTemplate& tpl) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct Row {
    AppCard* card = nullptr;
    ListRow* row = nullptr;
    QLabel* badge = nullptr;
    QWidget* chips = nullptr;
    QStringList chipTexts;
    QMenu* menu = nullptr;
    std::optional<FormTemplate> drawn;
    bool drawnFa = false;
  };
  struct Group {
    QWidget* box = nullptr;
    QVBoxLayout* rows = nullptr;
    SectionHeader* heading = nullptr;
  };
  bool fa() const;
  void relabel();
  void render();
  Row& rowFor(const FormTemplate& tpl);
  void fill(Row& row, const FormTemplate& tpl);
  Group& groupFor(FormCategory category);
  std::optional<FormTemplate> templateOf(const QString& id) const;
  void openEditor(const FormTemplate& tpl);
  FormTemplate freshTemplate() const;
  QCoro::Task<> write(QString id, QCoro::Task<> task);
  QCoro::Task<> confirmThenWrite(QString id, Action action);

  FormTemplatesDeps deps_;
  std::unique_ptr<ValueWatch<QList<FormTemplate>>> watch_;
  bool watchFailed_ = false;
  QList<FormTemplate> shown_;
  QStackedWidget* area_;
  ThemedLabel* title_;
  ThemedLabel* intro_;
  QVBoxLayout* groups_;
  QHash<int, Group> groupOf_;
  QHash<QString, Row> rows_;
  PrimaryButton* new_;
};

}  // namespace qiv
