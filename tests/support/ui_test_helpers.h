#pragma once

#include "support/backend/run_task.h"
#include "support/picture_png.h"
#include "support/test_paths.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace qiv::test {

// Runs the event loop until the task completes; rethrows its failure. The
// limit is runTask's safety net: a store climbing many schema versions under a
// loaded machine took over five seconds, which is slow, not broken.
template <typename T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 15000) {
  return runTask(std::move(task), std::chrono::milliseconds(timeoutMs));
}

inline void waitFor(QCoro::Task<> task, int timeoutMs = 15000) {
  runTask(std::move(task), std::chrono::milliseconds(timeoutMs));
}

// Writes a picture for a person to look at as PNG (support/picture_png.h
// says how): the route walks write hundreds.
inline bool savePicture(const QPixmap& picture, const QString& path) {
  return writePicturePng(picture.toImage(), path);
}

// A left click on the hours (or the minutes) of an "HH:mm" time edit, where
// its line edit draws them: the middle of the part's two digits, from the
// edit's own cursor places, in either direction.
inline void clickTimePart(QWidget* timeEdit, bool hours) {
  auto* edit = timeEdit->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  const int start = hours ? 0 : 3;
  const auto xAt = [&](int pos) {
    edit->setCursorPosition(pos);
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  };
  const int x = (xAt(start) + xAt(start + 2)) / 2;
  // Away from the part first, so that only the click can choose it.
  edit->setCursorPosition(hours ? 4 : 1);
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
}

// Saves a picture of the widget under the build folder for a person to look at.
inline QString saveScreenshot(QWidget* widget, const QString& name) {
  const QString dir = qiv::test::testBuildDir() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  savePicture(widget->grab(), path);
  return path;
}

// What the window's own hit testing finds at the middle of `target`: the
// widget a mouse there reaches (another one lying over `target` takes it).
inline QWidget* widgetWhereShown(QWidget* target) {
  QWidget* window = target->window();
  return window->childAt(target->mapTo(window, target->rect().center()));
}

// A left click as the mouse gives it: pressed and released on the window at
// the middle of `target`, reaching whatever the window finds there.
inline void clickWhereShown(QWidget* target) {
  QWidget* window = target->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    target->mapTo(window, target->rect().center()));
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
// reference, after a deliberate change of the drawing. An image that differs is
// saved under the build's shots/references/ to be compared by eye.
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
  if (off > 0) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/shots/references");
    QDir().mkpath(dir);
    actual.save(dir + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral("_actual.png"));
  }
  return off;
}

// The largest difference of one channel between `ink` and the pixels of
// `area` in `shot`: how far the most marked pixel there stands from `ink` (a
// ground it must stand out of).
inline int strongestContrast(const QImage& shot, const QRect& area, const QColor& ink) {
  int most = 0;
  for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x) {
      const QColor px = shot.pixelColor(x, y);
      most = std::max(
          {most, std::abs(px.red() - ink.red()), std::abs(px.green() - ink.green()), std::abs(px.blue() - ink.blue())});
    }
  return most;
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
  // Each change of language lays out and retranslates every page the window
  // holds, the costliest part of a picture: the looks go round so that the
  // language changes twice, not four times (English light, then Persian light,
  // where the two languages' places are compared, then dark).
  static constexpr struct {
    bool fa, dark;
  } looks[] = {{false, false}, {true, false}, {true, true}, {false, true}};
  for (const auto [fa, dark] : looks) {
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

// The texts the screen shows: its visible labels, buttons and fields.
inline QStringList shownTexts(QWidget* target) {
  QStringList out;
  const auto shown = [target](QWidget* w) { return w == target ? w->isVisible() : w->isVisibleTo(target); };
  QList<QWidget*> all = target->findChildren<QWidget*>();
  all.prepend(target);
  for (QWidget* w : all) {
    if (!shown(w)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) out << button->text();
    else if (auto* field = qobject_cast<QLineEdit*>(w)) out << field->text() << field->placeholderText();
  }
  out.removeAll(QString());
  return out;
}

// The visible one-line plain labels whose text is wider than the room they
// were given: cut off where a person would read it.
inline QStringList cutShortLabels(QWidget* target) {
  QStringList out;
  for (QLabel* label : target->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(target) || label->wordWrap() || label->text().isEmpty() || label->text().contains(u'\n') ||
        Qt::mightBeRichText(label->text()) || label->width() <= 0)
      continue;
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (needed > label->contentsRect().width() + 1)
      out << QStringLiteral("%1 (%2 of %3 px)").arg(label->text()).arg(needed).arg(label->contentsRect().width());
  }
  return out;
}

