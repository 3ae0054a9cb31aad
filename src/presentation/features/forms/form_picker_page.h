#pragma once

#include "domain/entities/form_template.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace qiv {

class AppCard;
class AppTextField;
class DetailHeader;
class EmptyState;
class ListRow;
class SectionHeader;

// What the picker offers: the templates in list order, the recommended ones
// this patient has not signed yet, and the codes the patient has drafts of.
struct FormPickerInput {
  QList<FormTemplate> templates;
  QList<FormTemplate> outstanding;
  QSet<QString> draftCodes;
};

// Choosing the form to fill for a patient: the suggested forms while nothing
// is searched, then every matching form by category; a tap leaves the page
// with the template (the route result, a FormTemplate).
class FormPickerPage : public QWidget {
  Q_OBJECT
 public:
  explicit FormPickerPage(FormPickerInput input, QWidget* parent = nullptr);
  ~FormPickerPage() override;

  void setQuery(const QString& text);
  QString query() const { return query_; }
  bool showsEmpty() const;
  bool showsSuggested() const;
  // The shown rows, top to bottom: "suggested:<id>" or "<category>:<id>".
  QStringList shownRows() const;
  // The trailing chip's text of a shown row, empty for the arrow.
  QString chipOf(const QString& row) const;
  ListRow* rowWidget(const QString& row) const;
  // The category headings shown, in their order.
  QStringList shownHeadings() const;

 Q_SIGNALS:
  void chosen(const qiv::FormTemplate& tpl);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct Tile {
    AppCard* card = nullptr;
    ListRow* row = nullptr;
    QWidget* trailing = nullptr;
    QString chip;
  };
  struct Section {
    QWidget* box = nullptr;
    QVBoxLayout* rows = nullptr;
    SectionHeader* heading = nullptr;
  };
  bool fa() const;
  void build();
  Tile makeTile(const FormTemplate& tpl, bool highlighted, bool suggested);
  void refresh();
  void choose(const FormTemplate& tpl);

  FormPickerInput input_;
  QString query_;
  DetailHeader* header_ = nullptr;
  AppTextField* search_ = nullptr;
  EmptyState* empty_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  Section suggested_;
  QList<std::pair<FormCategory, Section>> categories_;
  QHash<QString, Tile> tiles_;  // by row key
  QSet<QString> outstandingCodes_;
  bool built_ = false;  // the language the page was laid out in
};

// The picker as the composition root hands it out: pushed with
// Router::pushPage, its result the chosen FormTemplate or none.
struct FormPickerPages {
  std::function<QWidget*(FormPickerInput)> build;
};

}  // namespace qiv

Q_DECLARE_METATYPE(qiv::FormTemplate)
