/*
 * Words the state of a film for the screens: why a write was refused, why a picture can't be
 * shown, and which teeth the film covers. FilmWriteRefused hands its sentence to AppException and
 * keeps the reason beside it, so callers can branch on the reason instead of the text. The
 * functions depend only on their arguments, and the static patterns never change once built.
 */
#include "domain/imaging/film_labels.h"

#include "core/utils/digits.h"
#include "domain/charting/dental_constants.h"

#include <QRegularExpression>

namespace qiv {

namespace {

QString refusalText(FilmWriteRefusal reason) {
  switch (reason) {
    case FilmWriteRefusal::noPermission: return QStringLiteral("Your role can't change X-rays.");
    case FilmWriteRefusal::outOfScope: return QStringLiteral("This patient isn't one of your doctors' patients.");
    case FilmWriteRefusal::unchecked: break;
  }
  // Serves `unchecked` and any value outside the enum, so there is a sentence for every input.
  return QStringLiteral("Your access to this patient couldn't be checked just now.");
}

}  // namespace

FilmWriteRefused::FilmWriteRefused(FilmWriteRefusal reason) : AppException(refusalText(reason)), reason_(reason) {}

QString filmWriteUncheckedText(bool fa) {
  return fa ? QStringLiteral("فقط مشاهده: دسترسی شما به این بیمار اکنون بررسی نشد.")
            : QStringLiteral("View only: your access to this patient couldn't be checked just now.");
}

FilmGap filmGapFor(const Radiograph& film, bool fileExists) {
  const bool hasPath = film.localPath && !film.localPath->isEmpty();
  if (hasPath && fileExists) return FilmGap::unreadable;
  // A remoteUrl of blanks counts as none: with a path whose file is gone, the film is then
  // missing, not downloadFailed.
  if (film.remoteUrl && !film.remoteUrl->trimmed().isEmpty()) return FilmGap::downloadFailed;
  if (hasPath) return FilmGap::missing;
  return FilmGap::waitingForUpload;
}

QString radiographTeethText(const std::optional<QString>& teeth, bool fa, ToothNumberingSystem numbering) {
  // Digits turn Latin first because the pattern below matches only 0-9.
  const QString text = latinDigits(teeth.value_or(QString()).trimmed());
  static const QRegularExpression digitRun(QStringLiteral("[0-9]+"));
  QString out;
  qsizetype from = 0;
  for (auto it = digitRun.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    out += text.mid(from, match.capturedStart() - from);
    bool ok = false;
    const int number = match.captured().toInt(&ok);
    // A run too long for an int leaves `ok` false and is kept as typed.
    if (ok && DentalConstants::isValidFdi(number)) out += DentalConstants::toothLabel(number, numbering, fa);
    else out += fa ? faDigits(match.captured()) : match.captured();
    from = match.capturedEnd();
  }
  out += text.mid(from);
  if (fa) {
    static const QRegularExpression comma(QStringLiteral("\\s*[,\u060C]\\s*"));
    out.replace(comma, QStringLiteral(" و "));
  }
  return out;
}

}  // namespace qiv
