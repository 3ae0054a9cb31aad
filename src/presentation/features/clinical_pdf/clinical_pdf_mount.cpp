/*
 * Prints a mount of films on a single A4 sheet, sized in two steps. radiographMountDocument
 * decodes the films and collects their proportions, from which mountPdfLayout picks the
 * orientation and cell width using a reserved header height; MountPage then measures the real
 * header and shrinks MountGrid into what is left. Layout has to run before paint, because it
 * stores the scale, width, fonts and header height that painting uses. A slot whose film is absent
 * or unreadable still gets its frame, shaped by its film type.
 */
#include "core/utils/digits.h"
#include "domain/imaging/mount_templates.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/clinical_pdf/clinical_pdf_parts.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace qiv {
namespace {

// Lengths here are in points. The document's margins are set from this same value, so the width
// and height computed for the cells match the real page.
constexpr double kMountMargin = 24;
constexpr double kA4Short = 595.2756;
constexpr double kA4Long = 841.8898;
// An estimate used only to choose orientation and cell width; a taller header is made up for later
// by the grid's scale.
constexpr double kHeaderReserve = 110;
// Caption heights under a film: 12 for the label alone, 22 when the sheet also prints teeth.
constexpr double kLabelBand = 12;
constexpr double kTeethBand = 10;

// Width divided by height, for slots without a readable film: at 0.75, a cell 90 wide is 120 high.
double typeAspect(RadiographType type) {
  switch (type) {
    case RadiographType::periapical: return 0.75;
    case RadiographType::panoramic: return 2.0;
    default: return 4.0 / 3.0;
  }
}

}  // namespace

// Follows the template, so an image whose index has no slot there is not printed. The teeth text
// is not filled in here and stays empty.
QList<MountPdfSlot> mountPdfSlots(const MountTemplate& mountTemplate, const QMap<int, QByteArray>& images, bool fa,
                                  const QMap<int, QString>& namedInFile) {
  QList<MountPdfSlot> out;
  for (const MountSlot& slot : mountTemplate.slotList) {
    MountPdfSlot printed;
    printed.column = slot.column;
    printed.row = slot.row;
    printed.label = fa ? slot.labelFa : slot.label;
    // A missing key leaves the optional unset, which later steps read as an empty slot.
    if (const auto image = images.constFind(slot.index); image != images.cend()) printed.image = *image;
    printed.type = slot.type;
    printed.namedInFile = namedInFile.value(slot.index);
    out.append(printed);
  }
  return out;
}

// Read as it is meant to stand: a film stored turned by a quarter turn (its
// orientation tag says so) comes upright, with its width and height swapped.
QImage ClinicalPdf::uprightFilm(const QByteArray& bytes) {
  QBuffer buffer;
  // The data has to be set before the buffer is opened, as QBuffer ignores setData while open.
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // Bytes that cannot be decoded give a null image, which the grid draws as an empty cell.
  return reader.read();
}

namespace {

struct MountCell {
  QImage film;  // null when the slot has none or it cannot be read
  bool hasSlot = false;
  QString label;
  QString teeth;
  // Its file named another person: framed in the warning red.
  bool namedElsewhere = false;
};

// The grid of a mount, always left to right, drawn at a scale that fits the
// height left under the header.
class MountGrid : public PdfElement {
 public:
  MountGrid(QMap<QPair<int, int>, MountCell> cells, MountPdfLayout layout, int columns, double captionHeight, bool fa)
      : cells_(std::move(cells)), layout_(std::move(layout)), columns_(columns), caption_(captionHeight), fa_(fa) {}

  // Each cell has 3 pt of space on either side: 4 columns of 100 make 424 at scale 1.
  double naturalWidth() const { return columns_ * (layout_.cellWidth + 6); }
  double naturalHeight() const {
    double h = 0;
    for (double r : layout_.rowHeights) h += r + 6 + caption_;
    return h;
  }
  // Has to be called before layout, which multiplies the height it reports by this scale.
  void setScale(double scale) { scale_ = scale; }

