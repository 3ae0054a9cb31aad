#include "uikit/layout/scroll_memory.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

namespace qiv {

namespace {

QHash<QString, int>& positions() {
  static QHash<QString, int> kept;
  return kept;
}

// Lives on the scroll bar: it goes with the area. Until the kept position is
// reached (or the member scrolls) it is taken up again at every change of the
// range: a page lays its content out in several passes, an early one shorter.
class ScrollMemory : public QObject {
 public:
  ScrollMemory(QScrollBar* bar, QString key) : QObject(bar), bar_(bar), key_(std::move(key)) {
    kept_ = positions().value(key_, 0);
    pending_ = kept_ > 0;
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
      if (restoring_) return;
      // A shorter pass pulls the value down to its end: not the member's move.
      if (pending_ && value == bar_->maximum() && value < kept_) return;
      pending_ = false;
      positions().insert(key_, value);
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
      if (!pending_) return;
      restoring_ = true;
      bar_->setValue(qMin(kept_, max));
      restoring_ = false;
      if (max >= kept_) pending_ = false;
    });
  }

 private:
  QScrollBar* bar_;
  QString key_;
  int kept_ = 0;
  bool pending_ = false;
  bool restoring_ = false;
};

}  // namespace

void rememberScrollPosition(QAbstractScrollArea* area, const QString& key) {
  new ScrollMemory(area->verticalScrollBar(), key);
}

int rememberedScrollPosition(const QString& key) { return positions().value(key, 0); }

void forgetScrollPositions() { positions().clear(); }

}  // namespace qiv
