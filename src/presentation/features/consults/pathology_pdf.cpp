/*
 * Turns a pathology case into an A4 PDF report in Persian or English. pathologyPdfBlocks() decides
 * which texts appear and in what order, as a plain list without layout, and
 * pathologyReportDocument() draws that list. buildPathologyReportPdf() ties the steps together: it
 * awaits the logo, reads the local pictures on a worker thread, then has the document assembled.
 * The kinds of the blocks also steer the layout, since the first heading or text block ends the
 * patient header and brings in the thumbnails and the disclaimer.
 */
#include "presentation/features/consults/pathology_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/patients/patient_identity.h"
#include "l10n/app_localizations.h"
#include "presentation/features/consults/pathology_texts.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPageSize>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace qiv {
namespace {

using Kind = PathologyPdfBlockKind;

const QString kPdfTag = QStringLiteral("PathologyPdf");
constexpr double kPathologyMargin = 32;
constexpr double kThumb = 72;
constexpr double kCell = 80;
constexpr double kCellGap = 8;

const AppLocalizations& textsOf(bool isFa) {
  return lookupAppLocalizations(QLocale(isFa ? QStringLiteral("fa") : QStringLiteral("en")));
}

// Case and outer spaces are ignored in the comparison, so " Likely " becomes "likely" or its
// Persian word. A word outside these three is returned just as stored.
QString confidenceWord(bool isFa, const QString& word) {
  const QString w = word.trimmed().toLower();
  if (w == u"likely") return pick(isFa, u"likely", u"محتمل");
  if (w == u"possible") return pick(isFa, u"possible", u"ممکن");
  if (w == u"uncertain") return pick(isFa, u"uncertain", u"نامشخص");
  return word;
}

bool nonEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

Qt::LayoutDirection pathologyDirection(bool isFa) { return isFa ? Qt::RightToLeft : Qt::LeftToRight; }

// A child given a fixed width, whatever its own.
class FixedWidth final : public PdfElement {
 public:
  FixedWidth(PdfElementPtr child, double width) : child_(std::move(child)), width_(width) {}
  // The width offered by the parent is ignored; the child is laid out at the fixed width and only
  // its height is taken over. A long caption therefore wraps inside its cell and does not widen
  // it.
  QSizeF layout(const PdfContext& context, double) override {
    return {width_, child_->layout(context, width_).height()};
  }
  void paint(QPainter& painter, const QPointF& origin) const override { child_->paint(painter, origin); }
  PdfIntrinsicWidth intrinsicWidth(const PdfContext&) override { return {width_, width_}; }

 private:
  PdfElementPtr child_;
  double width_;
};

// The middle square of the picture at 4 pixels per point: it covers the
// 72 pt box as a photo would, and the document never carries a 12 MP file.
QImage thumbnailOf(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  // Applies the orientation stored in the photo, and has to be set before read() for the picture
  // to come out upright.
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // The size is asked for before decoding, so a huge picture is refused without allocating its
  // pixels: 12000 by 9000 is 108 million and is left out. The qint64 keeps the product from
  // overflowing an int. A format that cannot tell its size goes on to read().
  if (size.isValid() && qint64(size.width()) * size.height() > 100'000'000) return {};
  const QImage image = reader.read();
  if (image.isNull()) return {};
  const int side = std::min(image.width(), image.height());
  // A 4000 by 3000 picture has a side of 3000 and is cut from x = 500, y = 0, which drops 500
  // pixels on the left and on the right.
  const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
                            .convertToFormat(QImage::Format_RGB32);
  const int px = int(kThumb * 4);
  // The limit is 72 * 4 = 288 pixels. A smaller square is kept as it is, since enlarging it would
  // add bytes but no detail.
  return side > px ? square.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : square;
}

// The thumbnails side by side, as many to a row as the width holds.
PdfElementPtr thumbnailRows(const QList<std::pair<QImage, QString>>& thumbs, bool isFa, double width) {
  auto column = std::make_shared<PdfColumn>();
  // One gap is added to the width because n cells need only n - 1 gaps between them. For the A4
  // text width of 531 points this gives 539 / 88, so 6 to a row. At least one is kept, or the loop
  // below would never advance.
  const int perRow = std::max(1, int((width + kCellGap) / (kCell + kCellGap)));
  PdfTextStyle captionStyle = PdfTextStyle::sized(8);
  for (qsizetype start = 0; start < thumbs.size(); start += perRow) {
    QList<PdfRow::Child> row;
    for (qsizetype i = start; i < std::min<qsizetype>(thumbs.size(), start + perRow); ++i) {
      const auto& [image, caption] = thumbs[i];
      auto cell = std::make_shared<PdfColumn>(QList<PdfElementPtr>{
          std::make_shared<PdfImage>(image, kCell, kThumb), std::make_shared<PdfSpacer>(4),
          std::make_shared<PdfText>(caption, pdfFirstStrongDirection(caption, isFa), Qt::AlignHCenter, captionStyle)});
      row.append({std::make_shared<FixedWidth>(cell, kCell), 0});
      row.append({std::make_shared<PdfSpacer>(0, kCellGap), 0});
    }
    // The cells and gaps have weight 0 and this empty child has weight 1, so it takes up the
    // leftover width and a short last row stays at the start of the line.
    row.append({std::make_shared<PdfSpacer>(0, 0), 1});
    column->add(std::make_shared<PdfKeepTogether>(std::make_shared<PdfRow>(row)));
    column->add(std::make_shared<PdfSpacer>(4));
  }
  return column;
}

}  // namespace

