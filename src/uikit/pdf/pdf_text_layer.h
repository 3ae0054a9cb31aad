#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <Qt>
#include <memory>
#include <optional>

class QFont;

namespace qiv {

// What a reader should get back for each glyph of one font: the letters it was
// shaped from. Qt's PDF writer gives a glyph the first code point that the
// font maps to it, which for a joined Arabic form is a presentation form and
// for a contextual form or ligature is nothing; here every glyph that shaping
// reaches from a letter, a pair of letters or a presentation form is tied back
// to those letters, Persian letters first where two letters share a glyph.
class PdfGlyphTexts {
 public:
  // From the bytes of a font prepared by withGlyphCodes and `font`, a font of
  // the face registered from them, which shapes the letters.
  static PdfGlyphTexts of(const QByteArray& fontBytes, const QFont& font);

  const QString& postscriptName() const { return postscriptName_; }
  // The text for a glyph that Qt's writer named by `code`: nothing where the
  // code is right as it is, empty text where nothing is known of the glyph.
  // Letters of a right-to-left ligature come in the order they are drawn:
  // readers take a right-to-left run's glyphs as drawn and turn the run
  // around, the ligature's letters with it.
  std::optional<QString> textOf(char32_t code) const;

 private:
  QString postscriptName_;
  QHash<char32_t, QString> texts_;
};

// The PDF that Qt wrote with the ToUnicode map of each font of `fonts` (found
// by its PostScript name) made anew from that font's glyph texts, and the
// cross-reference table moved to match. A PDF it cannot read comes back as it
// was. `direction` is the document's: its guillemets read the way it writes.
QByteArray pdfWithTextLayer(const QByteArray& pdf, const QList<std::shared_ptr<const PdfGlyphTexts>>& fonts,
                            Qt::LayoutDirection direction = Qt::LeftToRight);

}  // namespace qiv
