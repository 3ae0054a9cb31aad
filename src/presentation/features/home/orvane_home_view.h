#pragma once

#include "presentation/features/home/orvane_home_state.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace qiv {

class OrvaneButton;
class OrvaneDayRibbon;
class OrvaneFrontDeskList;
class OrvaneGaugeMeter;
class OrvaneGreetingHeader;
class OrvaneKpiStrip;
class OrvaneMorningBriefCard;
class OrvaneNeedsQueue;
class OrvaneSectionCard;
class OrvaneUpNextList;
class OrvaneWeekStrip;
class ThemedLabel;

// What the home's taps may do for the signed-in member.
struct OrvaneHomeActions {
  std::function<void(const QString& route)> navigate;
  std::function<void()> book;
  std::function<void()> openPalette;
  std::function<void()> retry;
  std::function<bool(const QString& route)> allowsLocation;
  // Money figures: the reporting right and a reporting service.
  std::function<bool()> showsMoney;
};

// The clinic home's body for one state, in its wide form (hero row of the
// gauge and the day ribbon, a three-column grid below) from 1000 logical
// pixels of window width, and its narrow form (one column, a today card
// with a compact ribbon) below. The shell frame around it draws the rail,
// the tab bar and the bars.
class OrvaneHomeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 1000;

  explicit OrvaneHomeView(OrvaneHomeActions actions, QWidget* parent = nullptr);
  ~OrvaneHomeView() override;
  void setState(const OrvaneHomeState& state);
  bool wide() const { return wide_; }
  // The form follows this width (the window's).
  void setLayoutWidth(int width);
  // The setup checklist card, placed below the greeting (wide) or the today
  // card (narrow); it shows and hides itself.
  void setChecklist(QWidget* card);
  QWidget* checklist() const { return checklist_; }

  OrvaneDayRibbon* ribbon() const;
  OrvaneGreetingHeader* greeting() const;
  OrvaneNeedsQueue* needs() const;
  OrvaneUpNextList* upNext() const;
  OrvaneMorningBriefCard* brief() const;
  OrvaneWeekStrip* weekStrip() const { return weekStrip_; }
  OrvaneSectionCard* nextWeekCard() const { return nextWeekCard_; }
  QWidget* readNotice() const;
  // "This clinic's currency … is not set", with the way to set it.
  QWidget* regionNotice() const;
  OrvaneKpiStrip* kpiStrip() const;
  QWidget* kpiHost() const;

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Form;
  std::unique_ptr<Form> buildForm(bool wide);
  void render();
  void renderForm(Form& form);
  void placeChecklist();
  void fitRail(Form& form);

  OrvaneHomeActions actions_;
  OrvaneHomeState state_;
  bool wide_ = true;
  QStackedWidget* stack_;
  std::unique_ptr<Form> wideForm_;
  std::unique_ptr<Form> narrowForm_;
  OrvaneWeekStrip* weekStrip_ = nullptr;
  OrvaneSectionCard* nextWeekCard_ = nullptr;
  QPointer<QWidget> checklist_;
};

}  // namespace qiv
