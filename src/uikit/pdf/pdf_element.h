#pragma once

#include "uikit/pdf/pdf_fonts.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

class QFont;
class QPaintDevice;
class QPainter;
class QPointF;

namespace qiv {

// What a piece of text looks like; unset fields come from the theme.
struct PdfTextStyle {
  std::optional<double> fontSize;  // points
  std::optional<bool> bold;
  std::optional<QColor> color;
  std::optional<double> letterSpacing;  // points added after each character
  std::optional<double> wordSpacing;    // factor of a blank's width

  // This style with every field that `over` sets taken from `over`.
  PdfTextStyle merged(const PdfTextStyle& over) const;
  static PdfTextStyle sized(double size, bool bold = false);

  bool operator==(const PdfTextStyle&) const = default;
};

// Everything an element needs to lay itself out: the document's faces, the
// device the text will be drawn on (its resolution decides the metrics), the
// document's direction and how much of a page the content may fill.
class PdfContext {
 public:
  PdfContext(PdfTheme theme, QPaintDevice* device, Qt::LayoutDirection direction, double pageContentHeight = 0);

  const PdfTheme& theme() const { return theme_; }
  QPaintDevice* device() const { return device_; }
  Qt::LayoutDirection direction() const { return direction_; }
  bool rtl() const { return direction_ == Qt::RightToLeft; }
  double pageContentHeight() const { return pageContentHeight_; }

  double fontSize(const PdfTextStyle& style) const;
  QColor color(const PdfTextStyle& style) const;
  // The theme's face for the style at its size, measured for the device.
  QFont font(const PdfTextStyle& style) const;

 private:
  PdfTheme theme_;
  QPaintDevice* device_;
  Qt::LayoutDirection direction_;
  double pageContentHeight_;
};

// One piece of laid-out content a page may not break: a line of text, a table
// row, a kept-together block. Pages are filled slice by slice.
struct PdfSlice {
  double height = 0;
  // Paints the slice with its top-left corner at the given point.
  std::function<void(QPainter&, const QPointF&)> paint;
  // Drawn again at the top of each page this slice starts (a table's header).
  std::shared_ptr<const PdfSlice> header;
  // Never left alone at the foot of a page (a heading, a table's header).
  bool keepWithNext = false;
  // Blank space: dropped where a page break falls on it.
  bool isSpace = false;
};

struct PdfIntrinsicWidth {
  double min = 0;      // the widest piece that cannot break
  double natural = 0;  // everything on one line
};

// A block of a PDF page. Elements are laid out for a width, then sliced for
// pages or painted whole.
class PdfElement {
 public:
  virtual ~PdfElement() = default;

  // Lays the element out in exactly `width` points; answers the size it takes.
  virtual QSizeF layout(const PdfContext& context, double width) = 0;
  // Paints the last layout with its top-left corner at `origin`.
  virtual void paint(QPainter& painter, const QPointF& origin) const = 0;
  // The pieces a page may break between. The default keeps the element whole.
  virtual QList<PdfSlice> slices(const PdfContext& context, double width);
  virtual PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) = 0;
};

using PdfElementPtr = std::shared_ptr<PdfElement>;

// A width that stands for "no limit".
inline constexpr double kPdfUnbounded = 1e7;

}  // namespace qiv
