#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace qiv {

// group x 65536 + element: (0028,0010) is 0x00280010.
using DicomTag = quint32;
inline constexpr DicomTag kDicomPixelData = 0x7FE00010u;
inline constexpr DicomTag kDicomExtendedOffsetTable = 0x7FE00001u;

struct DicomElement {
  // The value representation's two letters.
  char vr[2] = {'U', 'N'};
  // The raw value, a view into the data set's buffer; empty for a sequence of
  // undefined length and for encapsulated pixel data.
  QByteArrayView bytes;
  // Encapsulated pixel data only: every item after the offset table.
  std::optional<std::vector<QByteArrayView>> fragments;
  // Encapsulated pixel data only: the first item, the basic offset table
  // (empty when the writer left it so).
  QByteArrayView offsetTable;
  bool bigEndian = false;
  // The value ran past the end of the data, or its fragments were cut before
  // their delimiter: what is here is what arrived of it.
  bool truncated = false;

  bool hasVr(const char* two) const { return vr[0] == two[0] && vr[1] == two[1]; }
};

// The top-level elements of a DICOM file (a Part 10 file or a bare data set),
// read tolerantly: the first thing that cannot be read ends the reading and
// everything before it stays. Values are views into the buffer the data set
// keeps; only a deflated file is copied, by inflating it.
class DicomDataset {
 public:
  // Nothing when the bytes are neither a Part 10 file nor a bare data set, or
  // deflated data does not inflate (or inflates past the image it declares
  // and a margin of 16 MiB, and never past 512 MiB).
  static std::optional<DicomDataset> parse(const QByteArray& bytes) noexcept;

  const QString& transferSyntax() const { return transferSyntax_; }
  const DicomElement* element(DicomTag tag) const;
  std::optional<QByteArrayView> bytes(DicomTag tag) const;
  // Trailing NULs and spaces removed, one Latin-1 character a byte, trimmed;
  // nothing when that leaves nothing. Several values stay joined by "\".
  std::optional<QString> string(DicomTag tag) const;
  // The value as a number by its VR; text values by their first value.
  std::optional<qint64> integer(DicomTag tag) const;
  std::optional<quint16> uint16At(DicomTag tag, int index) const;
  int length() const { return int(elements_.size()); }
  const std::map<DicomTag, DicomElement>& elements() const { return elements_; }

  // The element map keeps views into these buffers.
  DicomDataset(const DicomDataset&) = default;
  DicomDataset(DicomDataset&&) = default;
  DicomDataset& operator=(const DicomDataset&) = default;
  DicomDataset& operator=(DicomDataset&&) = default;

 private:
  DicomDataset() = default;

  QByteArray buffer_;
  QByteArray inflated_;
  QString transferSyntax_;
  std::map<DicomTag, DicomElement> elements_;
};

namespace dicom_syntax {
inline constexpr const char* implicitLittle = "1.2.840.10008.1.2";
inline constexpr const char* explicitLittle = "1.2.840.10008.1.2.1";
inline constexpr const char* explicitBig = "1.2.840.10008.1.2.2";
inline constexpr const char* deflated = "1.2.840.10008.1.2.1.99";
inline constexpr const char* rle = "1.2.840.10008.1.2.5";
}  // namespace dicom_syntax

// Latin-1 text of a value with trailing NULs and spaces removed, trimmed.
QString dicomValueText(QByteArrayView bytes);

}  // namespace qiv
