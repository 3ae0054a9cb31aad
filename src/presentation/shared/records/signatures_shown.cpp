/*
 * Compares each pass over a list with the one before. Call see() once per record and then
 * endPass(), which returns the findings and makes this pass the basis of the next.
 */
#include "presentation/shared/records/signatures_shown.h"

#include "uikit/feedback/app_notice.h"

namespace qiv {

void SignaturesShown::see(const QString& id, const std::optional<QStringList>& signedAs) {
  const auto shown = shown_.constFind(id);
  if (signedAs) {
    if (shown != shown_.constEnd() && *shown != *signedAs) pass_.signedFirstElsewhere = true;
    now_.insert(id, *signedAs);
  } else if (shown != shown_.constEnd()) {
    // An unsigned record is not stored for the next pass, so its loss is reported once.
    pass_.takenBack = true;
  }
}

SignaturesShown::NotKept SignaturesShown::endPass() {
  shown_ = std::move(now_);
  // A moved-from hash has no promised content, so it is emptied before the next pass fills it.
  now_.clear();
  const NotKept pass = pass_;
  pass_ = {};
  return pass;
}

void tellNotKept(QWidget* page, const SignaturesShown::NotKept& notKept, const QString& signedFirstElsewhere,
                 const QString& takenBack) {
  if (notKept.signedFirstElsewhere) showAppNotice(page, signedFirstElsewhere);
  if (notKept.takenBack) showAppNotice(page, takenBack);
}

}  // namespace qiv
