#pragma once

#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_page_values.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qiv {

class AppTextField;
class TextEditingController;

// One line of the settings list: the page's (or result's) icon, title and
// summary, and an arrow.
class SettingsRow : public QAbstractButton {
  Q_OBJECT

 public:
  SettingsRow(AppIconKind icon, const QString& title, const QString& subtitle, bool opensScreen,
              QWidget* parent = nullptr);
  const QString& subtitle() const { return subtitle_; }
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIconKind icon_;
  QString subtitle_;
  bool opensScreen_;
  bool selected_ = false;
};

// The list of settings pages the member may see, grouped, each with a
// one-line summary of its value; typing into its search field turns it into
// the search results.
class SettingsHome : public QWidget {
  Q_OBJECT

 public:
  using Open = std::function<void(SettingsPageId page, std::optional<QString> anchor)>;

  SettingsHome(SettingsScope scope, Open onOpen, QWidget* parent = nullptr);

  void setAccess(const SettingsAccess& access);
  void setProviders(const QList<Provider>& providers);
  void setSelected(std::optional<SettingsPageId> page);
  void setDeviceLook(const SettingsDeviceLook& look);
  void refresh();

  AppTextField* searchField() const { return search_; }
  TextEditingController* query() const { return query_; }
  // The row of a page in the grouped list; null when not listed.
  SettingsRow* row(SettingsPageId page) const;
  // The rows now shown (pages or results), in order.
  QList<SettingsRow*> rows() const;
  // The centred line shown when a search finds nothing; empty otherwise.
  QString noMatchText() const;

 private:
  SettingsScope scope_;
  Open onOpen_;
  SettingsAccess access_;
  bool listed_ = false;
  QList<Provider> providers_;
  std::optional<SettingsPageId> selected_;
  SettingsDeviceLook look_;
  TextEditingController* query_;
  AppTextField* search_;
  QWidget* list_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
  QString noMatch_;
};

}  // namespace qiv
