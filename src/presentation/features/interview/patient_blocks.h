#pragma once

// The blocks every patient screen of the kiosk is built from: a readable
// column at most 680 px wide with its bottom bar, the big main button, a
// framed note and the message screen (paused, emergency, thanks, hand-back).

#include "uikit/icons/app_icon.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QFont;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qiv {

struct OrvaneText;
struct OrvaneTextStyle;

// Patient text is never drawn below 115 % of the app's size.
inline constexpr double kPatientTextScale = 1.15;
QFont patientFont(const QWidget* w, OrvaneTextStyle OrvaneText::*role);

class Spinner;

class PatientReadable : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 680;
  explicit PatientReadable(QWidget* bottom = nullptr, QWidget* parent = nullptr);
  void addChild(QWidget* child);
  QWidget* column() const { return column_; }
  QWidget* bottomBar() const { return bar_; }

 private:
  QWidget* column_;
  QVBoxLayout* children_;
  QWidget* bar_ = nullptr;
};

class PatientBigButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 60;
  PatientBigButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);
  void setBusy(bool busy);
  void setAction(std::function<void()> onPressed);
  bool busy() const { return busy_; }
  // The label as drawn at the button's width: two lines at most, the second
  // cut with an ellipsis.
  QStringList shownLines() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  std::function<void()> onPressed_;
  bool busy_ = false;
  Spinner* spinner_;
};

class PatientInfoLine : public QWidget {
  Q_OBJECT
 public:
  PatientInfoLine(AppIconKind icon, const QString& text, std::optional<QColor> colour = std::nullopt,
                  std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);
  // A line in the theme's error text on a wash of its red, kept in the
  // theme's inks when the look changes.
  static PatientInfoLine* warning(AppIconKind icon, const QString& text);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void placeText();
  AppIconKind icon_;
  std::optional<QColor> colour_;
  std::optional<QColor> background_;
  bool warning_ = false;
  QLabel* label_;
};

class PatientMessage : public PatientReadable {
  Q_OBJECT
 public:
  PatientMessage(AppIconKind icon, const QString& title, const QString& text = {},
                 std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  QLabel* textLabel() const { return text_; }

 private:
  QLabel* title_;
  QLabel* text_;
};

}  // namespace qiv
