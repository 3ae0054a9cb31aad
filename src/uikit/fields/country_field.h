#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

class QListWidget;
class QLabel;

namespace qiv {

class AppTextField;
class FieldFrame;
class TextEditingController;

// A form field that stores a two-letter country code and shows the country's
// name in the interface language; tapping opens a searchable country list.
class CountryField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString value{};
    std::function<void(const QString&)> onChanged{};
    QString label{};
    std::optional<QString> errorText{};
    bool enabled = true;
  };
  explicit CountryField(Options options, QWidget* parent = nullptr);

  void setValue(const QString& code);
  const QString& value() const { return options_.value; }
  // The name the field shows; empty for a code no country has.
  QString shownName() const;
  FieldFrame* frame() const { return frame_; }
  // Opens the picker; the pick reaches the change action.
  void pick();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  Options options_;
  FieldFrame* frame_;
  QLabel* name_;
};

// The country list: a search field and the matching countries, the suggested
// one first, the selected one ticked. It closes with the picked code.
class CountryPickerDialog : public QDialog {
  Q_OBJECT
 public:
  CountryPickerDialog(const QString& selectedCode, const QString& suggestedCode, QWidget* parent = nullptr);
  std::optional<QString> picked() const { return picked_; }
  AppTextField* searchField() const { return search_; }
  QListWidget* list() const { return list_; }
  // The codes listed now, in order.
  QStringList listedCodes() const;
  bool showsNoMatch() const;
  void pickCode(const QString& code);

 private:
  void refresh();
  QString selected_;
  QString suggested_;
  TextEditingController* query_;
  AppTextField* search_;
  QListWidget* list_;
  QLabel* noMatch_;
  std::optional<QString> picked_;
};

}  // namespace qiv