// The visible scroll bars that are not the application style's: a style
// sheet whose rule reaches a bar (a widget's own sheet over it, such as
// "QScrollArea > QWidget > QWidget", which matches the bars in their
// container) hands it to the style sheet engine, which draws its own plain
// bar with arrow buttons at both ends where the app's style has none. Named
// by the nearest named widget above each.
inline QStringList scrollBarsOffTheAppStyle(QWidget* target) {
  QStringList out;
  for (QScrollBar* bar : target->findChildren<QScrollBar*>()) {
    if (!bar->isVisibleTo(target)) continue;
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const auto arrow = [&](QStyle* style) {
      return style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
    };
    if (arrow(bar->style()) == arrow(QApplication::style())) continue;
    QWidget* named = bar->parentWidget();
    while (named && named->objectName().isEmpty()) named = named->parentWidget();
    out << QStringLiteral("%1 under %2")
               .arg(bar->orientation() == Qt::Vertical ? u"vertical" : u"horizontal",
                    named ? named->objectName() : QStringLiteral("?"));
  }
  return out;
}

// What a picture of the screen in one language must show: the screen laid
// out right to left in Persian and left to right in English, each of `keys`
// within its shown texts, and no label cut short of its text.
inline void expectLookShows(QWidget* target, bool fa, const QStringList& keys) {
  EXPECT_EQ(target->layoutDirection(), fa ? Qt::RightToLeft : Qt::LeftToRight) << "the layout follows the language";
  const QStringList texts = shownTexts(target);
  if (qEnvironmentVariableIsSet("QIV_PRINT_SHOWN"))
    fprintf(stderr, "SHOWN %s %d: %s\n", qPrintable(target->objectName()), int(fa), qPrintable(texts.join(u'|')));
  // A no-break space (which keeps a paragraph's last two words together)
  // reads as a space.
  const auto reads = [](const QString& t, const QString& k) {
    return QString(t).replace(QChar(0x00A0), u' ').contains(k);
  };
  for (const QString& key : keys)
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return reads(t, key); }))
        << "not shown: " << key.toStdString() << "\nshown: " << texts.join(u'|').toStdString();
  EXPECT_EQ(cutShortLabels(target), QStringList()) << "labels cut short of their text";
  EXPECT_EQ(scrollBarsOffTheAppStyle(target), QStringList()) << "scroll bars the app's style does not draw";
}

// Where the screen's visible texts, buttons and fields stand, in its own
// coordinates: the widgets a person reads and presses. Each is held by a
// guard, so that a widget deleted since (and another made at its address)
// is never taken for it.
using ShownPlaces = std::vector<std::pair<QPointer<QWidget>, QRect>>;
inline ShownPlaces placesOfShownParts(QWidget* target) {
  ShownPlaces out;
  for (QWidget* w : target->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(target) || w->window() != target->window()) continue;
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w)) continue;
    out.emplace_back(w, QRect(w->mapTo(target, QPoint(0, 0)), w->size()));
  }
  return out;
}

// Whether the screen was laid out again the other way round: of the parts that
// stood wholly in its left half in English and still stand, one at least
// stands wholly in its right half in Persian. A screen that only took the
// direction as a property and kept its places fails. True when no such part
// stood on one side in English.
inline bool laidOutTheOtherWay(const ShownPlaces& en, const ShownPlaces& fa, int width) {
  std::map<const QWidget*, QRect> now;
  for (const auto& [widget, place] : fa)
    if (widget) now[widget.data()] = place;
  bool sided = false;
  for (const auto& [widget, place] : en) {
    if (!widget || place.right() >= width / 2) continue;
    const auto there = now.find(widget.data());
    if (there == now.end()) continue;
    sided = true;
    if (there->second.left() > width / 2) return true;
  }
  return !sided;
}

// shootEveryLook, and what each picture must show (expectLookShows with
// `keys(fa)`); the dark picture differs from the light one of its language,
// and the Persian screen is laid out the other way round from the English.
inline void shootAndCheckEveryLook(const QString& folder, const QString& name, QWidget* target,
                                   const std::function<void(bool fa, bool dark)>& look,
                                   const std::function<QStringList(bool fa)>& keys) {
  QImage pictures[2][2];
  ShownPlaces english;
  int englishWidth = 0;
  shootEveryLook(folder, name, target, [&](bool fa, bool dark) {
    look(fa, dark);
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SCOPED_TRACE(
        (name + (fa ? QStringLiteral(" fa") : QStringLiteral(" en")) + (dark ? QStringLiteral(" dark") : QString()))
            .toStdString());
    expectLookShows(target, fa, keys(fa));
    pictures[fa][dark] = target->grab().toImage();
    // Compared at once, while the English screen's parts that stay are still there.
    if (!dark && !fa) {
      english = placesOfShownParts(target);
      englishWidth = target->width();
    } else if (!dark && englishWidth == target->width()) {
      EXPECT_TRUE(laidOutTheOtherWay(english, placesOfShownParts(target), englishWidth))
          << name.toStdString() << ": the Persian screen keeps the English places";
    }
  });
  for (bool fa : {false, true})
    EXPECT_NE(pictures[fa][false], pictures[fa][true]) << name.toStdString() << ": dark looks like light";
}

}  // namespace qiv::test
