#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

class QFont;

namespace qiv {

class PdfGlyphTexts;

// A font face registered with the application's font database, ready to be
// asked for by family and weight.
struct PdfFontFace {
  QString family;
  int weight = 400;  // the face's own weight class (400 regular, 700 bold)

  bool isValid() const { return !family.isEmpty(); }
  bool operator==(const PdfFontFace&) const = default;
};

// The faces a document draws with: regular and bold (italics use the upright
// faces), plus the faces tried for characters the base face lacks.
struct PdfTheme {
  PdfFontFace base;
  PdfFontFace bold;
  PdfFontFace italic;
  PdfFontFace boldItalic;
  QList<PdfFontFace> fallback;
  double fontSize = 12;  // points, for text that sets none

  static PdfTheme of(const PdfFontFace& regular, const PdfFontFace& bold);
};

// The one font family of every PDF, covering Persian and Latin letters.
// Bytes and faces are made once per process and may be asked for from any thread.
class PdfFonts {
 public:
  static constexpr const char* kRegularResource = ":/fonts/Vazirmatn-Regular.ttf";
  static constexpr const char* kBoldResource = ":/fonts/Vazirmatn-Bold.ttf";

  // The shipped font files with their invisible joiner glyphs blanked, their
  // family named apart (withFamilySuffix) and every glyph reachable by its
  // glyph code (withGlyphCodes).
  // Throws AppException when the resource is missing (it is part of the app).
  static QByteArray regularBytes();
  static QByteArray boldBytes();

  static PdfFontFace regular();
  static PdfFontFace bold();

  // Base regular, bold bold, italics upright, fallback [regular, bold].
  static PdfTheme theme();
  // Only the regular face as base and the bold one as bold, nothing else
  // (the claim forms draw with it).
  static PdfTheme baseOnlyTheme();

  // Registers font file bytes once (keyed by their content) and names the face.
  // A background worker that was handed the bytes gets its faces here.
  // Throws AppException when the bytes are not a font.
  static PdfFontFace faceFromBytes(const QByteArray& bytes);

  // What each glyph of a face registered by faceFromBytes says in a PDF's text
  // layer, made once per face; none for a face registered otherwise.
  static std::shared_ptr<const PdfGlyphTexts> glyphTexts(const PdfFontFace& face);
};

// Every character a TrueType font file maps to a glyph, in code point order,
// through its best Unicode subtable; empty when it cannot be read.
using FontCodePoints = QList<std::pair<char32_t, quint32>>;
FontCodePoints fontCodePoints(const QByteArray& bytes);

// The PostScript name of a font file (the name PDF writers give its subsets);
// empty when it has none.
QString fontPostscriptName(const QByteArray& bytes);

// Qt's PDF writer tells a reader what an embedded glyph says by the first code
// point that the font maps to it, and says nothing for a glyph that only
// shaping reaches (the joined forms of Arabic letters, ligatures). A copy of
// the font that also maps U+E000 + g to every glyph g makes each glyph of a
// written PDF name itself, so that the PDF's text layer can be made right
// afterwards (pdf_text_layer.h). The font's own mappings stay as they were.
// A font that uses those private-use code points, has too many glyphs or
// already has a 32-bit subtable comes back unchanged.
inline constexpr char32_t kPdfGlyphCodeBase = 0xE000;
inline constexpr char32_t kPdfGlyphCodeEnd = 0xF900;
QByteArray withGlyphCodes(const QByteArray& bytes);

// A copy of a TrueType font file whose family names (the family, the full name
// and the typographic family) end in `suffix`: the screens register the same
// family from the shipped files, and Qt would draw a PDF with either copy. The
// PostScript name stays as it was. A file whose names cannot be read comes
// back unchanged.
QByteArray withFamilySuffix(const QByteArray& bytes, const QString& suffix);

// A copy of a TrueType font file in which the zero-width space, non-joiner and
// joiner draw nothing. Everything else stays byte for byte as it was; a file
// whose tables cannot be read comes back unchanged.
QByteArray blankControlGlyphs(const QByteArray& bytes);

}  // namespace qiv
