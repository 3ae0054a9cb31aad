/*
 * Words numbers and money for reports; the currency symbol is read from the shared clinic
 * configuration at each call.
 */
#include "presentation/features/reports/report_elements.h"

#include "data/session/clinic_config.h"

namespace qiv {

QString localizeReportDigits(const QString& text, bool persian) {
  if (!persian) return text;
  QString out;
  out.reserve(text.size());
  int depth = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // One depth counts embeddings, overrides and isolates alike; a closing mark without an opener
    // is ignored, so the depth can't go below zero.
    if (u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E || u == 0x2066 || u == 0x2067 || u == 0x2068) ++depth;
    else if ((u == 0x202C || u == 0x2069) && depth > 0) --depth;
    if (depth == 0 && u >= u'0' && u <= u'9') out += QChar(char16_t(u'۰' + (u - u'0')));
    else out += c;
  }
  return out;
}

Qt::LayoutDirection reportMoneyDirection(bool persian) {
  if (!persian) return Qt::LeftToRight;
  // One Arabic-script character anywhere in the symbol is enough.
  for (const QChar c : ClinicConfig::instance().currencySymbol)
    if (c.script() == QChar::Script_Arabic) return Qt::RightToLeft;
  return Qt::LeftToRight;
}

QString reportMoney(bool persian, double amount) { return ClinicConfig::instance().money(persian, amount); }

}  // namespace qiv
