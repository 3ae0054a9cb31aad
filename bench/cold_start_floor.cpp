// The floor of a cold start: a bare program of the same toolkit that shows
// one window, says so on its output at its first frame, and ends.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class FirstFrame : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0x1f, 0x6f, 0x5c));
    if (told_) return;
    told_ = true;
    std::puts("drawn");
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }

 private:
  bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FirstFrame window;
  window.resize(1280, 800);
  window.show();
  return QApplication::exec();
}
