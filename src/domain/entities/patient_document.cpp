/*
 * Gives the display name of a document category and reads a document's kind from its file name
 * alone, without opening the file or looking at its stored category.
 */
#include "domain/entities/patient_document.h"

#include <QStringList>

namespace qiv {

QString documentCategoryLabel(DocumentCategory category, bool persian) {
  switch (category) {
    case DocumentCategory::insurance: return persian ? QStringLiteral("کارت بیمه") : QStringLiteral("Insurance card");
    case DocumentCategory::referral: return persian ? QStringLiteral("نامه ارجاع") : QStringLiteral("Referral letter");
    case DocumentCategory::identification:
      return persian ? QStringLiteral("مدرک شناسایی") : QStringLiteral("Identification");
    case DocumentCategory::scannedForm:
      return persian ? QStringLiteral("فرم اسکن‌شده") : QStringLiteral("Scanned form");
    // Leaves the switch for the shared return below, which a value outside the enumerators reaches
    // too.
    case DocumentCategory::other: break;
  }
  return persian ? QStringLiteral("سایر") : QStringLiteral("Other");
}

QString PatientDocument::extension() const {
  // "scan.tar.GZ" gives "gz"; a name ending in a full stop gives the empty text.
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool PatientDocument::isImage() const {
  static const QStringList images{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic")};
  return images.contains(extension());
}

}  // namespace qiv