// Only a bare number of up to three digits, alone or followed by "year" or "years", is reduced to
// the number: "45 years" gives "45", in Persian digits for a Persian report. Other wording, such
// as "6 months", is returned trimmed. A blank age gives no value, which makes the caller drop the
// row.
std::optional<QString> pathologyPdfAge(const std::optional<QString>& age, bool isFa) {
  if (!age) return std::nullopt;
  const QString trimmed = age->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  static const QRegularExpression kYears(QStringLiteral("^([0-9]{1,3})(?:\\s+years?)?$"));
  if (const auto m = kYears.match(trimmed); m.hasMatch()) return isFa ? faDigits(m.captured(1)) : m.captured(1);
  return trimmed;
}

QList<PathologyPdfBlock> pathologyPdfBlocks(const PathologyCase& consult, bool isFa,
                                            const std::optional<QString>& patientName) {
  const AppLocalizations& texts = textsOf(isFa);
  QList<PathologyPdfBlock> out;
  // A missing or blank value adds no block, so callers can pass optional fields without checking
  // them and no label is left standing alone.
  const auto row = [&out](const QString& label, const std::optional<QString>& value) {
    const QString v = value.value_or(QString()).trimmed();
    if (!v.isEmpty()) out.append({Kind::labelled, v, label});
  };
  const auto heading = [&out](const QString& text) { out.append({Kind::heading, text, std::nullopt}); };
  const auto text = [&out](const std::optional<QString>& value) {
    const QString v = value.value_or(QString()).trimmed();
    if (!v.isEmpty()) out.append({Kind::text, v, std::nullopt});
  };
  const auto bullet = [&out](const QString& value) { out.append({Kind::bullet, value, std::nullopt}); };

  // The dash keeps the patient row in the report when no name is given, as row() would drop an
  // empty value.
  row(pick(isFa, u"Patient", u"بیمار"), patientName ? *patientName : QStringLiteral("—"));
  row(pick(isFa, u"Date", u"تاریخ"), AppDate::formatAtFor(consult.createdAt, isFa));
  row(pick(isFa, u"Patient age (optional)", u"سن بیمار (اختیاری)"), pathologyPdfAge(consult.patientAge, isFa));
  if (consult.patientSex)
    row(pick(isFa, u"Biological sex (optional)", u"جنس زیستی (اختیاری)"),
        patientSexLabel(isFa, consult.patientSex).value_or(*consult.patientSex));
  if (consult.reasonForStudy)
    row(pick(isFa, u"Reason for study", u"علت بررسی"), pathologyReasonLabel(texts, *consult.reasonForStudy));
  row(pick(isFa, u"Additional notes", u"توضیحات تکمیلی"), consult.clinicalNote);

  // Without structured content the raw result becomes a single text block and the list ends here.
  // The "No result." fallback makes sure that a block follows the header rows.
  if (!consult.report || !consult.report->hasStructuredContent()) {
    const QString raw = consult.resultText.value_or(QString()).trimmed();
    out.append(
        {Kind::text, raw.isEmpty() ? pick(isFa, u"No result.", u"نتیجه‌ای نیست.") : raw, std::nullopt});
    return out;
  }
  const PathologyReport& r = *consult.report;
  const QString recommendations = pick(isFa, u"Recommendations", u"توصیه‌ها");
  // An unset flag counts as false: the report states a recommendation but says nothing when there
  // is none.
  const bool biopsy = r.biopsyRecommended.value_or(false);
  const bool refer = r.refer.value_or(false);
  if (biopsy || refer) {
    // The same heading is used again further down for the written recommendations, so it can
    // appear twice: here above the flags, later above the text.
    heading(recommendations);
    if (biopsy) bullet(pick(isFa, u"Biopsy recommended", u"بیوپسی توصیه می‌شود"));
    if (refer) bullet(pick(isFa, u"Referral recommended", u"ارجاع به متخصص توصیه می‌شود"));
  }
  if (nonEmpty(r.diagnosis)) {
    heading(pick(isFa, u"Most likely diagnosis", u"محتمل‌ترین تشخیص"));
    text(r.diagnosis);
    // Printed only along with a diagnosis. It is a labelled block like the header rows, but it
    // follows a heading, and this is how the layout tells the two apart.
    if (nonEmpty(r.confidence)) row(pick(isFa, u"Confidence", u"میزان اطمینان"), confidenceWord(isFa, *r.confidence));
  }
  if (nonEmpty(r.findings)) {
    heading(pick(isFa, u"Findings", u"یافته‌ها"));
    text(r.findings);
  }
  // An impression that merely repeats the diagnosis is left out. The comparison is exact, so a
  // difference in case or spacing prints both.
  if (nonEmpty(r.impression) && r.impression != r.diagnosis) {
    heading(pick(isFa, u"Impression", u"برداشت"));
    text(r.impression);
  }
  if (!r.redFlags.isEmpty()) {
    heading(pick(isFa, u"Red flags", u"علائم هشدار"));
    for (const QString& flag : r.redFlags) bullet(flag);
  }
  if (!r.differential.isEmpty()) {
    heading(pick(isFa, u"Differential", u"تشخیص افتراقی"));
    for (const QString& d : r.differential) bullet(d);
  }
  if (nonEmpty(r.recommendations)) {
    heading(recommendations);
    text(r.recommendations);
  }
  if (nonEmpty(r.limitations)) {
    heading(pick(isFa, u"Limitations", u"محدودیت‌ها"));
    text(r.limitations);
  }
  return out;
}

