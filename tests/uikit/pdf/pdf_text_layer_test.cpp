#include "uikit/pdf/pdf_text_layer.h"
#include "pdf_readback.h"
#include "support/pdf_read_back.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>

using namespace qiv;

namespace {

const QString kPersianLetters = QStringLiteral("اآبپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی");

// Every pair of Persian letters as a word of its own, alone, after a joining
// letter and before one: each letter in each of its forms, and each form a
// letter takes for the letter after it.
QStringList letterPairWords() {
  QStringList words;
  for (const QChar a : kPersianLetters)
    for (const QChar b : kPersianLetters) {
      const QString pair = QString(a) + b;
      words << pair << QStringLiteral("ب") + pair << pair + QStringLiteral("ب");
    }
  return words;
}

QByteArray persianPdf(const QStringList& texts, bool bold, double size = 10) {
  PdfDocument document(PdfFonts::theme(), Qt::RightToLeft);
  for (const QString& text : texts) document.add(pdfStoredText(text, true, PdfTextStyle::sized(size, bold)));
  return document.toBytes();
}

}  // namespace

TEST(PdfTextLayerTest, PersianWordsReadBackLetterForLetterInBothFaces) {
  const QStringList texts{QStringLiteral("پیش تازه سایر"),        QStringLiteral("گزارش پیش از ویزیت"),
                          QStringLiteral("لاله عبدالله"),         QStringLiteral("کارکرد روزانه ۱۲۳۴۵۶۷۸۹۰ ریال"),
                          QStringLiteral("درد، تورم و خونریزی؟"), QStringLiteral("شیوهٔ درمان خانهٔ بیمار")};
  const QStringList pairs = letterPairWords();
  for (const bool bold : {false, true}) {
    const test::PdfReadback back(persianPdf(texts + QStringList{pairs.join(u' ')}, bold));
    const QStringList read = test::pdfWords(back.text());
    EXPECT_EQ(test::textsNotReadInOrder(read, texts), QStringList()) << bold << read.join(u' ').toStdString();
    // Every letter, in order, and every word whole.
    const QStringList readPairs = read.mid(read.indexOf(pairs.first()));
    EXPECT_EQ(readPairs.join(QString()), pairs.join(QString())) << bold;
    EXPECT_EQ(test::textsNotReadInOrder(readPairs, pairs), QStringList()) << bold;
  }
}

// Half-spaces and guillemets are read back as typed, at every size a paper
// prints: a search for "نوبت‌ها" written with its half-space finds it (a
// space before the half-space, as small texts read, fails it), and a quoted
// question opens with «.
TEST(PdfTextLayerTest, PersianHalfSpacesAndGuillemetsReadBackAsTyped) {
  const QStringList texts{QStringLiteral("نوبت‌ها و پرونده‌های بیمار"),
                          QStringLiteral("می‌کند"),
                          QStringLiteral("«آیا درد دارید؟»"),
                          QStringLiteral("تعیین‌نشده"),
                          QStringLiteral("طول‌ها"),
                          QStringLiteral("دندان‌پزشک")};
  for (const double size : {7.0, 8.0, 9.0, 10.0, 14.0})
    for (const bool bold : {false, true}) {
      const test::PdfReadback back(persianPdf(texts, bold, size));
      // Only the direction marks the reader adds are taken out; the half-spaces stay.
      QString read = back.text().normalized(QString::NormalizationForm_KC);
      read.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
      for (const QString& text : texts)
        EXPECT_TRUE(read.contains(text)) << size << " pt, bold " << bold << ": " << read.toStdString();
      EXPECT_EQ(test::spacedHalfSpaces(read), QStringList()) << size << " pt, bold " << bold;
      EXPECT_TRUE(read.contains(QStringLiteral("نوبت\u200Cها"))) << read.toStdString();
      EXPECT_FALSE(read.contains(QStringLiteral("»آیا"))) << read.toStdString();
    }
  // A word written without one reads back without one.
  const test::PdfReadback joined(persianPdf({QStringLiteral("نوبتها پرونده")}, false));
  EXPECT_FALSE(joined.text().contains(QChar(0x200C))) << joined.text().toStdString();
}

TEST(PdfTextLayerTest, LatinLigaturesAndDigitsReadBackAsDrawn) {
  const QStringList texts{QStringLiteral("Profile office flow affluent"), QStringLiteral("0123456789 (A-Z) 50%")};
  PdfDocument document(PdfFonts::theme(), Qt::LeftToRight);
  document.add(pdfStoredText(texts[0], false));
  document.add(pdfStoredText(texts[1], false, PdfTextStyle::sized(12, true)));
  const test::PdfReadback back(document.toBytes());
  const QStringList read = test::pdfWords(back.text());
  EXPECT_EQ(test::textsNotReadInOrder(read, texts), QStringList()) << read.join(u' ').toStdString();
}

