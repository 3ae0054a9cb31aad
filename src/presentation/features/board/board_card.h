#pragma once

// The flow board's screen elements: one visit as a card, the head of a chair
// column, and the strip that names the day shown. None of them reads data or
// keeps state: the page hands them everything and receives their taps.

#include "domain/entities/appointment.h"
#include "uikit/icons/app_icon.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace qiv {

class IconButton;
class OrvaneButton;
class StatusChip;
class ThemedLabel;
class WrapLayout;

// The patient's answer to the reminder as the board words it.
QString boardAnswerLabel(bool fa, const std::optional<QString>& status);
AppIconKind boardAnswerIcon(const std::optional<QString>& status);

// What a card shows; the page builds it for every visit.
struct BoardCardData {
  Appointment appointment;
  std::optional<AppointmentType> type;
  DateTime now;
  bool live = false;  // the board shows today
  QList<PatientTag> tags;
  bool tappable = false;
  bool hasMenu = false;
  QString tapHint;
  // The visit's interview badge, wrap-up chip and the patient's follow-up
  // chip, each made by its own feature; none: not shown.
  std::function<QWidget*()> interviewBadge;
  std::function<QWidget*()> wrapupChip;
  std::function<QWidget*()> followUpChip;
};

class BoardCard : public QWidget {
  Q_OBJECT
 public:
  BoardCard(std::function<void(const Appointment&)> onTap, std::function<void(const Appointment&)> onMenu,
            QWidget* parent = nullptr);
  void set(const BoardCardData& data);
  const BoardCardData& data() const { return data_; }

  QString timeText() const;
  QString nameText() const;
  QString statusText() const;
  // The answer as shown; empty when it is not shown.
  QString answerText() const;
  bool answerIsChip() const;
  // "12 min"; empty when no wait is shown.
  QString waitText() const;
  QAbstractButton* tapArea() const { return tap_; }
  IconButton* menuButton() const { return menu_; }
  int tagCount() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elideName();

  std::function<void(const Appointment&)> onTap_;
  std::function<void(const Appointment&)> onMenu_;
  BoardCardData data_;
  QAbstractButton* tap_;
  IconButton* menu_;
  ThemedLabel* time_;
  ThemedLabel* extras_;
  ThemedLabel* name_;
  QWidget* tagsHost_;
  WrapLayout* tags_;
  QWidget* chipsHost_;
  WrapLayout* chips_;
  QString chipsKey_;
  QString tagsKey_;
  QString answer_;
  bool answerChip_ = false;
  QString wait_;
  bool shownOnce_ = false;
  bool shownFa_ = false;
};

// The head of a chair column: the chair's name and its number of visits.
class BoardChairHeader : public QWidget {
 public:
  explicit BoardChairHeader(QWidget* parent = nullptr);
  void set(const QString& chair, int count);
  QString nameText() const;
  QString countText() const;

 private:
  ThemedLabel* name_;
  ThemedLabel* count_;
};

// The day shown, with the previous and next day and a way back to today.
class BoardDayBar : public QWidget {
  Q_OBJECT
 public:
  BoardDayBar(std::function<void(int days)> onShift, std::function<void()> onToday, QWidget* parent = nullptr);
  void set(const DateTime& day, bool isToday);
  QString dateText() const;
  IconButton* previousButton() const { return previous_; }
  IconButton* nextButton() const { return next_; }
  OrvaneButton* todayButton() const { return today_; }

 private:
  ThemedLabel* date_;
  IconButton* previous_;
  IconButton* next_;
  OrvaneButton* today_;
};

}  // namespace qiv