// Reads the case's local pictures into memory with their captions, and skips one that is remote,
// missing, too large or unreadable without failing the report. It touches no widget, which lets it
// run on a worker thread.
QList<PathologyPdfPicture> pathologyPdfPictures(const PathologyCase& consult, bool isFa) {
  const AppLocalizations& texts = textsOf(isFa);
  QList<PathologyPdfPicture> out;
  for (qsizetype i = 0; i < consult.imagePaths.size(); ++i) {
    const QString& path = consult.imagePaths[i];
    if (path.startsWith(QStringLiteral("http"))) continue;  // not a file of this device
    // A row from another device may name any file: only this device's own
    // consult pictures are ever read.
    if (!PathologyImageInfo::isLocalConsultImage(path)) {
      AppLogger::warning(kPdfTag, QStringLiteral("a consult picture outside the kept pictures left out of the report"));
      continue;
    }
    const QFileInfo info(path);
    // The size is checked before the file is opened, so that readAll() below does not load an
    // oversized file.
    if (!info.isFile() || info.size() > PathologyImageInfo::kMaxLocalBytes) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString caption;
    // The details are matched by position in imagePaths, so the index must count skipped pictures
    // too. Where there are fewer details than paths the caption is the position: the third path
    // gets "3" even if the first two were skipped.
    if (i < consult.images.size()) {
      const PathologyImageInfo& image = consult.images[i];
      caption = pathologyImageTypeLabel(texts, image.type);
      if (image.caption && !image.caption->isEmpty()) caption += QStringLiteral(": ") + *image.caption;
    } else {
      caption = isFa ? faDigits(QString::number(i + 1)) : QString::number(i + 1);
    }
    out.append({file.readAll(), caption});
  }
  return out;
}

