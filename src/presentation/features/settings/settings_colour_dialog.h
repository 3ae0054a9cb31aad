#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QLabel;

namespace qiv {

// One colour the settings' colour dialog offers, with its name in both languages.
struct SettingsPresetColour {
  QRgb rgb;
  const char16_t* english;
  const char16_t* persian;

  QColor colour() const { return QColor::fromRgb(rgb); }
  QString name(bool fa) const { return QString::fromUtf16(fa ? persian : english); }
};

// The sixteen colours, in the order the dialog shows them.
const QList<SettingsPresetColour>& settingsPresetColours();
// Whether the check mark on a swatch of this colour is black (else white).
bool settingsCheckIsBlack(const QColor& colour);

// A round colour swatch of the dialog: selected, it wears a ring in the ink
// colour and a check mark.
class SettingsColourSwatch : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsColourSwatch(const SettingsPresetColour& preset, bool fa, bool selected, QWidget* parent = nullptr);
  QColor colour() const { return preset_.colour(); }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 public:
  // Its name, in the dialog's language.
  void retranslate(bool fa);

 private:
  SettingsPresetColour preset_;
  bool selected_;
};

// "Choose a color": the preset swatches and Cancel. The one whose hex text
// equals that of `current` is marked.
class SettingsColourDialog : public QDialog {
  Q_OBJECT
 public:
  SettingsColourDialog(std::optional<QColor> current, bool fa, QWidget* parent = nullptr);
  const QList<SettingsColourSwatch*>& swatches() const { return swatches_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  // The tapped colour once the dialog closed with one.
  std::optional<QColor> chosen() const { return chosen_; }

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  bool fa_;
  QLabel* title_ = nullptr;
  QList<SettingsColourSwatch*> swatches_;
  QAbstractButton* cancel_ = nullptr;
  std::optional<QColor> chosen_;
};

// Shows the dialog over `context` and answers the tapped colour, or none when
// it was cancelled or the screen went away.
QCoro::Task<std::optional<QColor>> pickSettingsColor(QWidget* context, std::optional<QColor> current);

}  // namespace qiv
