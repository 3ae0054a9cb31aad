#pragma once

#include "presentation/features/devices/device_board.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/icons/app_icon.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class DeviceAdminDatasource;
class EmptyState;
class HelpGuides;
class OrvaneButton;
class Spinner;
class ThemedLabel;

QString deviceTitle(const DeviceGroup& group, bool fa);
// Platform (under a name), the last check-in or "Active", when added, the version.
QString deviceDetailLine(const DeviceGroup& group, bool fa);
AppIconKind devicePlatformIcon(const QString& platform);

struct DevicesPageServices {
  std::function<std::unique_ptr<DeviceBoard>()> makeBoard;
  DeviceAdminDatasource* admin = nullptr;
  // Whether the signed-in member may manage devices, asked at every redraw.
  std::function<bool()> mayManage;
  // This install's id.
  std::function<QCoro::Task<QString>()> thisDevice;
  // The guide sheets; without them the page offers no help button.
  HelpGuides* help = nullptr;
};

// One install: its platform, name, people and details, and what the member
// may do with it.
class DeviceCard : public QWidget {
  Q_OBJECT
 public:
  explicit DeviceCard(QWidget* parent = nullptr);
  struct Offer {
    QString actionLabel;
    std::optional<AppIconKind> actionIcon;
    bool destructive = false;
    std::function<void()> action;
    std::function<void()> approve, remove;  // a decision on a waiting device
    std::function<void()> rename;
    bool showRename = false;
    QString note;
  };
  void set(const DeviceGroup& group, const QStringList& people, bool thisDevice, bool busy, const Offer& offer,
           bool fa);
  OrvaneButton* actionButton() const { return action_; }
  OrvaneButton* approveButton() const { return approve_; }
  OrvaneButton* removeButton() const { return remove_; }
  OrvaneButton* renameButton() const { return rename_; }
  ThemedLabel* title() const { return title_; }
  ThemedLabel* detail() const { return detail_; }
  ThemedLabel* note() const { return note_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* icon_;
  ThemedLabel* title_;
  ThemedLabel* thisChip_;
  ThemedLabel* people_;
  ThemedLabel* detail_;
  OrvaneButton* rename_;
  OrvaneButton* action_;
  Spinner* spinner_;
  QWidget* decision_;
  OrvaneButton* approve_;
  OrvaneButton* remove_;
  ThemedLabel* note_;
};

// "/admin/devices": every install that signed in to the clinic, waiting for
// approval, with access, and removed; a member who may manage devices
// approves, renames, removes and allows them again, one at a time.
class DevicesPage : public QWidget {
  Q_OBJECT
 public:
  explicit DevicesPage(DevicesPageServices services, QWidget* parent = nullptr);
  ~DevicesPage() override;

  DeviceBoard* board() const { return board_.get(); }
  DeviceCard* card(const QString& deviceId) const { return cards_.value(deviceId); }
  ThemedLabel* lockLine() const { return lock_; }
  const QString& thisDeviceId() const { return thisDevice_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void apply();
  void retext();
  DeviceCard::Offer offerFor(const DeviceGroup& group, bool manager, bool thisDevice, bool idle);
  void approve(DeviceGroup group);
  void removeDevice(DeviceGroup group);
  void allowAgain(DeviceGroup group);
  void rename(DeviceGroup group);
  QCoro::Task<> runAction(DeviceGroup group, std::function<QCoro::Task<QString>()> action, QString done,
                          QString fallback);
  // The question's own words, under the device's name and its people.
  QCoro::Task<bool> confirm(DeviceGroup group, TeamConfirmDialog::Words words);
  // Asks to confirm, then runs `call` on the group's lead device's row and
  // tells how it went; nothing runs when the page went or was hidden meanwhile.
  using DeviceCall = std::function<QCoro::Task<QString>(DeviceAdminDatasource& admin, QString row)>;
  static QCoro::Task<> confirmThenRun(QPointer<DevicesPage> self, DeviceGroup group, TeamConfirmDialog::Words words,
                                      DeviceCall call, QString done, QString fallback);

  DevicesPageServices services_;
  std::unique_ptr<DeviceBoard> board_;
  QString thisDevice_;
  OrvaneButton* back_;
  QStackedWidget* stack_;
  ThemedLabel* header_;
  ThemedLabel* lock_;
  QWidget* lockRow_;
  ThemedLabel* awaitingHeading_;
  ThemedLabel* awaitingNote_;
  QVBoxLayout* awaitingList_;
  QVBoxLayout* holderList_;
  ThemedLabel* removedHeading_;
  ThemedLabel* removedNote_;
  QVBoxLayout* removedList_;
  EmptyState* empty_;
  QHash<QString, DeviceCard*> cards_;
};

}  // namespace qiv
