/*
 * Lays out a signed visit note as an A4 document, from the letterhead down to the rows and their
 * writers. buildSignedNotePdf waits for the logo and then hands over to signedNoteDocument, which
 * does no waiting and works from its arguments. Direction and alignment are set once from the
 * language and passed to each text block.
 */
#include "presentation/features/visit_wrapup/elements/wrapup_note_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QColor>
#include <QMarginsF>
#include <QPageSize>

namespace qiv {

namespace {

// In points, at 72 to the inch: 2 / 2.54 * 72 = 56.69.
constexpr double kNoteMargin = 56.69;  // 2 cm

}  // namespace

QString signedNoteHeading(const DateTime& visitTime, bool fa) {
  return pick(fa, "Visit note", u"یادداشت ویزیت") + listSeparator(fa) + AppDate::formatAtFor(visitTime, fa);
}

std::shared_ptr<PdfDocument> signedNoteDocument(const SignedNotePaper& paper, bool fa,
                                                const std::optional<QByteArray>& logo) {
  const Qt::LayoutDirection direction = fa ? Qt::RightToLeft : Qt::LeftToRight;
  const Qt::Alignment start = fa ? Qt::AlignRight : Qt::AlignLeft;
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), direction);
  doc->setPageSize(QPageSize(QPageSize::A4));
  doc->setMargins(QMarginsF(kNoteMargin, kNoteMargin, kNoteMargin, kNoteMargin));
  doc->setTitle(pick(fa, "Visit note", u"یادداشت ویزیت"));
  doc->add(PdfLetterhead::block(logo, std::nullopt, fa));
  doc->add(std::make_shared<PdfSpacer>(6));
  // A blank name leaves out the whole line, so no empty bold line stands above the heading.
  if (!paper.patientName.trimmed().isEmpty())
    doc->add(std::make_shared<PdfText>(paper.patientName.trimmed(), direction, start, PdfTextStyle::sized(13, true)));
  PdfTextStyle grey = PdfTextStyle::sized(10);
  grey.color = QColor(0x61, 0x61, 0x61);
  doc->add(std::make_shared<PdfText>(signedNoteHeading(paper.visitTime, fa), direction, start, grey));
  // Starts with the word "Signed" and adds the signer and the moment when they are known. With
  // neither, the line is just "Signed".
  QList<std::optional<QString>> signedParts{pick(fa, "Signed", u"امضا شده")};
  if (!paper.signer.trimmed().isEmpty()) signedParts.append(pick(fa, "by ", u"توسط ") + paper.signer.trimmed());
  if (paper.signedAt) signedParts.append(AppDate::formatAtFor(*paper.signedAt, fa));
  doc->add(std::make_shared<PdfText>(joinParts(signedParts, fa), direction, start, grey));
  doc->add(std::make_shared<PdfSpacer>(12));
  PdfTextStyle byStyle = PdfTextStyle::sized(9);
  byStyle.color = QColor(0x61, 0x61, 0x61);
  for (const SignedNotePaper::Group& group : paper.groups) {
    // A group without rows is skipped before its title is added, so no title stands alone.
    if (group.lines.isEmpty()) continue;
    doc->add(std::make_shared<PdfText>(group.title, direction, start, PdfTextStyle::sized(12, true)));
    doc->add(std::make_shared<PdfSpacer>(4));
    for (const SignedNotePaper::Line& line : group.lines) {
      const QString kind = line.kind.trimmed();
      // The kind and its colon go together: a row of kind "Test" reads "• Test: " and its text, a
      // row without a kind just "• " and its text.
      doc->add(std::make_shared<PdfText>(
          QStringLiteral("• ") + (kind.isEmpty() ? QString() : kind + QStringLiteral(": ")) + line.text.trimmed(),
          direction, start, PdfTextStyle::sized(11)));
      // Who wrote the line: a signed note answers for each of its lines.
      const QString author = line.author.trimmed().isEmpty() ? pick(fa, "unknown", u"نامعلوم") : line.author.trimmed();
      doc->add(std::make_shared<PdfText>(pick(fa, "Written by ", u"نوشتهٔ ") + author, direction, start, byStyle));
      doc->add(std::make_shared<PdfSpacer>(4));
    }
    doc->add(std::make_shared<PdfSpacer>(8));
  }
  return doc;
}

// The paper is taken by value so that the coroutine owns it while it waits for the logo; a
// reference could outlive the caller's object.
QCoro::Task<std::shared_ptr<PdfDocument>> buildSignedNotePdf(SignedNotePaper paper, bool fa) {
  const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
  co_return signedNoteDocument(paper, fa, logo);
}

}  // namespace qiv
