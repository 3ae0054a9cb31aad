#pragma once

#include "domain/entities/form_template.h"

#include <QList>
#include <QMetaType>
#include <QRect>
#include <QSet>
#include <QWidget>
#include <functional>

class QListView;

namespace qiv {

class AppTextField;
class DetailHeader;
class EmptyState;
class FormPickerRows;

// What the picker offers: the templates in list order, the recommended ones
// this patient has not signed yet, and the codes the patient has drafts of.
struct FormPickerInput {
  QList<FormTemplate> templates;
  QList<FormTemplate> outstanding;
  QSet<QString> draftCodes;
};

// Choosing the form to fill for a patient: the suggested forms while nothing
// is searched, then every matching form by category; a tap leaves the page
// with the template (the route result, a FormTemplate). The headings and
// rows are one list model drawn by a delegate, so a keystroke over hundreds
// of forms rebuilds a list of entries, not widgets.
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
  // The category headings shown, in their order.
  QStringList shownHeadings() const;
  QListView* list() const { return list_; }
  // Where a shown row stands in the list's viewport; empty when it is not shown.
  QRect rowRect(const QString& row) const;

 Q_SIGNALS:
  void chosen(const qiv::FormTemplate& tpl);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool fa() const;
  void relabel();
  void refresh();
  void choose(const FormTemplate& tpl);

  FormPickerInput input_;
  QString query_;
  DetailHeader* header_ = nullptr;
  AppTextField* search_ = nullptr;
  EmptyState* empty_ = nullptr;
  QListView* list_ = nullptr;
  FormPickerRows* rows_ = nullptr;
  QSet<QString> outstandingCodes_;
};

// The picker as the composition root hands it out: pushed with
// Router::pushPage, its result the chosen FormTemplate or none.
struct FormPickerPages {
  std::function<QWidget*(FormPickerInput)> build;
};

}  // namespace qiv

Q_DECLARE_METATYPE(qiv::FormTemplate)
