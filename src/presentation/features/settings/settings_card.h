#pragma once

#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace qiv {

class ThemedLabel;

// The frame of every settings card: a header of the icon on a tinted tile
// and the title, then the body. The tile takes the brand colour and its
// tint, or the given accent at 12 %.
class SettingsCard : public QWidget {
  Q_OBJECT

 public:
  SettingsCard(AppIconKind icon, const QString& title, std::optional<QColor> accent = std::nullopt,
               QWidget* parent = nullptr);

  QVBoxLayout* body() const { return body_; }
  QString title() const;
  void setTitle(const QString& title);
  // The tile's colour: the given accent, or none for the brand colour.
  void setAccent(std::optional<QColor> accent);
  // A 2-wide brand outline while the card is being revealed.
  void setHighlighted(bool on);
  bool highlighted() const { return highlighted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemedLabel* title_;
  QWidget* tile_;
  QVBoxLayout* body_;
  bool highlighted_ = false;
};

// An error message inside a card: a warning sign and the text, in the error colour.
class SettingsErrorLine : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsErrorLine(const QString& message, QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QString message() const;

 private:
  ThemedLabel* text_;
};

// The bordered block at the end of a page that gathers its destructive actions.
class SettingsDangerZone : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsDangerZone(const QString& title, QWidget* parent = nullptr);
  void addEntry(QWidget* entry);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
};

}  // namespace qiv
