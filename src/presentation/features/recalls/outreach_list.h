#pragma once

// The body the outreach worklists share (recalls, birthdays, reactivation):
// a first load's spinner, the load's error with Retry, a "not available yet"
// panel while the build lacks the worklist's service, the empty state, and
// the cards in a responsive grid, kept by id so that a new list moves and
// updates the cards it already shows.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

enum class AppIllustrationKind;

class AppCard;
class EmptyState;
class ErrorView;
class ResponsiveGridLayout;
class ThemedLabel;

// One card of a worklist: a leading mark, a title and a subtitle, room for
// more lines under them and a trailing part the page fills; a tap runs the
// card's action.
class WorklistCard : public QWidget {
  Q_OBJECT
 public:
  WorklistCard(QWidget* leading, std::function<void()> onTap, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QString titleText() const;
  QString subtitleText() const;
  // Lines under the subtitle; the card owns what it is given.
  QVBoxLayout* details() const { return details_; }
  // The trailing part, replaced as a whole (the old one is deleted); null: none.
  void setTrailing(QWidget* trailing);
  QWidget* trailing() const { return trailing_; }
  QWidget* surface() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  AppCard* card_;
  ThemedLabel* title_;
  ThemedLabel* subtitle_;
  QVBoxLayout* details_;
  QLayout* row_;
  QPointer<QWidget> trailing_;
};

class OutreachListView : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { loading, error, notAvailable, empty, list };

  static constexpr double kMinCardWidth = 360;

  // `retry` runs from the error panel's button; the cards stand in columns
  // at least `minCardWidth` wide, four at most.
  explicit OutreachListView(std::function<void()> retry, QWidget* parent = nullptr,
                            double minCardWidth = kMinCardWidth);
  // The list over the whole of an outreach page, with `empty` as its empty
  // state's picture.
  static OutreachListView* fill(QWidget* page, AppIllustrationKind empty, std::function<void()> retry,
                                double minCardWidth = kMinCardWidth);

  EmptyState* empty() const { return empty_; }
  ErrorView* error() const { return error_; }
  // A line over the cards; hidden while empty.
  void setHeading(const QString& heading);

  void showLoading();
  void showError(const QString& message, const QString& retryLabel);
  void showNotAvailable(const QString& title, const QString& message);
  void showEmpty();
  // The cards in this order: a card already shown for an id is kept and
  // handed to `update`; new ids get a card from `make` and then `update`.
  void showCards(const QStringList& ids, const std::function<WorklistCard*(const QString& id)>& make,
                 const std::function<void(WorklistCard* card, const QString& id)>& update);
  // While a reload runs over a shown list: the list takes no input and a thin
  // bar runs along its top.
  void setReloading(bool reloading);

  Shown shown() const { return shown_; }
  bool reloading() const;
  WorklistCard* cardOf(const QString& id) const { return cards_.value(id); }
  QStringList shownIds() const { return order_; }
  QScrollArea* scroller() const { return scroll_; }
  EmptyState* notAvailable() const { return notAvailable_; }

 private:
  void show(QWidget* page, Shown shown);

  std::function<void()> retry_;

  QStackedLayout* stack_;
  QWidget* loading_;
  ErrorView* error_;
  EmptyState* notAvailable_;
  EmptyState* empty_;
  QScrollArea* scroll_;
  QWidget* listContent_;
  ThemedLabel* heading_;
  QWidget* gridHost_;
  ResponsiveGridLayout* grid_;
  QWidget* bar_;
  QHash<QString, WorklistCard*> cards_;
  QStringList order_;
  Shown shown_ = Shown::loading;
  bool reloading_ = false;
};

}  // namespace qiv
