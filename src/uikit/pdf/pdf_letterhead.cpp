/*
 * Fetches the logo in one asynchronous step and builds the block from plain values in another.
 * documentLogoBytes turns the stored reference into a signed URL, downloads it and remembers the
 * result; block does no network work and takes the bytes as an argument. The signer, the two time
 * limits and the last logo live in one process-wide state, so setUrlSigner has to run before a
 * logo can be fetched. The direction helpers choose separators and text direction from the first
 * letter of a text and fall back to the document's language.
 */
#include "uikit/pdf/pdf_letterhead.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"
#include "uikit/pdf/within_limit.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace qiv {

namespace {

const QColor kGrey(97, 97, 97);

struct LetterheadState {
  PdfLetterhead::UrlSigner signer;
  QString cachedReference;
  QByteArray cachedBytes;
  std::chrono::milliseconds signLimit = PdfLetterhead::kSignLimit;
  std::chrono::milliseconds downloadLimit = PdfLetterhead::kDownloadLimit;
};

// Built on first use and shared by all the static methods. It has no lock, so callers must not use
// it from several threads at once.
LetterheadState& state() {
  static LetterheadState s;
  return s;
}

// The manager belongs to the thread that makes the first call, and later requests must come from
// that thread. It is never deleted, so it is not torn down among the statics after the application
// object has gone.
QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}

// A plain GET within the limit: the body of a 200 answer, else nothing.
QCoro::Task<std::optional<QByteArray>> download(const QUrl& url, std::chrono::milliseconds limit) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QPointer<QNetworkReply> reply = network().get(request);
  // The reply is the timer's context, so the timer does nothing once the reply is destroyed.
  // Aborting finishes the reply with an error, which ends the wait below and gives nothing.
  QTimer::singleShot(limit, reply, [reply] {
    if (reply) reply->abort();
  });
  co_await qCoro(reply.data()).waitForFinished();
  // The QPointer turns null if the reply was destroyed during the wait. Otherwise deleteLater only
  // takes effect back in the event loop, so the reply can still be read here.
  if (!reply) co_return std::nullopt;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Both checks are needed: a 204 answer, for example, is no network error but brings no image.
  if (reply->error() != QNetworkReply::NoError || status != 200) co_return std::nullopt;
  const QByteArray body = reply->readAll();
  if (body.isEmpty()) co_return std::nullopt;
  co_return body;
}

// Used by contactLine for the separator and by block for the text direction, so the two always
// agree.
bool rtlAddress(const QString& address, bool fa) { return firstStrongIsRtl(address).value_or(fa); }

}  // namespace

// Works on whole code points, so a letter outside the basic plane is not seen as two surrogates.
// Digits, spaces and punctuation are passed over: "12 Main" is decided by the M and gives false,
// while "12-34" gives nothing.
std::optional<bool> firstStrongIsRtl(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    if (pdfIsRtlLetter(c)) return true;
    if (QChar::isLetter(c)) return false;
  }
  return std::nullopt;
}

Qt::LayoutDirection pdfFirstStrongDirection(const QString& text, bool fa) {
  return firstStrongIsRtl(text).value_or(fa) ? Qt::RightToLeft : Qt::LeftToRight;
}

std::optional<QColor> pdfColorFromHex(const QString& text) {
  std::optional<QColor> colour = colorFromHex(text);
  if (colour) colour->setAlpha(255);
  return colour;
}

void PdfLetterhead::setUrlSigner(UrlSigner signer) { state().signer = std::move(signer); }

void PdfLetterhead::setTimeLimitsForTesting(std::chrono::milliseconds sign, std::chrono::milliseconds download) {
  state().signLimit = sign;
  state().downloadLimit = download;
}

// Also drops the signer, which must be set again before the next fetch.
void PdfLetterhead::resetForTesting() { state() = LetterheadState{}; }