  QSizeF layout(const PdfContext& context, double width) override {
    // The fonts keep their nominal sizes, because the painter's scale shrinks them together with
    // the cells.
    labelFont_ = context.font(PdfTextStyle::sized(8));
    teethFont_ = context.font(PdfTextStyle::sized(7));
    emptyFont_ = context.font(PdfTextStyle::sized(9));
    width_ = width;
    return {width, naturalHeight() * scale_};
  }

  void paint(QPainter& painter, const QPointF& origin) const override {
    painter.save();
    // Placed at the top centre, never enlarged.
    painter.translate(origin.x() + (width_ - naturalWidth() * scale_) / 2, origin.y());
    painter.scale(scale_, scale_);
    const double w = layout_.cellWidth;
    double y = 0;
    for (int r = 0; r < layout_.rowHeights.size(); ++r) {
      const double h = layout_.rowHeights[r];
      for (int c = 0; c < columns_; ++c) {
        // Positions without a slot stay blank, and a slot outside the grid's columns or rows is
        // never reached.
        const auto it = cells_.constFind({c, r});
        if (it == cells_.constEnd()) continue;
        paintCell(painter, *it, QRectF(c * (w + 6) + 3, y + 3, w, h));
      }
      // The same step as in naturalHeight; if the two differed, the drawn rows would not match the
      // height the page reserved.
      y += h + 6 + caption_;
    }
    painter.restore();
  }

  PdfIntrinsicWidth intrinsicWidth(const PdfContext&) override { return {1, naturalWidth()}; }

 private:
  void text(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
            Qt::LayoutDirection direction) const {
    painter.setFont(font);
    painter.setPen(color);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    paintPdfLine(painter, box, text, font, option);
  }

