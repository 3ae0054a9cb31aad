#pragma once

#include "domain/team/device_repository.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

namespace qiv {

class OrvaneButton;
class Router;
class ThemedLabel;
template <typename T>
class ValueWatch;

struct DeviceRequestBannerServices {
  // Whether the signed-in member may manage devices, asked at every redraw.
  std::function<bool()> mayManage;
  // The clinic's device registry as this device holds it.
  std::function<std::unique_ptr<ValueWatch<QList<DeviceRecord>>>()> watchDevices;
  std::function<QCoro::Task<QString>()> thisDevice;
  Router* router = nullptr;
};

// The strip above the pages that tells a member who may manage devices how
// many new installs wait for approval, with Review to the devices page;
// nothing while none wait, for anyone else, and on the devices page itself.
class DeviceRequestBanner : public QWidget {
  Q_OBJECT
 public:
  explicit DeviceRequestBanner(DeviceRequestBannerServices services, QWidget* parent = nullptr);
  ~DeviceRequestBanner() override;

  int waiting() const { return waiting_; }
  ThemedLabel* text() const { return text_; }
  OrvaneButton* reviewButton() const { return review_; }
  // Redraws for a change of the member's rights.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  DeviceRequestBannerServices services_;
  std::unique_ptr<ValueWatch<QList<DeviceRecord>>> watch_;
  QString thisDevice_;
  int waiting_ = 0;
  ThemedLabel* text_;
  OrvaneButton* review_;
};

// "1 device is waiting for you", "2 devices are waiting for you", in the
// interface's digits.
QString deviceRequestText(int count, bool fa);

}  // namespace qiv
