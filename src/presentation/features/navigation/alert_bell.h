#pragma once

#include "presentation/features/navigation/top_bar.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace qiv {

class AlertFeed;

// The alert bell of the shell's bars, following the alert centre's feed:
// with n new alerts a badge ("99+" from 100, the interface's digits) and the
// count for assistive technology; pressing it calls `onBell` (the frames
// open "/alerts" on top of the page). Without a feed (no alert centre on
// this device yet) the bell stays, shows no count and says that alerts are
// not available, also when pressed.
class AlertBell : public RoundIconButton {
  Q_OBJECT
 public:
  // rail: the icon and count in the dark rail's inks; round: the round
  // button of the light bars with a badge pill.
  enum class Look { rail, round };

  AlertBell(AlertFeed* feed, Look look, std::function<void()> onBell, QWidget* parent = nullptr);

  // None: no alert centre to ask.
  std::optional<int> unread() const;
  // "No new alerts", "1 new alert", "n new alerts" (Persian twins); the
  // not-available sentence for none.
  static QString countSentence(std::optional<int> unread, bool persian);
  static QString notAvailableText(bool persian);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void paintIcon(QPainter& p, const QRectF& box, const QColor& color) const override;
  void changeEvent(QEvent* event) override;

 private:
  void show(std::optional<int> unread);
  void press();

  QPointer<AlertFeed> feed_;
  Look look_;
  std::function<void()> onBell_;
};

}  // namespace qiv