TEST(PdfTextLayerTest, ReadsBackWhenTheScreensRegisterTheirOwnVazirmatn) {
  // The screens register the shipped files; Qt must not draw a PDF with them.
  for (const char* resource : {PdfFonts::kRegularResource, PdfFonts::kBoldResource}) {
    QFile file(QString::fromLatin1(resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_GE(QFontDatabase::addApplicationFontFromData(file.readAll()), 0);
  }
  const QStringList texts{QStringLiteral("پیش تازه سایر بیی"), QStringLiteral("Profile office")};
  PdfDocument document(PdfFonts::theme(), Qt::RightToLeft);
  document.add(pdfStoredText(texts[0], true, PdfTextStyle::sized(10, true)));
  document.add(pdfStoredText(texts[1], false));
  const QStringList read = test::pdfWords(test::PdfReadback(document.toBytes()).text());
  EXPECT_EQ(test::textsNotReadInOrder(read, texts), QStringList()) << read.join(u' ').toStdString();
}

TEST(PdfTextLayerTest, CrossReferencePointsAtEveryObjectOfTheRewrittenFile) {
  QStringList pages;
  for (int i = 0; i < 40; ++i)
    pages << QStringLiteral("سطر %1 از گزارش").arg(i) << letterPairWords().mid(i * 20, 20).join(u' ');
  const QByteArray pdf = persianPdf(pages, false);
  const qint64 startxref = pdf.lastIndexOf("startxref");
  ASSERT_GT(startxref, 0);
  const qint64 xref = pdf.mid(startxref + 9, 20).trimmed().split('\n').first().toLongLong();
  ASSERT_TRUE(pdf.mid(xref).startsWith("xref\n0 ")) << pdf.mid(xref, 20).toStdString();
  const QList<QByteArray> lines = pdf.mid(xref, startxref - xref).split('\n');
  const int count = lines[1].split(' ')[1].toInt();
  ASSERT_GT(count, 10);
  int used = 0;
  for (int n = 0; n < count; ++n) {
    const QByteArray& entry = lines[2 + n];
    if (!entry.contains(" n")) continue;
    ++used;
    const qint64 at = entry.left(10).toLongLong();
    EXPECT_TRUE(pdf.mid(at).startsWith(QByteArray::number(n) + " 0 obj")) << "object " << n << " at " << at;
  }
  EXPECT_EQ(used, count - 1);
  // Each ToUnicode stream is as long as its dictionary says.
  static const QRegularExpression stream(QStringLiteral("<< /Length (\\d+) >>\\nstream\\n"));
  const QString latin = QString::fromLatin1(pdf);
  int maps = 0;
  for (auto it = stream.globalMatch(latin); it.hasNext();) {
    const auto m = it.next();
    if (!latin.mid(m.capturedEnd(), 40).contains(QStringLiteral("CIDInit"))) continue;
    ++maps;
    EXPECT_EQ(latin.mid(m.capturedEnd() + m.captured(1).toInt(), 10), QStringLiteral("\nendstream"));
  }
  EXPECT_GE(maps, 1);
  EXPECT_GT(test::PdfReadback(pdf).pageCount(), 1);
}

TEST(PdfTextLayerTest, WhatItCannotReadComesBackAsItWas) {
  const QByteArray whole = persianPdf({QStringLiteral("پیش تازه")}, false);
  const auto fonts = QList<std::shared_ptr<const PdfGlyphTexts>>{PdfFonts::glyphTexts(PdfFonts::regular())};
  for (const QByteArray& bytes : {QByteArray(), QByteArray("%PDF-1.4 not really"), whole.left(whole.size() / 2),
                                  QByteArray(whole).replace("startxref", "startxrex")})
    EXPECT_EQ(pdfWithTextLayer(bytes, fonts), bytes) << bytes.left(40).toStdString();
}

// A ToUnicode map says its entries in sections of at most 100 (the CMap
// format's limit; a reader may drop a longer section whole): a font of more
// glyphs fills sections of exactly 100 and puts the rest in the last one.
TEST(PdfTextLayerTest, ToUnicodeSectionsHoldAHundredEntriesAtMost) {
  const QString pdf = QString::fromLatin1(persianPdf({letterPairWords().join(u' ')}, false));
  static const QRegularExpression section(
      QStringLiteral("(\\d+) beginbfchar\\n((?:<[0-9A-F]{4}> <[0-9A-F]+>\\n)*)endbfchar"));
  int largest = 0;
  int maps = 0;
  for (qsizetype at = pdf.indexOf(QStringLiteral("begincmap")); at >= 0;
       at = pdf.indexOf(QStringLiteral("begincmap"), at + 1)) {
    const qsizetype end = pdf.indexOf(QStringLiteral("endcmap"), at);
    ASSERT_GT(end, at);
    ++maps;
    QList<int> counts;
    for (auto it = section.globalMatch(pdf.mid(at, end - at)); it.hasNext();) {
      const auto m = it.next();
      const int said = m.captured(1).toInt();
      EXPECT_EQ(said, int(m.captured(2).count(u'\n'))) << "a section's count is its entries'";
      counts << said;
    }
    ASSERT_FALSE(counts.isEmpty());
    int total = 0;
    for (qsizetype i = 0; i < counts.size(); ++i) {
      total += counts[i];
      if (i + 1 < counts.size()) EXPECT_EQ(counts[i], 100) << "section " << i << " of " << counts.size();
      else EXPECT_LE(counts[i], 100);
    }
    largest = std::max(largest, total);
  }
  EXPECT_GE(maps, 1);
  EXPECT_GT(largest, 100) << "no map needed a second section";
}
