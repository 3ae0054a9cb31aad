#include "domain/clinic_setup/invite_code.h"

#include "core/utils/digits.h"

namespace qiv {
namespace {

constexpr int kCodeLength = 8;
const QString kAlphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
const QString kPrefix = QStringLiteral("QIV");

}  // namespace

QString inviteCodeCore(const QString& text) {
  QString core;
  for (const QChar c : latinDigits(text).toUpper()) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) core += c;
  }
  if (core.size() > kCodeLength && core.startsWith(kPrefix)) core.remove(0, kPrefix.size());
  core.replace(u'O', u'0').replace(u'I', u'1').replace(u'L', u'1');
  return core;
}

bool isWellFormedInviteCode(const QString& text) {
  const QString core = inviteCodeCore(text);
  if (core.size() != kCodeLength) return false;
  for (const QChar c : core) {
    if (!kAlphabet.contains(c)) return false;
  }
  return true;
}

QString formatInviteCode(const QString& text) {
  const QString core = inviteCodeCore(text);
  if (core.size() != kCodeLength) return text.trimmed();
  return kPrefix + u'-' + core.left(4) + u'-' + core.right(4);
}

}  // namespace qiv
