#pragma once

// The cells, grade selectors and keypad keys of the perio tooth editor: each
// paints one value of the editor's model and hands taps back to the editor.

#include "presentation/features/perio/perio_tooth_editor_model.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace qiv {

class OrvaneButton;
class PerioToothEditor;

// A number in the reader's digits.
QString perioLocalNumber(int value, bool fa);

// A value cell of the editor (a depth or a recession of one site).
class PerioValueCell : public QWidget {
  Q_OBJECT
 public:
  PerioValueCell(PerioToothEditor* editor, int site, PerioField field, QWidget* parent = nullptr);
  int site() const { return site_; }
  void setSite(int site) { site_ = site; }
  PerioField field() const { return field_; }
  bool selected() const;
  QString shownText() const;
  // Repaints with the model's value, fading colours while motion is on.
  void refresh();
  QSize sizeHint() const override { return {72, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Look {
    QColor fill, border;
    double width = 1;
  };
  Look target() const;
  PerioToothEditor* editor_;
  int site_;
  PerioField field_;
  Look from_, to_;
  double progress_ = 1;
  QVariantAnimation* fade_ = nullptr;
};

// A bleeding or pus toggle of one site.
class PerioToggleCell : public QWidget {
  Q_OBJECT
 public:
  PerioToggleCell(PerioToothEditor* editor, int site, bool bleeding, QWidget* parent = nullptr);
  bool on() const;
  void setSite(int site) { site_ = site; }
  void refresh();
  QSize sizeHint() const override { return {72, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PerioToothEditor* editor_;
  int site_;
  bool bleeding_;
};

// A grade selector (mobility or furcation): four segments 0-3, at most one
// chosen, emptied by choosing the chosen one again. Reached with Tab, set
// with Space; left to right in every language.
class PerioGradeSelector : public QWidget {
  Q_OBJECT
 public:
  explicit PerioGradeSelector(QWidget* parent = nullptr);
  void setValue(std::optional<int> grade);
  std::optional<int> value() const { return value_; }
  void setLocalDigits(bool fa);
  QAbstractButton* segment(int grade) const;

 Q_SIGNALS:
  void chosen(std::optional<int> grade);

 private:
  void refresh();
  QList<OrvaneButton*> segments_;
  std::optional<int> value_;
};

// A key of the on-screen keypad: a digit, 10+, minus, back, bleeding or pus.
// It never takes the focus, so the editor keeps the keyboard.
class PerioKeypadKey : public QAbstractButton {
 public:
  enum class Face { text, drop, dot };
  PerioKeypadKey(PerioEntryKey key, Face face, QWidget* parent);
  const PerioEntryKey& key() const { return key_; }
  void setHighlighted(bool on);
  bool highlighted() const { return highlighted_; }
  QSize sizeHint() const override { return {56, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PerioEntryKey key_;
  Face face_;
  bool highlighted_ = false;
};

}  // namespace qiv
