#pragma once

#include "domain/appointments/waitlist.h"
#include "presentation/features/waitlist/request_editor.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QStackedLayout;

namespace qiv {

class AppointmentRequestRepository;
class Database;
class EmptyActionScope;
class EmptyState;
class ErrorView;
class LiveTables;
class OrvaneButton;
class RecordListView;
class WaitlistCardDelegate;
struct WaitlistTile;
template <typename Record>
class RecordListModel;

struct WaitlistPageDeps {
  AppointmentRequestRepository* requests = nullptr;
  // The store whose request and patient tables the page follows; none: it does not follow them.
  Database* db = nullptr;
  // Whether the member may change the schedule, asked when it matters.
  std::function<bool()> canSchedule;
  RequestEditorDeps editor;
  // The current instant (the system's when absent).
  std::function<DateTime()> clock;
};

// The front desk's list of appointment requests, staff-entered and online:
// booked through the booking form, cancelled, put back, edited and deleted,
// with an undo that never overwrites a change made meanwhile. With a slot
// ("/waitlist?slot=…") it ranks the waiting requests for that freed slot and
// books the chosen one there. It follows the request and patient tables and
// reads once, 150 ms after the last change of a burst. The cards are a record
// list with painted cells in a grid: a tap or Enter books a waiting request;
// the menu opens from its button, a right click, Space or the menu key.
class WaitlistPage : public QWidget, public RoutedPage {
  Q_OBJECT
 public:
  WaitlistPage(WaitlistPageDeps deps, std::optional<DateTime> slot, QWidget* parent = nullptr);
  ~WaitlistPage() override;

  // The slot of "?slot=": an ISO-8601 date and time, or none.
  static std::optional<DateTime> slotFrom(const std::optional<QString>& text);

  void routeStateChanged(const RouteState& state) override;

  // "loading", "error", "empty" or "list".
  QString shown() const;
  const std::optional<DateTime>& slot() const { return slot_; }
  bool waitingOnly() const { return waitingOnly_; }
  bool scheduling() const { return scheduling_; }
  // The cards in the order shown, by request id.
  QStringList shownIds() const;
  // What a request's card shows; null when it is not shown.
  const WaitlistTile* tileFor(const QString& id) const;
  RecordListView* cardList() const { return cards_; }
  // Where a card and its menu's button are drawn, in the list's viewport; empty when not shown.
  QRect cardRect(const QString& id) const;
  QRect menuRect(const QString& id) const;
  // The card menu on screen, if any.
  QMenu* shownMenu() const;
  // Pops up a card's menu at `at` (global), or under its button; none
  // without the right to change the schedule.
  QMenu* openMenu(const QString& id, std::optional<QPoint> at = std::nullopt);
  const std::optional<QList<AppointmentRequest>>& requests() const { return list_; }
  QCheckBox* waitingOnlyToggle() const { return waitingToggle_; }
  QWidget* fillBanner() const { return banner_; }
  QString fillBannerText() const;
  QWidget* newRequestButton() const { return fabHost_; }
  EmptyState* emptyState() const { return empty_; }
  int loadsDone() const { return loadsDone_; }
  // The space left under the last card.
  int listBottomSpace() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  void reload();
  void setWaitingOnly(bool on);
  QCoro::Task<> schedule(AppointmentRequest request);
  QCoro::Task<> changeStatus(AppointmentRequest request, QString status);
  QCoro::Task<> deleteRequest(AppointmentRequest request);
  QCoro::Task<> addOrEdit(std::optional<AppointmentRequest> request);
  QCoro::Task<> openBookingLink();

 Q_SIGNALS:
  void loaded();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(quint64 generation);
  void render();
  void renderCards();
  void tap(const QString& id);
  void placeFab();
  bool refused();
  bool fa() const;
  QCoro::Task<> markBooked(AppointmentRequest request, std::optional<Appointment> booked, bool filled);
  void onMenu(const QString& choice, const AppointmentRequest& request);

  WaitlistPageDeps deps_;
  std::optional<DateTime> slot_;
  bool waitingOnly_ = true;
  bool scheduling_ = false;
  std::optional<QList<AppointmentRequest>> list_;
  QList<WaitlistMatch> matches_;
  std::exception_ptr error_ptr_;
  quint64 generation_ = 0;
  bool loading_ = false;
  int loadsDone_ = 0;
  LiveTables* live_ = nullptr;
  EmptyActionScope* scope_;
  QWidget* strip_;
  QCheckBox* waitingToggle_;
  QWidget* banner_;
  QLabel* bannerText_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  EmptyState* empty_;
  QWidget* listArea_;
  RecordListModel<WaitlistTile>* tiles_;
  RecordListView* cards_;
  WaitlistCardDelegate* delegate_;
  OrvaneButton* fab_;
  QWidget* fabHost_;
  QPointer<QMenu> menu_;
  QString menuRequest_;
  QStringList menuChoices_;
  // A click on a card's menu button opens the menu, not the card.
  QString menuClicked_;
};

}  // namespace qiv
