#pragma once

#include "uikit/pdf/pdf_element.h"

#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;

// What the printed booking poster says, in the language of the link.
struct BookingPosterValues {
  QString clinicName;
  std::optional<QString> phone;
  QString headline;
  QString scanLine;
  bool rtl = false;
  QString orVisitLabel;
  QString link;
  std::optional<QString> workingHours;
  QString hoursLabel;
};

// The A4 poster patients scan to book: the clinic's name, a headline, the
// link's QR code, the link itself, and the clinic's phone and hours, centred
// on one page.
class BookingPosterPdf {
 public:
  static std::shared_ptr<PdfDocument> buildDocument(const BookingPosterValues& values, const PdfFontFace& regular,
                                                    const PdfFontFace& bold);

  // A stored text made safe for one poster line: control characters and
  // direction marks removed, white space runs made one space, and at most
  // `limit` code points (a longer text is cut, at its last space when that
  // falls late enough, and ends in "…").
  static QString posterLine(const QString& text, int limit);
  // A stored line centred in its own direction (the page's when it has no
  // letter); a right-to-left line that starts with a Latin letter is embedded
  // so that it starts where it should.
  static PdfElementPtr storedLine(const QString& text, bool rtl, const PdfTextStyle& style);
  // "label: hours" on one line when the hours read in the page's direction
  // (or have no letter); else the label and the hours on two lines.
  static PdfElementPtr hoursLine(const QString& label, const QString& hours, bool rtl, const PdfTextStyle& style);
  // The text `storedLine` draws.
  static QString storedLineText(const QString& text, bool rtl);
};

}  // namespace qiv
