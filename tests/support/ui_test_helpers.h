#pragma once

#include "support/backend/run_task.h"
#include "support/test_paths.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace qiv::test {

// Runs the event loop until the task completes; rethrows its failure.
template <typename T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 5000) {
  return runTask(std::move(task), std::chrono::milliseconds(timeoutMs));
}

inline void waitFor(QCoro::Task<> task, int timeoutMs = 5000) {
  runTask(std::move(task), std::chrono::milliseconds(timeoutMs));
}

// Writes a picture for a person to look at as PNG with zlib's fastest
// compression (quality 80 in Qt's terms): a third less time per picture than
// the default for files about a fifth larger; the route walks write hundreds.
inline bool savePicture(const QPixmap& picture, const QString& path) { return picture.save(path, "PNG", 80); }

// Saves a picture of the widget under the build folder for a person to look at.
inline QString saveScreenshot(QWidget* widget, const QString& name) {
  const QString dir = qiv::test::testBuildDir() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  savePicture(widget->grab(), path);
  return path;
}

// What the pointer resting on the widget shows.
inline QString hoverTip(QWidget* w) {
  const QPoint centre = w->rect().center();
  QHelpEvent help(QEvent::ToolTip, centre, w->mapToGlobal(centre));
  QApplication::sendEvent(w, &help);
  const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  return shown;
}

// How many pixels of `actual` differ by more than 24 in a colour channel from
// the committed reference image at `path` (anti-aliasing and text rendering
// may differ a little between machines); -1 when there is no reference or its
// size differs. With QIV_UPDATE_REFERENCES=1 `actual` is first written as the
// reference, after a deliberate change of the drawing.
inline qsizetype pixelsOffReference(const QImage& actual, const QString& path) {
  if (qEnvironmentVariableIntValue("QIV_UPDATE_REFERENCES") == 1) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    actual.save(path);
  }
  QImage expected(path);
  if (expected.isNull() || expected.size() != actual.size()) return -1;
  expected = expected.convertToFormat(actual.format());
  qsizetype off = 0;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
      const int d = std::max({qAbs(qRed(a) - qRed(e)), qAbs(qGreen(a) - qGreen(e)), qAbs(qBlue(a) - qBlue(e))});
      if (d > 24) ++off;
    }
  return off;
}

// Puts the process and the page (when there is one) in English or Persian,
// light or dark, as the app's language and theme switches do.
inline void applyLook(QWidget* page, bool fa, bool dark) {
  const QLocale locale =
      fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  QLocale::setDefault(locale);
  AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale));
  if (page) {
    page->setLocale(locale);
    page->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  }
}

// Saves the widget in English and Persian, light and dark, as
// <folder>/<name>_en.png, _fa.png, _en_dark.png and _fa_dark.png; `look` puts
// the screen in each language and theme, and is left in light English.
inline void shootEveryLook(const QString& folder, const QString& name, QWidget* target,
                           const std::function<void(bool fa, bool dark)>& look) {
  const QString dir = qiv::test::testBuildDir() + QStringLiteral("/shots/") + folder;
  QDir().mkpath(dir);
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      look(fa, dark);
      // A page that rebuilds widgets for the new look lays them out over
      // several turns of the event loop, and deletes the old ones later:
      // both run before the picture.
      settleEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      savePicture(target->grab(), dir + QStringLiteral("/%1_%2%3.png")
                                          .arg(name, fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                               dark ? QStringLiteral("_dark") : QString()));
    }
  look(false, false);
  QApplication::processEvents();
}

}  // namespace qiv::test
