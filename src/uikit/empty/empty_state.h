#pragma once

#include "uikit/icons/app_icon.h"
#include "uikit/illustrations/app_illustration.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QSpacerItem;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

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

 Q_SIGNALS:
  void countChanged(int count);

 private:
  int count_ = 0;
};

// The shared panel of a list or page with nothing to show: a picture or an
// icon, a title, an optional message, up to two actions and a footer. With a
// sync table, while that table's first download is pending it says the
// records are on their way instead. Every part can be set again while it is
// shown (a search that finds nothing names the search, an action turns busy)
// and updates the panel in place.
class EmptyState : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
  Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
  Q_PROPERTY(QString actionLabel READ actionLabel WRITE setActionLabel NOTIFY actionLabelChanged)
  Q_PROPERTY(bool actionBusy READ actionBusy WRITE setActionBusy NOTIFY actionBusyChanged)
  Q_PROPERTY(QString secondaryLabel READ secondaryLabel WRITE setSecondaryLabel NOTIFY secondaryLabelChanged)
  Q_PROPERTY(QString syncTable READ syncTable WRITE setSyncTable)
 public:
  explicit EmptyState(QWidget* parent = nullptr);
  explicit EmptyState(const QString& title, QWidget* parent = nullptr);

  // The info icon unless set; an illustration stands in its place when given.
  void setIcon(AppIconKind icon);
  void setIllustration(std::optional<AppIllustrationKind> illustration);

  QString title() const;
  void setTitle(const QString& title);
  // Empty hides it.
  QString message() const;
  void setMessage(const QString& message);

  // The filled action, offered while its label is set; a tap emits actionTriggered().
  QString actionLabel() const { return actionLabel_; }
  void setActionLabel(const QString& label);
  void setActionIcon(AppIconKind icon);
  // A page action: the page frame's own add button steps aside while it is shown.
  void setPageAction(bool pageAction);
  // A busy action stays in place but takes no taps.
  bool actionBusy() const { return actionBusy_; }
  void setActionBusy(bool busy);

  // The text action under it, offered while its label is set; a tap emits secondaryTriggered().
  QString secondaryLabel() const { return secondaryLabel_; }
  void setSecondaryLabel(const QString& label);
  void setSecondaryIcon(std::optional<AppIconKind> icon);

  // The widget under the actions; the panel takes it and deletes the one it held.
  void setFooter(QWidget* footer);

  // The sync table whose first download this panel waits for; empty for none.
  QString syncTable() const { return syncTable_; }
  void setSyncTable(const QString& table);

  bool showsDownloading() const;
  // The action buttons while they are offered, else null.
  OrvaneButton* primaryButton() const;
  OrvaneButton* secondaryButton() const;
  QWidget* panel() const { return panel_; }
  QWidget* downloading() const { return downloading_; }
  // The texts of the downloading state now shown.
  QString downloadingTitle() const;
  QString downloadingMessage() const;
  bool downloadingSpins() const;

 Q_SIGNALS:
  void titleChanged(const QString& title);
  void messageChanged(const QString& message);
  void actionLabelChanged(const QString& label);
  void actionBusyChanged(bool busy);
  void secondaryLabelChanged(const QString& label);
  void actionTriggered();
  void secondaryTriggered();

 private:
  void follow();
  QWidget* buildPanel();
  QWidget* buildDownloading();
  void refreshDownloading(bool syncing);
  void placePicture();
  void refreshPrimary();
  void relayout();

  QStackedLayout* stack_;
  QWidget* panel_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* picture_ = nullptr;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* message_ = nullptr;
  QSpacerItem* messageGap_ = nullptr;
  QSpacerItem* primaryGap_ = nullptr;
  QSpacerItem* secondaryGap_ = nullptr;
  QSpacerItem* footerGap_ = nullptr;
  OrvaneButton* primary_ = nullptr;
  OrvaneButton* secondary_ = nullptr;
  QPointer<QWidget> footer_;
  QObject* pageMarker_ = nullptr;
  QWidget* downloading_ = nullptr;
  AppIconKind icon_ = AppIconKind::info;
  std::optional<AppIllustrationKind> illustration_;
  // As given; the labels join their last two words.
  QString titleText_;
  QString messageText_;
  QString actionLabel_;
  QString secondaryLabel_;
  QString syncTable_;
  bool actionBusy_ = false;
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
