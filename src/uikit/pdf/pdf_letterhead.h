#pragma once

#include "uikit/pdf/pdf_element.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

// The clinic's letterhead at the top of its documents: logo, name in the brand
// colour, a contact line and a rule. The logo comes from object storage with
// short limits, so a slow network never holds a document up.
class PdfLetterhead {
 public:
  static constexpr std::chrono::milliseconds kSignLimit{2000};
  static constexpr std::chrono::milliseconds kDownloadLimit{3000};

  // Signs a download URL for a stored object reference; nothing when it cannot.
  // The app wires it to the object-storage client.
  using UrlSigner = std::function<QCoro::Task<std::optional<QString>>(QString reference)>;
  static void setUrlSigner(UrlSigner signer);

  // The clinic's document logo (else its brand logo), or nothing. Never fails;
  // the last logo fetched is kept for the next document.
  static QCoro::Task<std::optional<QByteArray>> documentLogoBytes();

  // The letterhead block, or an empty box when there is nothing to show.
  static PdfElementPtr block(const std::optional<QByteArray>& logoBytes,
                             const std::optional<QString>& clinicName = std::nullopt, bool fa = false);

  // Address (one line) and phone joined by the language's separator.
  static QString contactLine(const QString& address, bool fa, const QString& phone);

  static void setTimeLimitsForTesting(std::chrono::milliseconds sign, std::chrono::milliseconds download);
  static void resetForTesting();
};

// True when the first letter is a right-to-left letter, false when it is another
// letter, nothing when the text has no letter.
std::optional<bool> firstStrongIsRtl(const QString& text);
// Right-to-left when the first letter is, or when there is no letter and `fa`.
Qt::LayoutDirection pdfFirstStrongDirection(const QString& text, bool fa);
// An opaque colour from hex text (alpha dropped), or nothing.
std::optional<QColor> pdfColorFromHex(const QString& text);

}  // namespace qiv
