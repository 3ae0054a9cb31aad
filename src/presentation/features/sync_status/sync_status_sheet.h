#pragma once

#include "presentation/features/sync_status/sync_icons.h"
#include "presentation/features/sync_status/sync_status_cubit.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace qiv {

class AppLocalizations;
class IconButton;
class OrvaneButton;
class SyncIconView;
class SyncProgressLine;
class ThemedLabel;

// One line of the sheet: an icon beside its title, value, note and action.
class SyncSheetRow : public QWidget {
  Q_OBJECT
 public:
  SyncSheetRow(SyncIcon icon, QWidget* parent = nullptr);
  void set(const QString& title, const QString& value, const QString& note = {},
           QColor OrvaneColors::*color = &OrvaneColors::inkMuted);
  // No label: no action. A destructive action is drawn in the error colour.
  void setAction(const QString& label, std::function<void()> action, bool enabled, bool destructive = false);
  QString title() const;
  QString value() const;
  QString note() const;
  OrvaneButton* action() const { return action_; }
  QColor OrvaneColors::*colorRole() const;

 private:
  SyncIconView* icon_;
  ThemedLabel* title_;
  ThemedLabel* value_;
  ThemedLabel* note_;
  QVBoxLayout* actionColumn_;
  OrvaneButton* action_;
};

// A value changed here and on another device: what each holds, and the two
// choices.
class SyncBothChangedRow : public QWidget {
  Q_OBJECT
 public:
  explicit SyncBothChangedRow(QWidget* parent = nullptr);
  void set(const QString& title, const QString& theirs, const QString& mine, const QString& note);
  QString title() const;
  QString theirs() const;
  QString mine() const;
  OrvaneButton* keepMine() const { return keepMine_; }
  OrvaneButton* keepTheirs() const { return keepTheirs_; }

 private:
  ThemedLabel* title_;
  ThemedLabel* theirs_;
  ThemedLabel* mine_;
  ThemedLabel* note_;
  OrvaneButton* keepMine_;
  OrvaneButton* keepTheirs_;
};

// The one screen where a person sees everything about sync on this device and
// acts on it: the verdict and what it means, a running cycle's progress, live
// updates, what waits, what the server refused (and discarding one such
// change), what the server did not send, the device clock, the last sync and
// the last error; asking for a sync, sending parked changes again and copying
// a diagnostics text for support. Any member may open it.
class SyncStatusSheet : public QWidget {
  Q_OBJECT
 public:
  // Asks the person to confirm a discard of the change named by `label`.
  using Confirm = std::function<QCoro::Task<bool>(QWidget* parent, QString label)>;

  explicit SyncStatusSheet(SyncSheetServices services, QWidget* parent = nullptr);

  SyncStatusCubit& cubit() const { return *cubit_; }
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

  // The parts a test or a person reads.
  QString headlineText() const;
  QString explanationText() const;
  bool progressShown() const;
  QString progressCaption() const;
  SyncSheetRow* row(const QString& name) const;
  // The rows of the changes that did not go through, in order.
  QList<SyncSheetRow*> problemRows() const;
  // The rows of the values changed here and on another device, in order.
  QList<SyncBothChangedRow*> bothChangedRows() const;
  // The rows of the changes not kept, in their order.
  QList<SyncSheetRow*> takenBackRows() const;
  OrvaneButton* syncNowButton() const { return syncNow_; }
  // The last notice the sheet gave (the app's notices queue behind each other).
  QString lastNotice() const { return lastNotice_; }
  OrvaneButton* copyButton() const { return copy_; }
  // The help button of the guide on sync ("help.on.sync-waiting").
  IconButton* helpButton() const { return help_; }

  // The actions, as the buttons run them.
  QCoro::Task<> syncNow();
  QCoro::Task<> retryParked();
  QCoro::Task<> discard(OutboxProblem problem);
  QCoro::Task<> keepBothChanged(both_changed::WaitingValue value, bool mine);
  QCoro::Task<> copyDetails();

  // The standard confirmation dialog.
  static QCoro::Task<bool> confirmDiscard(QWidget* parent, QString label);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void render(const SyncStatusState& state);
  void renderProblems(const SyncStatusState& state, const AppLocalizations& t);
  void renderBothChanged(const SyncStatusState& state, const AppLocalizations& t);
  void renderTakenBack(const SyncStatusState& state, const AppLocalizations& t);
  // The table's noun as the audit log words it; with `tableNameWhenNone`, a
  // table without a noun is shown by its name.
  QString nounOf(const QString& table, bool tableNameWhenNone) const;
  QString whenText(const DateTime& at) const;
  void notify(const QString& text);

  SyncStatusCubit* cubit_;
  Confirm confirm_;
  QString lastNotice_;

  QWidget* body_ = nullptr;
  ThemedLabel* title_ = nullptr;
  IconButton* help_ = nullptr;
  QWidget* badge_ = nullptr;
  SyncIconView* badgeIcon_ = nullptr;
  ThemedLabel* headline_ = nullptr;
  ThemedLabel* explanation_ = nullptr;
  QWidget* progress_ = nullptr;
  SyncProgressLine* bar_ = nullptr;
  ThemedLabel* caption_ = nullptr;
  QHash<QString, SyncSheetRow*> rows_;
  ThemedLabel* stuckTitle_ = nullptr;
  QVBoxLayout* stuckList_ = nullptr;
  QHash<qint64, SyncSheetRow*> problemRows_;
  ThemedLabel* bothTitle_ = nullptr;
  QVBoxLayout* bothList_ = nullptr;
  QHash<QString, SyncBothChangedRow*> bothRows_;
  ThemedLabel* takenTitle_ = nullptr;
  QVBoxLayout* takenList_ = nullptr;
  QHash<QString, SyncSheetRow*> takenRows_;
  OrvaneButton* syncNow_ = nullptr;
  OrvaneButton* copy_ = nullptr;
};

// Opens the sheet over `parent`'s window as a modal bottom sheet at most 560
// wide, in the language of `languageOf` (the parent's without one; English
// when that is no language of the app); completes when it closes.
QCoro::Task<> showSyncStatusSheet(QWidget* parent, SyncSheetServices services, QWidget* languageOf = nullptr);

}  // namespace qiv