QCoro::Task<std::optional<QByteArray>> PdfLetterhead::documentLogoBytes() {
  const PdfClinicFacts facts = PdfClinicFacts::current();
  const QString reference =
      facts.documentLogoUrl.trimmed().isEmpty() ? facts.logoUrl.trimmed() : facts.documentLogoUrl.trimmed();
  if (reference.isEmpty()) co_return std::nullopt;
  // The key is the stored reference, not the signed URL, which may differ each time it is signed.
  // Empty bytes mean that nothing is cached.
  if (reference == state().cachedReference && !state().cachedBytes.isEmpty()) co_return state().cachedBytes;
  try {
    // A copy, so that a setUrlSigner call during the wait cannot replace the function in use.
    const UrlSigner signer = state().signer;
    if (!signer) co_return std::nullopt;
    const auto signedUrl = co_await withinLimit<std::optional<QString>>(
        [signer, reference] { return signer(reference); }, state().signLimit);
    // The outer optional comes from withinLimit, the inner one from the signer. The two limits
    // apply one after the other, so with the defaults the waits add up to about 2000 + 3000 ms.
    if (!signedUrl || !*signedUrl || (*signedUrl)->isEmpty()) co_return std::nullopt;
    const auto bytes = co_await download(QUrl(**signedUrl), state().downloadLimit);
    if (!bytes) co_return std::nullopt;
    // Stored only after a full download, so a failed fetch leaves the earlier logo in place and
    // the next document tries again.
    state().cachedReference = reference;
    state().cachedBytes = *bytes;
    co_return bytes;
  } catch (const std::exception& error) {
    // A document is drawn without its logo rather than not at all.
    AppLogger::warning(QStringLiteral("PDF"), QStringLiteral("letterhead logo skipped: %1").arg(errorLogText(error)));
    co_return std::nullopt;
  }
}

QString PdfLetterhead::contactLine(const QString& address, bool fa, const QString& phone) {
  static const QRegularExpression lineBreak(QStringLiteral("\\s*[\\r\\n]+\\s*"));
  const bool rtl = rtlAddress(address, fa);
  QString oneLine = address.trimmed();
  // Trimming comes first, so a break at either end leaves no stray separator. A run of breaks with
  // the spaces around it becomes one separator: "A \r\n\r\n B" in Latin script gives "A · B".
  oneLine.replace(lineBreak, rtl ? QStringLiteral("، ") : QStringLiteral(" · "));
  QString shownPhone = phone.trimmed();
  if (!shownPhone.isEmpty()) {
    // A number in the paper's digits, whatever script the address is in.
    shownPhone = PdfClinicFacts::current().displayPhone(shownPhone);
    if (fa) shownPhone = faDigits(shownPhone);
    // Added last, after the number is formatted and its digits are chosen. The marks keep the
    // number's groups in left-to-right order inside a right-to-left line; an empty phone gets
    // none, so it stays empty for joinParts.
    if (rtl) shownPhone = QChar(kLre) + shownPhone + QChar(kPdf);
  }
  return joinParts({oneLine, shownPhone}, rtl);
}

PdfElementPtr PdfLetterhead::block(const std::optional<QByteArray>& logoBytes, const std::optional<QString>& clinicName,
                                   bool fa) {
  const PdfClinicFacts facts = PdfClinicFacts::current();
  const QString given = clinicName.value_or(QString()).trimmed();
  const QString name = given.isEmpty() ? facts.documentClinicName.trimmed() : given;
  const QString contact = contactLine(facts.address, fa, facts.phone);
  const std::shared_ptr<PdfImage> logo =
      logoBytes && !logoBytes->isEmpty() ? PdfImage::fromBytes(*logoBytes, 36, 36) : nullptr;
  if (!logo && name.isEmpty() && contact.isEmpty()) return std::make_shared<PdfSpacer>(0);

  // The side of the page follows the document's language, while the text direction follows the
  // text itself. A Latin name in a Persian document stands at the right but still reads left to
  // right.
  const Qt::Alignment alignment = fa ? Qt::AlignRight : Qt::AlignLeft;
  const QColor brand = pdfColorFromHex(facts.brandColorHex).value_or(kGrey);
  auto column = std::make_shared<PdfColumn>();
  if (logo || !name.isEmpty()) {
    QList<PdfRow::Child> row;
    if (logo) {
      row.append({logo, 0});
      row.append({std::make_shared<PdfSpacer>(0, 10), 0});
    }
    PdfTextStyle nameStyle = PdfTextStyle::sized(14, true);
    nameStyle.color = brand;
    row.append({std::make_shared<PdfText>(name, pdfFirstStrongDirection(name, fa), alignment, nameStyle), 1});
    column->add(std::make_shared<PdfRow>(row, PdfRow::CrossAlign::center));
  }
  if (!contact.isEmpty()) {
    PdfTextStyle contactStyle = PdfTextStyle::sized(9);
    contactStyle.color = kGrey;
    column->add(std::make_shared<PdfSpacer>(2));
    // The direction comes from the address alone, not from the joined line; with no address, `fa`
    // decides.
    column->add(std::make_shared<PdfText>(contact, rtlAddress(facts.address, fa) ? Qt::RightToLeft : Qt::LeftToRight,
                                          alignment, contactStyle));
  }
  column->add(std::make_shared<PdfSpacer>(4));
  column->add(std::make_shared<PdfRule>(2, brand));
  return column;
}

}  // namespace qiv
