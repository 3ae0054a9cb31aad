/*
 * Drafts the four sections of a clinical note from chart context, with headings in the chosen
 * language. Lists become bulleted blocks, and a section whose source is empty stays empty instead
 * of showing a bare heading. Current findings feed two sections: bullets under objective and one
 * joined line under assessment.
 */
#include "domain/clinical_notes/soap_draft.h"

#include <QStringList>

namespace qiv {
namespace {

// Heading "Plan" with items A and B gives "Plan:", then "- A" and "- B" on their own lines.
// Callers check for an empty list first, as it would leave the heading alone.
QString block(const QString& heading, const QList<QString>& items) {
  QString out = heading + QLatin1Char(':');
  for (const QString& item : items) out += QStringLiteral("\n- ") + item;
  return out;
}

}  // namespace

SoapPrefillLabels SoapPrefillLabels::of(bool fa) {
  // The values are matched to the struct's fields by position, so both languages must follow the
  // declaration order.
  if (fa)
    return {QString::fromUtf16(u"یافته‌های موجود"), QString::fromUtf16(u"هشدارهای پزشکی"),
            QString::fromUtf16(u"درمان برنامه‌ریزی‌شده"),
            QString::fromUtf16(u"یافته‌های فعال"), QString::fromUtf16(u"، ")};
  return {QStringLiteral("Existing findings"), QStringLiteral("Medical alerts"), QStringLiteral("Planned treatment"),
          QStringLiteral("Active findings"), QStringLiteral(", ")};
}

// White space alone counts as empty.
bool SoapDraft::isEmpty() const {
  return subjective.trimmed().isEmpty() && objective.trimmed().isEmpty() && assessment.trimmed().isEmpty() &&
         plan.trimmed().isEmpty();
}

SoapDraft buildSoapDraft(const SoapPrefill& context, const SoapPrefillLabels& labels) {
  SoapDraft draft;
  draft.subjective = context.chiefComplaint.trimmed();
  QStringList objective;
  if (!context.currentFindings.isEmpty()) objective << block(labels.existingFindings, context.currentFindings);
  if (!context.allergies.isEmpty()) objective << block(labels.medicalAlerts, context.allergies);
  // Joining puts the blank line only between two blocks, so findings without allergies leave no
  // trailing gap.
  draft.objective = objective.join(QStringLiteral("\n\n"));
  if (!context.currentFindings.isEmpty())
    draft.assessment = labels.activeFindings + QStringLiteral(": ") + context.currentFindings.join(labels.separator);
  if (!context.plannedItems.isEmpty()) draft.plan = block(labels.plannedTreatment, context.plannedItems);
  return draft;
}

}  // namespace qiv
