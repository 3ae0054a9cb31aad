#pragma once

#include "domain/entities/clinic_member.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <array>
#include <optional>

class QCheckBox;

namespace qiv {

class AppTextField;
class FreshValues;
class OrvaneButton;
class ProviderRepository;
class TextEditingController;
class ThemedLabel;

// The editor's colours, in the order shown, and the earlier values that
// still count as one of them.
const std::array<quint32, 8>& providerPalette();
QString providerColorName(int index, bool fa);
// The palette index a stored colour shows as, none for another colour.
std::optional<int> providerPaletteIndexOf(std::optional<quint32> colour);

// A palette colour to pick: a circle with a check mark when chosen.
class ProviderSwatch : public QAbstractButton {
  Q_OBJECT
 public:
  ProviderSwatch(int index, QWidget* parent = nullptr);
  int index() const { return index_; }
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int index_;
};

// Adds or edits one provider: name (required), title, colour, active. The
// id is fixed when it opens, so a second save of a new provider updates the
// same row. A name another provider already bears asks before saving.
class ProviderEditor : public QDialog {
  Q_OBJECT
 public:
  ProviderEditor(ProviderRepository& providers, std::optional<Provider> provider, QWidget* parent = nullptr);
  ~ProviderEditor() override;

  const QString& providerId() const { return id_; }
  AppTextField* nameField() const { return name_; }
  AppTextField* titleField() const { return title_; }
  ProviderSwatch* swatch(int index) const { return swatches_[size_t(index)]; }
  QCheckBox* activeBox() const { return active_; }
  OrvaneButton* saveButton() const { return save_; }
  std::optional<quint32> colour() const { return colour_; }
  bool saving() const { return saving_; }
  // Runs the save as the Save button does.
  void save();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  // The name's message, in the language shown, while a save found it empty.
  void showNameError();
  QCoro::Task<> runSave();
  QCoro::Task<std::optional<Provider>> duplicateOf(QString name);
  void pick(int index);

  ProviderRepository& providers_;
  std::optional<Provider> editing_;
  QString id_;
  TextEditingController* nameText_;
  TextEditingController* titleText_;
  AppTextField* name_;
  AppTextField* title_;
  std::array<ProviderSwatch*, 8> swatches_{};
  QCheckBox* active_;
  ThemedLabel* heading_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* save_ = nullptr;
  bool nameMissing_ = false;
  std::optional<quint32> colour_;
  bool saving_ = false;
  FreshValues* fresh_ = nullptr;
};

}  // namespace qiv
