#pragma once

#include "domain/alerts/alert_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace qiv {

class AlertCenter;
class AlertPrefs;
class AppCard;
class AsyncIconButton;
class DirectedText;
class EmptyState;
class IconButton;
class NotificationPermissionSource;
class OrvaneButton;
class ThemedLabel;

// One alert of the page: its kind's icon on its severity's tint, title,
// body, severity and day, and its action and "Dismiss" at the end. A tap on
// the card or its action opens the alert.
class AlertCard : public QWidget {
  Q_OBJECT
 public:
  AlertCard(std::function<void(const Alert&)> onOpen, std::function<void(const Alert&)> onDismiss,
            QWidget* parent = nullptr);
  // `told`: the member is told what to do rather than opening the alert.
  void setAlert(const Alert& alert, bool told = false);
  const Alert& alert() const { return alert_; }

  QString titleText() const;
  QString bodyText() const;
  QString metaText() const;
  OrvaneButton* actionButton() const { return action_; }
  OrvaneButton* dismissButton() const { return dismiss_; }
  AppCard* card() const { return card_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  class IconTile;

  std::function<void(const Alert&)> onOpen_;
  std::function<void(const Alert&)> onDismiss_;
  Alert alert_;
  bool told_ = false;
  AppCard* card_;
  IconTile* tile_;
  DirectedText* title_;
  DirectedText* body_;
  ThemedLabel* meta_;
  OrvaneButton* action_;
  OrvaneButton* dismiss_;
};

// The page's services; all but the center may be absent.
struct AlertCenterPageDeps {
  AlertCenter* center = nullptr;
  AlertPrefs* prefs = nullptr;
  NotificationPermissionSource* notifications = nullptr;
  // One more pass of the alert rules; none: "Check again" does nothing.
  std::function<QCoro::Task<>()> recheck;
  // Opens an alert's route over this page; none: the router of the page pushes it.
  std::function<void(const QString& route)> open;
};

// The screen at "/alerts": the alerts that reach the signed-in member, most
// severe and newest first, each opened, dismissed or (in the folded section
// of dismissed ones) put back; everything shown is marked read once per
// visit, after the first frame, and the rules run once more; while desktop
// notifications are off, a nudge offers to turn them on. It holds no alerts
// of its own: every change of the member's feed redraws it in place.
class AlertCenterPage : public QWidget {
  Q_OBJECT
 public:
  explicit AlertCenterPage(AlertCenterPageDeps deps, QWidget* parent = nullptr);
  ~AlertCenterPage() override;

  QCoro::Task<> recheck();
  QCoro::Task<> turnOnNotifications();
  void setDismissedOpen(bool open);

  // ---- what the page shows (for tests and automation)
  bool nudgeShown() const;
  bool emptyShown() const;
  bool dismissedOpen() const { return dismissedOpen_; }
  bool busy() const { return busy_; }
  QStringList cardIds() const;
  QStringList dismissedIds() const;
  AlertCard* card(const QString& id) const { return cards_.value(id); }
  OrvaneButton* dismissedToggle() const { return toggle_; }
  QWidget* dismissedRow(const QString& id) const { return dismissedRows_.value(id); }
  OrvaneButton* putBackButton(const QString& id) const;
  OrvaneButton* turnOnButton() const { return turnOn_; }
  IconButton* nudgeCloseButton() const { return nudgeClose_; }
  AsyncIconButton* recheckButton() const { return recheckButton_; }
  EmptyState* emptyState() const { return empty_; }
  QWidget* nudge() const { return nudge_; }
  ThemedLabel* title() const { return title_; }
  // "2 dismissed" / "۲ مورد نادیده‌گرفته".
  static QString dismissedLabel(int count, bool persian);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> openedOnce();
  void render();
  void relabel();
  void open(const Alert& alert);
  void dismiss(const Alert& alert);
  void putBack(const QString& id);
  QWidget* makeDismissedRow(const Alert& alert);
  bool fa() const;

  AlertCenterPageDeps deps_;
  bool dismissedOpen_ = false;
  bool busy_ = false;
  bool opened_ = false;
  ThemedLabel* title_;
  AsyncIconButton* recheckButton_;
  QScrollArea* scroll_;
  QVBoxLayout* column_;
  QWidget* nudge_;
  ThemedLabel* nudgeText_;
  OrvaneButton* turnOn_;
  IconButton* nudgeClose_;
  EmptyState* empty_;
  QWidget* cardsHost_;
  QVBoxLayout* cardsLayout_;
  QHash<QString, AlertCard*> cards_;
  QWidget* dismissedSection_;
  OrvaneButton* toggle_;
  QWidget* dismissedList_;
  QVBoxLayout* dismissedLayout_;
  QHash<QString, QWidget*> dismissedRows_;
  QList<Alert> dismissed_;
};

}  // namespace qiv
