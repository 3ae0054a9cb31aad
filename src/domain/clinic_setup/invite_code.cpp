#include "domain/clinic_setup/invite_code.h"

#include "core/utils/digits.h"

namespace qiv {
namespace {

constexpr int kCodeLength = 8;
const QString kAlphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
const QString kPrefix = QStringLiteral("QIV");
const QString kFoldedPrefix = QStringLiteral("Q1V");

}  // namespace

QString inviteCodeCore(const QString& text) {
  QString core;
  for (const QChar c : latinDigits(text).toUpper()) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) core += c;
  }
  core.replace(u'O', u'0').replace(u'I', u'1').replace(u'L', u'1');
  // The prefix reads as the code does after the look-alike swaps ("Q1V"), so
  // a pasted "QLV-…" or "Q1V-…" loses it too.
  if (core.size() > kCodeLength && core.startsWith(kFoldedPrefix)) core.remove(0, kFoldedPrefix.size());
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
