#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qiv {

class ThemedLabel;

// The panel that frames each section of the home: 16 px corners, the
// surface colour with a hairline border (paper) or the brief's dark ground
// (dark); an upper-case title and a trailing element above the body.
class OrvaneSectionCard : public QFrame {
  Q_OBJECT
 public:
  enum class Tone { paper, dark };
  OrvaneSectionCard(const QString& title, Tone tone, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setTrailing(QWidget* trailing);
  QVBoxLayout* body() const { return body_; }
  Tone tone() const { return tone_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTheme();
  Tone tone_;
  QWidget* header_;
  QHBoxLayout* headerRow_;
  ThemedLabel* title_;
  QWidget* trailing_ = nullptr;
  QVBoxLayout* body_;
};

// The date line, the greeting with the name in the brand colour, and the
// status line under it.
class OrvaneGreetingHeader : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneGreetingHeader(bool compact, QWidget* parent = nullptr);
  void setTexts(const QString& kicker, const QString& lead, const QString& name, const QString& statusLine);
  QString greeting() const;
  QString statusLine() const;

 private:
  void applyTheme();
  bool compact_;
  ThemedLabel* kicker_;
  QLabel* greeting_;
  ThemedLabel* status_;
  QString lead_, name_;
};

// A 270° ring filled to `value` (0..1) with a figure and a caption inside.
class OrvaneGaugeMeter : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneGaugeMeter(QWidget* parent = nullptr);
  void setValue(double value, const QString& figure, const QString& caption);
  double value() const { return value_; }
  QString figure() const { return figure_; }
  QString caption() const { return caption_; }
  QSize sizeHint() const override { return {180, 150}; }
  // Where the figure stands inside the ring, and the factor it is drawn at
  // there: 1 when it fits, less for a figure too wide to be cut.
  QRectF figureBox() const;
  double figureScale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_ = 0;
  QString figure_, caption_;
};

// One bar per working day of the coming week, filled to its booked share.
class OrvaneWeekStrip : public QWidget {
  Q_OBJECT
 public:
  struct Day {
    QString label;
    double fill = 0;
  };
  explicit OrvaneWeekStrip(QWidget* parent = nullptr);
  void setDays(const QList<Day>& days);
  const QList<Day>& days() const { return days_; }
  QSize sizeHint() const override { return {240, 80}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<Day> days_;
};

}  // namespace qiv
