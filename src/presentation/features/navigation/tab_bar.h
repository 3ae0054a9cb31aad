#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace qiv {

// The bar along the bottom of narrow windows: up to four tabs and, in their
// middle, the round Book button. Given the slots, the selected one and
// whether booking is allowed; tapping a tab or the Book button only reports.
class TabBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 78;

  explicit TabBar(QWidget* parent = nullptr);

  // `showBook`: the member may open the schedule; `bookAllowed`: may book now.
  void setTabs(const QList<int>& slots, int selectedSlot, bool showBook, bool bookAllowed);
  static QString label(int slot, bool persian);

 Q_SIGNALS:
  void tabTapped(int slot);
  void bookTapped();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* row_;
  QList<int> slots_;
  int selected_ = -2;
  bool showBook_ = false;
  bool bookAllowed_ = false;
  // The labels were built in this language; a language changed in place rebuilds them.
  bool persian_ = false;
};

}  // namespace qiv
