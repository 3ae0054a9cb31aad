#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace qiv {

class AppTextField;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

// Chooses the clinic's time zone from the names of the time-zone database,
// this device's own zone offered first. Closes accepted with `picked` set.
class TimezonePickerDialog : public QDialog {
  Q_OBJECT

 public:
  // `known`: every zone name (sorted here); `device`: this device's zone,
  // empty when it cannot be told.
  TimezonePickerDialog(const QString& current, QStringList known, const QString& device, bool persian,
                       QWidget* parent = nullptr);

  const std::optional<QString>& picked() const { return picked_; }
  // The names the search lets through, in order.
  QStringList matches() const;
  AppTextField* searchField() const { return search_; }
  QListWidget* list() const { return list_; }
  // The row of this device's zone; hidden when it is not offered.
  QPushButton* deviceRow() const { return deviceRow_; }
  QLabel* noMatch() const { return noMatch_; }
  void choose(const QString& name);

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void refresh();

  QString current_;
  QStringList all_;
  QString device_;
  std::optional<QString> picked_;
  TextEditingController* query_;
  AppTextField* search_;
  QPushButton* deviceRow_;
  QListWidget* list_;
  QLabel* noMatch_;
  bool persian_;
  ThemedLabel* heading_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
};

}  // namespace qiv