std::shared_ptr<PdfDocument> pathologyReportDocument(const PathologyCase& consult, bool isFa,
                                                     const std::optional<QString>& patientName,
                                                     const QList<PathologyPdfPicture>& pictures,
                                                     const std::optional<QByteArray>& logo) {
  const QString title = pick(isFa, u"Pathology report", u"گزارش پاتولوژی");
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), pathologyDirection(isFa));
  doc->setPageSize(QPageSize(QPageSize::A4));
  doc->setMargins(QMarginsF(kPathologyMargin, kPathologyMargin, kPathologyMargin, kPathologyMargin));
  doc->setTitle(title);
  const Qt::Alignment start = isFa ? Qt::AlignRight : Qt::AlignLeft;
  // A4 is 595 points wide, so 531 remain between the margins; this decides how many thumbnails fit
  // in a row.
  const double width = QPageSize(QPageSize::A4).sizePoints().width() - 2 * kPathologyMargin;

  QList<std::pair<QImage, QString>> thumbs;
  // Bytes that do not decode to a picture are dropped here, and with no thumbnails left their
  // block and its spacing are omitted.
  for (const PathologyPdfPicture& picture : pictures)
    if (QImage image = thumbnailOf(picture.bytes); !image.isNull()) thumbs.append({std::move(image), picture.caption});
  const auto afterHeader = [&] {
    doc->add(std::make_shared<PdfSpacer>(12));
    if (!thumbs.isEmpty()) {
      doc->add(thumbnailRows(thumbs, isFa, width));
      doc->add(std::make_shared<PdfSpacer>(12));
    }
    PdfTextStyle small = PdfTextStyle::sized(8);
    small.color = QColor(97, 97, 97);
    doc->add(std::make_shared<PdfText>(
        pick(
            isFa, u"AI-assisted report. Clinical correlation and professional judgment required.",
            u"این گزارش با کمک هوش مصنوعی تهیه شده است. همبستگی بالینی و قضاوت حرفه‌ای درمانگر الزامی است."),
        pathologyDirection(isFa), start, small));
    doc->add(std::make_shared<PdfSpacer>(8));
  };

  doc->add(PdfLetterhead::block(logo, std::nullopt, isFa));
  doc->add(std::make_shared<PdfSpacer>(6));
  doc->add(std::make_shared<PdfText>(title, pathologyDirection(isFa), start, PdfTextStyle::sized(14, true)));
  doc->add(std::make_shared<PdfSpacer>(8));
  bool headerOpen = true;
  // Adds the thumbnails and the disclaimer once, however many blocks call it. The flag is also
  // read below, to choose the text size of labelled rows.
  const auto closeHeader = [&] {
    if (!headerOpen) return;
    afterHeader();
    headerOpen = false;
  };
  for (const PathologyPdfBlock& block : pathologyPdfBlocks(consult, isFa, patientName)) {
    switch (block.kind) {
      case Kind::heading:
        closeHeader();
        doc->add(std::make_shared<PdfSpacer>(6));
        doc->add(std::make_shared<PdfText>(block.text, pathologyDirection(isFa), start, PdfTextStyle::sized(11, true)));
        doc->add(std::make_shared<PdfSpacer>(2));
        break;
      case Kind::labelled:
        // Labelled rows do not close the header, as the patient rows are the header. The
        // confidence row comes after the diagnosis heading has closed it and so gets the default
        // style.
        doc->add(pdfLabelled(*block.label, block.text, isFa, std::nullopt,
                             headerOpen ? PdfTextStyle::sized(10) : PdfTextStyle{}));
        break;
      // Bullets do not close the header either; they rely on pathologyPdfBlocks() putting a
      // heading before them. A bullet without one would be printed above the thumbnails and the
      // disclaimer.
      case Kind::bullet: doc->add(pdfStoredText(QStringLiteral("• ") + block.text, isFa)); break;
      case Kind::text:
        closeHeader();
        doc->add(pdfStoredText(block.text, isFa));
        break;
    }
  }
  // Covers a list that holds only labelled rows, so the disclaimer is in the document whatever the
  // blocks are.
  closeHeader();
  return doc;
}

// The case and the name are taken by value because the coroutine outlives the call that starts it.
// The worker's lambda captures its own copy of the case as well.
QCoro::Task<std::shared_ptr<PdfDocument>> buildPathologyReportPdf(PathologyCase consult, bool isFa,
                                                                  std::optional<QString> patientName) {
  const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
  const QList<PathologyPdfPicture> pictures =
      co_await QtConcurrent::run([consult, isFa] { return pathologyPdfPictures(consult, isFa); });
  co_return pathologyReportDocument(consult, isFa, patientName, pictures, logo);
}

// Keeps only ASCII letters, digits, "_" and "-", so an id cannot bring a path separator or a dot
// into the file name: "ab/../12 c" gives "pathology_report_ab12c". The id part is cut to 64
// characters, 81 with the prefix. An id with no kept character leaves just the prefix, and ids
// that differ only in dropped characters share a stem.
QString pathologyPdfFileStem(const QString& caseId) {
  QString safe;
  for (const QChar c : caseId)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
      safe.append(c);
  return QStringLiteral("pathology_report_") + safe.left(64);
}

}  // namespace qiv
