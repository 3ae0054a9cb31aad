#pragma once

#include "domain/entities/clinic_settings.h"
#include "domain/entities/follow_up_channels.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace qiv {

class AppCard;
class IconDisc;
class OrvaneButton;

// "Paused until …" while the pause lies ahead, else "Not paused".
QString messagesPauseText(const std::optional<DateTime>& pausedUntil, const DateTime& now, bool fa);
// The backlog limit the drop-down shows: one of 0, 3, 5, 10, else 0.
int shownBacklog(int stored);

struct PatientMessagesPageDeps {
  // The clinic's grid and pause as the app holds them now.
  std::function<FollowUpChannels()> grid;
  std::function<std::optional<DateTime>()> pausedUntil;
  // Reads the stored settings, applies `change` to them and saves the
  // result (the member's right checked inside); answers what was stored.
  std::function<QCoro::Task<ClinicSettings>(std::function<ClinicSettings(ClinicSettings)> change)> patch;
  // Puts saved settings in force for the whole app.
  std::function<void(const ClinicSettings&)> apply;
  std::function<QList<MessageChannel>()> offered;
  std::function<DateTime()> now;
  // Asks for the pause's last day (first, initial, last selectable); none:
  // dismissed. Replaced in tests.
  std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate first, QDate initial, QDate last)> pickDay;
  // Whether this build sends the follow-up messages (recalls, unbooked
  // treatment, missed visits); none or false: they wait for the follow-up
  // feature, and their rows say so instead of offering switches.
  std::function<bool()> followUpsSent;
};

// "/admin/messages": which automatic messages go to patients on the offered
// channels, how many older cases a type works off a day, and a pause of all
// automatic follow-up messages until a chosen day. Each change is saved at
// once over the stored settings row (another member's change to it is kept),
// shown before the save ends and put back with a notice when it fails.
class PatientMessagesPage : public QWidget {
  Q_OBJECT
 public:
  static const QList<MessageType>& typesShown();

  explicit PatientMessagesPage(PatientMessagesPageDeps deps, QWidget* parent = nullptr);
  // The row's note that its messages wait for the follow-up feature; none
  // when the row offers its switches.
  QLabel* waitingNote(MessageType type) const;

  // The pause's day picker: the Jalali month grid in Persian, else the
  // toolkit's calendar; none when dismissed.
  static QCoro::Task<std::optional<QDate>> askDay(QWidget* context, QDate first, QDate initial, QDate last);

  const FollowUpChannels& grid() const { return grid_; }
  const std::optional<DateTime>& pausedUntil() const { return pausedUntil_; }
  bool saving() const { return saving_; }
  bool paused() const;

  // The page's actions, as its controls start them.
  QCoro::Task<> tick(MessageType type, MessageChannel channel, bool on);
  QCoro::Task<> setBacklog(MessageType type, int limit);
  QCoro::Task<> pickPause();
  QCoro::Task<> resume();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct Row {
    MessageType type;
    QLabel* label = nullptr;
    QLabel* help = nullptr;
    QHash<MessageChannel, QCheckBox*> ticks;
    QWidget* backlogLine = nullptr;
    QLabel* backlogLabel = nullptr;
    QComboBox* backlog = nullptr;
    QLabel* waiting = nullptr;  // a type that waits for the follow-up feature
  };

  QCoro::Task<> save(std::optional<FollowUpChannels> grid, std::optional<DateTime> pause, bool clearPause,
                     std::function<ClinicSettings(ClinicSettings)> change);
  void render();
  bool fa() const;

  PatientMessagesPageDeps deps_;
  FollowUpChannels grid_;
  std::optional<DateTime> pausedUntil_;
  bool saving_ = false;
  QList<MessageChannel> offered_;
  QLabel* intro_;
  QWidget* typesCard_ = nullptr;
  QLabel* noChannels_ = nullptr;
  QList<Row> rows_;
  QWidget* preview_;
  AppCard* pause_;
  IconDisc* pauseIcon_;
  QLabel* pauseTitle_;
  QLabel* pauseText_;
  OrvaneButton* resume_;
};

}  // namespace qiv
