#pragma once

#include "presentation/features/settings/settings_schema.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace qiv {

class AppLocalizations;
class AppTextField;
class CountryField;
class SettingTagEditor;
class TextEditingController;

struct SettingFieldOptions {
  const AppLocalizations* texts = nullptr;
  // The stored value, or the card's unsaved one.
  QVariant value;
  bool enabled = true;
  // Given for the typed kinds and for tags: the card reads and flushes it.
  TextEditingController* controller = nullptr;
  bool showLabel = false;
  // A new value the user chose; typed numbers only once they are in bounds.
  std::function<void(const QVariant&)> onChanged;
  // Enter in a one-line typed field.
  std::function<void()> onSubmitted;
  // The keyboard focus left the typed field.
  std::function<void()> onFocusLeft;
  // This device's zone, offered first by the time-zone picker.
  std::function<QString()> deviceTimezone;
};

// The words shown for an option code of a choice, multi-choice or tag setting.
QString settingOptionLabel(const AppLocalizations& texts, const SettingSpec& spec, const QString& option);

// The editor of one declared setting, chosen by its kind. It shows the
// value and reports what the user changes; it never saves by itself.
class SettingField : public QWidget {
  Q_OBJECT

 public:
  SettingField(const SettingSpec& spec, SettingFieldOptions options, QWidget* parent = nullptr);

  const SettingSpec& spec() const { return spec_; }
  // Shows another value (kinds other than the typed ones, whose text lives
  // in the controller).
  void setValue(const QVariant& value);
  void setFieldEnabled(bool enabled);

  AppTextField* textField() const { return text_; }
  QComboBox* hourBox() const { return hours_; }
  QCheckBox* switchBox() const { return switch_; }
  // The chips of a choice, multi-choice or weekdays field, in display order;
  // each carries its option code (or day number) as the "option" property.
  const QList<QPushButton*>& chips() const { return chips_; }
  SettingTagEditor* tagEditor() const { return tags_; }
  QPushButton* zoneButton() const { return zone_; }
  // Opens the time-zone picker and reports the zone chosen.
  void pickZone();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildText();
  void buildInteger();
  void buildHour();
  void buildChips();
  void showValue();
  void chipToggled(QPushButton* chip);
  void report(const QVariant& value);

  SettingSpec spec_;
  SettingFieldOptions options_;
  AppTextField* text_ = nullptr;
  QComboBox* hours_ = nullptr;
  QCheckBox* switch_ = nullptr;
  QList<QPushButton*> chips_;
  SettingTagEditor* tags_ = nullptr;
  QPushButton* zone_ = nullptr;
  CountryField* country_ = nullptr;
  bool showing_ = false;
};

}  // namespace qiv
