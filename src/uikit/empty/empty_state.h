#pragma once

#include "uikit/icons/app_icon.h"
#include "uikit/illustrations/app_illustration.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QStackedLayout;

namespace qiv {

class OrvaneButton;

// Counts the page-action buttons of the empty states shown below it, so the
// page frame's own add button can step aside while one is offered.
class EmptyActionScope : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyActionScope(QWidget* child = nullptr, QWidget* parent = nullptr);
  int count() const { return count_; }
  void add(int delta);
  static EmptyActionScope* of(const QWidget* widget);
  // The page frame's button, shown while no empty state below the same scope
  // offers a page action and shrunk to nothing while one does; nothing for nothing.
  static QWidget* button(QWidget* button);

 signals:
  void countChanged(int count);

 private:
  int count_ = 0;
};

// The shared panel of a list or page with nothing to show: a picture or an
// icon, a title, an optional message, up to two actions and a footer. With a
// sync table, while that table's first download is pending it says the
// records are on their way instead.
class EmptyState : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    AppIconKind icon = AppIconKind::info;
    std::optional<AppIllustrationKind> illustration{};
    QString title{};
    QString message{};
    QString actionLabel{};
    std::function<void()> onAction{};
    AppIconKind actionIcon = AppIconKind::add;
    bool pageAction = false;
    bool actionBusy = false;
    QString secondaryLabel{};
    std::function<void()> onSecondary{};
    std::optional<AppIconKind> secondaryIcon{};
    QString syncTable{};
    QWidget* footer = nullptr;
  };

  explicit EmptyState(Options options, QWidget* parent = nullptr);

  bool showsDownloading() const;
  OrvaneButton* primaryButton() const { return primary_; }
  OrvaneButton* secondaryButton() const { return secondary_; }
  QWidget* panel() const { return panel_; }
  QWidget* downloading() const { return downloading_; }
  // The texts of the downloading state now shown.
  QString downloadingTitle() const;
  QString downloadingMessage() const;
  bool downloadingSpins() const;

 private:
  void follow();
  QWidget* buildPanel();
  QWidget* buildDownloading();
  void refreshDownloading(bool syncing);

  Options options_;
  QStackedLayout* stack_;
  QWidget* panel_;
  QWidget* downloading_ = nullptr;
  OrvaneButton* primary_ = nullptr;
  OrvaneButton* secondary_ = nullptr;
  bool spinning_ = false;
};

// The today page's card for a day without appointments.
class EmptyDayCard : public QWidget {
  Q_OBJECT
 public:
  // `open` goes to a location ("/schedule/new", "/waitlist").
  explicit EmptyDayCard(std::function<void(const QString&)> open, QWidget* parent = nullptr);
  OrvaneButton* bookButton() const { return book_; }
  OrvaneButton* waitlistButton() const { return waitlist_; }
  // Whether the two buttons stand on two lines (the card is too narrow for one).
  bool buttonsWrapped() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QBoxLayout* buttons_ = nullptr;
  OrvaneButton* book_;
  OrvaneButton* waitlist_;
};

}  // namespace qiv
