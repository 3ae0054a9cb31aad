#pragma once

#include <QWidget>
#include <functional>

namespace qiv {

class SecondaryButton;

// The full error panel: the error icon in `danger`, the message, and a retry
// button when a retry handler is given (its label, else the "retry" text).
class ErrorView : public QWidget {
  Q_OBJECT
 public:
  ErrorView(const QString& message, std::function<void()> onRetry = {}, const QString& retryLabel = {},
            QWidget* parent = nullptr);
  SecondaryButton* retryButton() const { return retry_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  QString retryLabel_;
  SecondaryButton* retry_ = nullptr;
};

// Says why the page or record cannot be changed here: a lock and the message
// on the sunken colour.
class ReadOnlyNotice : public QWidget {
  Q_OBJECT
 public:
  explicit ReadOnlyNotice(const QString& message, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qiv
