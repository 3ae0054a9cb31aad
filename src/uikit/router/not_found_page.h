#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace qiv {

// The page of a location that nothing can show: a title, a short text, the
// path that was asked for (left to right, only when not empty) and a button
// home. English or Persian by the widget's locale.
class NotFoundPage : public QWidget {
  Q_OBJECT

 public:
  explicit NotFoundPage(const QString& path, QWidget* parent = nullptr);

  QString title() const;
  QString path() const { return path_; }

 Q_SIGNALS:
  void goHomeRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  QString path_;
  QLabel* title_ = nullptr;
  QLabel* body_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  QPushButton* home_ = nullptr;
};

}  // namespace qiv