  // Draws from back to front: black ground, film, frame, then captions. The film keeps its
  // proportions, so a 4:3 film in a cell of 120 by 160 is drawn 120 by 90, with 35 of black above
  // and below.
  void paintCell(QPainter& painter, const MountCell& cell, const QRectF& frame) const {
    painter.fillRect(frame, Qt::black);
    if (!cell.film.isNull()) {
      const QSizeF fitted = QSizeF(cell.film.size()).scaled(frame.size(), Qt::KeepAspectRatio);
      const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
      painter.drawImage(target, cell.film);
    } else {
      text(painter, frame, pick(fa_, u"Empty", u"خالی"), emptyFont_, QColor(158, 158, 158),
           fa_ ? Qt::RightToLeft : Qt::LeftToRight);
    }
    // Comes after the film so that the picture cannot cover the frame, which in warning red is 2
    // wide instead of 0.5.
    painter.setPen(cell.namedElsewhere ? QPen(ClinicalPdf::kWarningRed, 2) : QPen(QColor(117, 117, 117), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.save();
    // Captions do not wrap, so a long one is cut at its own cell instead of running into the
    // neighbour. The surrounding save and restore keep this clip from hiding the cells drawn next.
    painter.setClipRect(QRectF(frame.left(), frame.bottom(), frame.width(), caption_));
    if (!cell.label.isEmpty())
      text(painter, QRectF(frame.left(), frame.bottom() + 2, frame.width(), kLabelBand - 2), cell.label, labelFont_,
           Qt::black, pdfFirstStrongDirection(cell.label, fa_));
    // Teeth are drawn only if the caption height includes their band; otherwise they would run
    // into the row below.
    if (caption_ > kLabelBand && !cell.teeth.isEmpty())
      text(painter, QRectF(frame.left(), frame.bottom() + kLabelBand, frame.width(), kTeethBand), cell.teeth,
           teethFont_, QColor(97, 97, 97), fa_ ? Qt::RightToLeft : Qt::LeftToRight);
    painter.restore();
  }

  QMap<QPair<int, int>, MountCell> cells_;
  MountPdfLayout layout_;
  int columns_;
  double caption_;
  bool fa_;
  double scale_ = 1;
  double width_ = 0;
  QFont labelFont_, teethFont_, emptyFont_;
};

// The sheet: header, 4 pt, and the grid shrunk into the height that is left.
class MountPage : public PdfElement {
 public:
  MountPage(PdfElementPtr header, std::shared_ptr<MountGrid> grid)
      : header_(std::move(header)), grid_(std::move(grid)) {}
  QSizeF layout(const PdfContext& context, double width) override {
    headerHeight_ = header_->layout(context, width).height();
    // What remains under the header after the 4 pt gap and 1 pt of slack. The lower limit of 1
    // keeps the scale positive when the header takes the whole page.
    const double room = std::max(1.0, context.pageContentHeight() - headerHeight_ - 4 - 1);
    // The tightest limit wins and 1.0 forbids enlarging: with 600 left for a grid 750 high the
    // scale is 0.8, provided the width fits. It is set before the grid's layout, whose height
    // depends on it.
    grid_->setScale(std::min({1.0, width / grid_->naturalWidth(), room / grid_->naturalHeight()}));
    return {width, headerHeight_ + 4 + grid_->layout(context, width).height()};
  }
  void paint(QPainter& painter, const QPointF& origin) const override {
    header_->paint(painter, origin);
    grid_->paint(painter, origin + QPointF(0, headerHeight_ + 4));
  }
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override { return header_->intrinsicWidth(context); }

 private:
  PdfElementPtr header_;
  std::shared_ptr<MountGrid> grid_;
  double headerHeight_ = 0;
};

}  // namespace

// Finds the widest cell for each orientation and takes the larger. For 4 columns and 2 rows at
// 0.75 with captions of 12, portrait is limited by width to about 130.8 and landscape by height to
// about 150.5, so the sheet turns landscape with rows about 200.6 high.
MountPdfLayout ClinicalPdf::mountPdfLayout(const QMap<QPair<int, int>, double>& aspects, int columns, int rows,
                                           double captionHeight) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  // Height per unit of cell width, by row. The tallest film decides: 0.75 and 2.0 in one row give
  // 1.33 and 0.5, so 1.33 is kept.
  QList<double> factor(rows, 0.0);
  for (auto it = aspects.begin(); it != aspects.end(); ++it) {
    const int r = it.key().second;
    if (r >= 0 && r < rows && it.value() > 0) factor[r] = std::max(factor[r], 1.0 / it.value());
  }
  double f = 0;
  for (double& x : factor) {
    // A row without a usable proportion is laid out square; this also keeps f above zero for the
    // divisions below.
    if (x == 0) x = 1;
    f += x;
  }
  const double band = rows * (captionHeight + 6);
  // The smaller of what the columns and the rows allow, never below 1, so a crowded grid still
  // gets a positive size.
  const double portrait = std::max(1.0, std::min((kA4Short - 2 * kMountMargin) / columns - 6,
                                                 (kA4Long - 2 * kMountMargin - kHeaderReserve - band) / f));
  const double landscape = std::max(1.0, std::min((kA4Long - 2 * kMountMargin) / columns - 6,
                                                  (kA4Short - 2 * kMountMargin - kHeaderReserve - band) / f));
  MountPdfLayout out;
  // A tie stays portrait.
  out.landscape = landscape > portrait;
  out.cellWidth = out.landscape ? landscape : portrait;
  for (double x : factor) out.rowHeights.append(x * out.cellWidth);
  return out;
}

std::shared_ptr<PdfDocument> ClinicalPdf::radiographMountDocument(const MountPdfInput& in,
                                                                  const std::optional<QByteArray>& logo) {
  const bool fa = in.fa;
  const int columns = std::max(in.columns, 1), rows = std::max(in.rows, 1);
  // A later slot at the same position replaces an earlier one.
  QMap<QPair<int, int>, const MountPdfSlot*> index;
  // Holds pointers into in.slots, valid here because the input is not changed while the document
  // is built.
  for (const MountPdfSlot& slot : in.slots) index[{slot.column, slot.row}] = &slot;

  QMap<QPair<int, int>, MountCell> cells;
  QMap<QPair<int, int>, double> aspects;
  bool anyTeeth = false;
  for (auto it = index.begin(); it != index.end(); ++it) {
    const MountPdfSlot& slot = **it;
    MountCell cell;
    cell.hasSlot = true;
    cell.label = slot.label;
    // Only a slot with an image can be marked; an empty one keeps the grey frame.
    cell.namedElsewhere = slot.image && !slot.namedInFile.isEmpty();
    if (slot.image) cell.film = uprightFilm(*slot.image);
    // Teeth belong to a film that could be read, and their digits follow the document's language.
    // A single such film adds the teeth band to all rows, which keeps the captions equally high.
    if (!cell.film.isNull() && !slot.teeth.trimmed().isEmpty()) {
      cell.teeth = fa ? faDigits(slot.teeth.trimmed()) : latinDigits(slot.teeth.trimmed());
      anyTeeth = true;
    }
    aspects[it.key()] = !cell.film.isNull() && cell.film.width() > 0 && cell.film.height() > 0
                            ? double(cell.film.width()) / cell.film.height()
                            : typeAspect(slot.type);
    cells[it.key()] = std::move(cell);
  }
  const double caption = kLabelBand + (anyTeeth ? kTeethBand : 0);
  const MountPdfLayout layout = mountPdfLayout(aspects, columns, rows, caption);

  const QString title = in.title.isEmpty() ? pick(fa, u"Film Mount", u"مونتاژ فیلم") : in.title;
  auto doc = newDocument(fa, title);
  // The swapped sides are passed as a size of their own, and ExactMatch keeps Qt from replacing
  // them with a nearby standard size.
  doc->setPageSize(layout.landscape
                       ? QPageSize(QSizeF(kA4Long, kA4Short), QPageSize::Point, QString(), QPageSize::ExactMatch)
                       : QPageSize(QPageSize::A4));
  doc->setMargins(QMarginsF(kMountMargin, kMountMargin, kMountMargin, kMountMargin));
  QList<PdfElementPtr> details;
  if (in.patient) {
    const QString line = rxPatientDetails(*in.patient, fa, DateTime::now());
    if (!line.isEmpty()) details.append(clinical_pdf::line(line, fa));
  }
  // The patient line stands over every film: a film whose file named
  // another person says so, by its slot, in the warning red.
  PdfTextStyle warning = PdfTextStyle::sized(9, true);
  warning.color = kWarningRed;
  for (const MountPdfSlot& slot : in.slots) {
    // Tests for image bytes, not for a decoded film, so a film that cannot be drawn is still named
    // in the header.
    if (!slot.image || slot.namedInFile.isEmpty()) continue;
    const QString label = slot.label.trimmed();
    details.append(clinical_pdf::line(
        label.isEmpty() ? slot.namedInFile : label + QStringLiteral(": ") + slot.namedInFile, fa, warning));
  }
  auto head = header(in.clinicName, title, in.patientName, fa, in.patient ? in.patient->fileNumber : std::nullopt, logo,
                     DateTime::now(), details, pdfFirstStrongDirection(title, fa));
  // The grid is handed over at scale 1; the page fits it once the header has been measured.
  doc->add(std::make_shared<MountPage>(head, std::make_shared<MountGrid>(cells, layout, columns, caption, fa)));
  return doc;
}

// The builder is itself a coroutine: it waits for the clinic's logo, then composes the sheet from
// its own copy of the input.
QCoro::Task<QString> ClinicalPdf::radiographMount(PdfExport& exporter, MountPdfInput input) {
  co_return co_await exporter.present(
      [input]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
        co_return radiographMountDocument(input, logo);
      },
      QStringLiteral("radiograph-mount"));
}

}  // namespace qiv
