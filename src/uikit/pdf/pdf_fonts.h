#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QFont;

namespace qiv {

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

  // The shipped font files with their invisible joiner glyphs blanked.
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
};

// A copy of a TrueType font file in which the zero-width space, non-joiner and
// joiner draw nothing. Everything else stays byte for byte as it was; a file
// whose tables cannot be read comes back unchanged.
QByteArray blankControlGlyphs(const QByteArray& bytes);

}  // namespace qiv
