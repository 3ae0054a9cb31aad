#pragma once

#include "domain/support/support_inbox.h"

#include <QWidget>
#include <functional>

namespace qiv {

class ThemedIcon;
class ThemedLabel;

// A support request in the help page's inbox: its kind and number, title,
// status and last activity, with "New reply" or a waiting mark at its end;
// a tap opens it. Set again in place when the thread changes.
class SupportTicketTile : public QWidget {
  Q_OBJECT
 public:
  explicit SupportTicketTile(QWidget* parent = nullptr);
  void set(const SupportThread& thread);
  const SupportThread& thread() const { return thread_; }
  std::function<void()> onTap;

  ThemedLabel* statusLabel() const { return status_; }
  ThemedLabel* unreadBadge() const { return badge_; }
  ThemedIcon* waitingIcon() const { return waiting_; }
  ThemedLabel* kindLine() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void retext();

  SupportThread thread_;
  ThemedLabel* kind_;
  ThemedLabel* title_;
  ThemedLabel* status_;
  ThemedLabel* when_;
  ThemedLabel* badge_;
  ThemedIcon* waiting_;
};

// The labels the support screens share.
QString supportKindLabel(bool fa, SupportKind kind);
QString supportStatusLabel(bool fa, const SupportTicket& ticket);
// Right to left for a text whose first strong letter is, left to right for
// another letter, `around` without a letter.
Qt::LayoutDirection supportTextDirection(const QString& text, Qt::LayoutDirection around);

}  // namespace qiv
