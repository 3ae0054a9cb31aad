#pragma once

// The today page's parts: stateless widgets that show what the page hands
// them and report taps through callbacks. Each keeps its children and
// updates them in place.

#include "data/analytics/operations_rows.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/today/today_view_model.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace qiv {

class AppCard;
class StatusChip;
class ThemedLabel;
class WrapLayout;

// A ring of progress with a centre text and a caption under it.
class TodayProgressRing : public QWidget {
 public:
  explicit TodayProgressRing(QWidget* parent = nullptr);
  void set(double fraction, const QString& centre, const QString& caption);
  double fraction() const { return fraction_; }
  QString centre() const { return centre_; }
  QString caption() const { return caption_; }
  QSize sizeHint() const override { return {68, 68}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
  QString centre_, caption_;
};

// One figure of the pulse: a dot in its colour, the value, the label.
class TodayPulseStat : public QWidget {
 public:
  TodayPulseStat(QColor (*color)(const QWidget*), QWidget* parent = nullptr);
  void set(int value, const QString& label);
  int value() const { return value_; }
  QString label() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor (*color_)(const QWidget*);
  int value_ = 0;
  ThemedLabel* valueText_;
  ThemedLabel* labelText_;
};

// "Longest wait 25 min" on a capsule of the warning tint.
class TodayWaitBadge : public QWidget {
 public:
  explicit TodayWaitBadge(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

class TodayPulseCard : public QWidget {
 public:
  explicit TodayPulseCard(QWidget* parent = nullptr);
  void set(const DateTime& dayStart, const DayPulse& pulse);
  TodayProgressRing* ring() const { return ring_; }
  QString dateText() const;
  QString headline() const;
  // The wait badge's text; empty when it is not shown.
  QString waitBadge() const;
  bool figuresShown() const;
  // Label to value of the figures shown.
  QHash<QString, int> figures() const;

 private:
  TodayProgressRing* ring_;
  ThemedLabel* date_;
  ThemedLabel* headline_;
  TodayWaitBadge* wait_;
  QWidget* rule_;
  QWidget* figuresRow_;
  QList<TodayPulseStat*> stats_;
};

class TodayAlertPill : public QAbstractButton {
 public:
  TodayAlertPill(TodayAlertKey key, QWidget* parent = nullptr);
  void set(const TodayAlert& alert, const QString& label, std::function<void()> onTap);
  const TodayAlert& alert() const { return alert_; }
  QString countText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TodayAlert alert_;
  std::function<void()> onTap_;
};

class TodayFollowUpStrip : public QWidget {
 public:
  explicit TodayFollowUpStrip(QWidget* parent = nullptr);
  // The pills in the alerts' order; the all-clear card when `allClear`.
  void set(const QList<TodayAlert>& alerts, bool allClear, const std::function<void(const TodayAlert&)>& onTap);
  bool allClearShown() const;
  QList<TodayAlertPill*> pills() const;
  TodayAlertPill* pill(TodayAlertKey key) const { return pills_.value(int(key)); }
  void relabel();

 private:
  ThemedLabel* heading_;
  AppCard* allClear_;
  ThemedLabel* allClearTitle_;
  ThemedLabel* allClearText_;
  QWidget* pillsHost_;
  WrapLayout* pillsLayout_;
  QHash<int, TodayAlertPill*> pills_;
  QList<TodayAlert> shown_;
};

// What one timeline row shows.
struct TodayRowData {
  TodayAppointment visit;
  QList<PatientTag> tags;
  std::optional<CoverageBadge> coverage;
  bool followUp = false;
  // The visit's interview badge and wrap-up chip, first of the row's chips.
  std::optional<FrontDeskChip> interview;
  std::optional<FrontDeskChip> wrapup;
  DateTime now;
  bool first = false;
  bool last = false;
  bool canChangeStatus = false;
};

// A visit of the timeline: the time rail, the spine with its node, and a
// card with the patient, the status chip, chair and provider, the wait, and
// the patient's chips.
class TodayTimelineRow : public QWidget {
 public:
  static int railWidth(const QWidget* context);

  TodayTimelineRow(std::function<void(const QString& patientId)> onOpen,
                   std::function<void(TodayTimelineRow* row)> onStatus,
                   std::function<std::optional<FrontDeskChip>(const QString&)> followUpChip, QWidget* parent = nullptr);
  void set(const TodayRowData& data);
  const TodayRowData& data() const { return data_; }
  AppCard* card() const { return card_; }
  QWidget* statusChip() const { return chip_; }
  QString timeText() const;
  QString nameText() const;
  QString placeText() const;
  // "25 min"; empty without a wait.
  QString waitText() const;
  QString statusText() const;
  bool chipsShown() const;
  QWidget* wrapupChip() const { return wrapupChip_; }
  QWidget* interviewChip() const { return interviewChip_; }
  bool nodeFilled() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildChips();
  void elideName();

  std::function<void(const QString&)> onOpen_;
  std::function<void(TodayTimelineRow*)> onStatus_;
  std::function<std::optional<FrontDeskChip>(const QString&)> followUpChip_;
  TodayRowData data_;
  AppCard* card_;
  QWidget* dot_;
  ThemedLabel* time_;
  ThemedLabel* name_;
  QWidget* chip_;
  ThemedLabel* place_;
  ThemedLabel* wait_;
  ThemedLabel* extras_;
  QWidget* chipsHost_;
  WrapLayout* chips_;
  QString chipsKey_;
  QWidget* wrapupChip_ = nullptr;
  QWidget* interviewChip_ = nullptr;
};

class TodayNowLine : public QWidget {
 public:
  explicit TodayNowLine(QWidget* parent = nullptr);
  void setNow(const DateTime& now);
  QString timeText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DateTime now_;
};

}  // namespace qiv
