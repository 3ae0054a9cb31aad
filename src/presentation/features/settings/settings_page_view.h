#pragma once

#include "presentation/features/settings/settings_entries.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class QScrollArea;
class QTimer;

namespace qiv {

class SettingsCard;

// The cards of one settings page in a column: the page's entries (hand-made
// cards and the cards generated from the schema), the danger zone's last.
// Opened with an anchor, it scrolls to that entry's card and outlines it for
// a moment.
class SettingsPageView : public QWidget {
  Q_OBJECT

 public:
  SettingsPageView(SettingsPageId page, SettingsScope scope, QList<Provider> providers, bool showTitle,
                   std::optional<QString> anchor, QWidget* parent = nullptr);

  SettingsPageId page() const { return page_; }
  // The card of an entry, by id; null when the entry is not shown.
  QWidget* card(const QString& id) const { return cards_.value(id); }
  QStringList entryIds() const { return order_; }
  const std::optional<QString>& highlighted() const { return highlight_; }
  QScrollArea* scroller() const { return scroll_; }
  void reveal(const QString& id);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setHighlight(const std::optional<QString>& id);

  SettingsPageId page_;
  SettingsScope scope_;
  std::optional<QString> anchor_;
  QHash<QString, QPointer<QWidget>> cards_;
  QStringList order_;
  std::optional<QString> highlight_;
  QScrollArea* scroll_;
  QTimer* highlightTimer_;
  bool revealed_ = false;
};

}  // namespace qiv
