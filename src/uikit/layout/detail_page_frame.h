#pragma once

#include <QString>

class QHBoxLayout;
class QMargins;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace qiv {

class OrvaneButton;

// The bar of a page opened from another: Back, which closes the page on top
// or, with nothing below it, goes to `fallbackRoute`; actions may follow on
// the bar's row.
struct DetailPageBar {
  OrvaneButton* back = nullptr;
  QHBoxLayout* row = nullptr;
};
DetailPageBar addDetailPageBar(QWidget* page, QVBoxLayout* into, const QString& fallbackRoute);

// A frameless, see-through scroll area whose content column is centred and
// at most `maxWidth` wide (0: as wide as the area); the column is returned
// and `scroller` set.
QWidget* centredScrollColumn(QScrollArea*& scroller, int maxWidth);
// The same column in a scroll area made elsewhere (a page that is one),
// kept `margins` inside the area's edges.
QWidget* centreScrollColumn(QScrollArea* scroller, int maxWidth, const QMargins& margins);

// A frameless, see-through scroll area that sizes `content` to its width, for
// a page that lays its content out by that width itself.
QScrollArea* seeThroughScrollArea(QWidget* content);

// Makes `scroller` show what lies behind it: no frame, and neither its
// viewport nor its content fills a background. Call it once the content is
// set (setting a widget makes the area fill that widget's background). It
// sets no style sheet: a widget's own sheet hands every scroll bar beneath it
// to the style sheet engine, whose matching rules draw the plain outlined bar
// instead of the app style's.
void makeSeeThrough(QScrollArea* scroller);

}  // namespace qiv
