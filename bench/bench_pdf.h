// The floor of the PDF benchmarks: the same texts and images written into a
// PDF with plain painter calls at fixed places (no measuring, wrapping,
// paging by content or direction rules), in the face the app embeds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace qiv::bench {

// One line per row, its cells side by side, as many rows per A4 page as fit.
QByteArray plainTablePdf(const QList<QStringList>& rows, int fontSize, bool rtl);
// A signature as the pad saves it: a 600x200 PNG with one stroke.
QByteArray signaturePng();
// Each image decoded and drawn into its cell of a grid on one A4 page.
QByteArray plainImageGridPdf(const QList<QByteArray>& encodedImages, int columns, int rows);

}  // namespace qiv::bench
