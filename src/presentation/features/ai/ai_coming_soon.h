#pragma once

// What a screen shows where an AI path is switched off: a label, a short
// notice, or a panel on the brand tint.

#include <QString>
#include <QWidget>

class QLabel;

namespace qiv {

class ThemedIcon;
class ThemedLabel;

// "<label> (coming soon)" / "<label> (به‌زودی)".
QString aiSoonLabel(bool persian, const QString& label);
// The app's short notice that this AI feature is coming soon.
void showAiComingSoon(QWidget* context);
// The user's words for an AI failure as a snack that hides by itself; the
// raw error goes only to the log.
void showAiErrorFeedback(QWidget* context, const std::exception_ptr& error);

class AiComingSoonPanel : public QWidget {
  Q_OBJECT
 public:
  explicit AiComingSoonPanel(bool compact = false, QWidget* parent = nullptr);
  QString titleText() const;
  QString lineText() const;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void retranslate();
  ThemedLabel* title_;
  ThemedLabel* line_;
};

// A page opened from another whose body is the coming-soon panel under the
// given title (English and Persian), at most 680 wide, at the top.
class AiComingSoonPage : public QWidget {
  Q_OBJECT
 public:
  AiComingSoonPage(QString title, QString titleFa, QWidget* parent = nullptr);
  AiComingSoonPanel* panel() const { return panel_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QString title_;
  QString titleFa_;
  AiComingSoonPanel* panel_;
};

}  // namespace qiv
