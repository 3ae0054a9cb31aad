#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// What a patient's file number is searched by.
struct FileNumberSearchKeys {
  QString digits;  // its digits, when the number is digit-like; else empty
  QString folded;  // its search folding
  QString key;     // its comparison key

  friend bool operator==(const FileNumberSearchKeys&, const FileNumberSearchKeys&) = default;
};

// The form in which a file number is stored and printed: Latin digits,
// invisible marks removed, white space collapsed, trimmed; nothing when empty.
std::optional<QString> normalizeFileNumber(const std::optional<QString>& text);

// Two file numbers are the same number exactly when their keys are equal:
// "0042" and "42" share "42"; "A-12/3", "a 12.3" and "a12_3" share "a12-3".
std::optional<QString> fileNumberKey(const std::optional<QString>& text);

std::optional<FileNumberSearchKeys> fileNumberSearchKeys(const std::optional<QString>& text);

// A typed query's file-number forms, worked out once for a whole roster.
struct FileNumberQuery {
  bool usable = false;
  std::optional<QString> key;
  QString folded;
  std::optional<QString> digitPrefix;  // for digit-like queries

  static FileNumberQuery of(const std::optional<QString>& query);
  bool finds(const std::optional<FileNumberSearchKeys>& keys) const;
};

// Whether a typed query finds a file number: the same key, the same folding,
// or (for digit-like queries) a prefix of its digits.
bool fileNumberFinds(const std::optional<FileNumberSearchKeys>& keys, const std::optional<QString>& query);

// The file number as shown: Persian digits in the Persian interface where it
// holds no Latin letter, and isolated where its direction differs from the text.
QString fileNumberForDisplay(const QString& text, bool fa);

// The file number as documents print it: the normalised form (the trimmed
// text when nothing is left), with Persian digits in a Persian document
// unless it holds a Latin letter.
QString fileNumberForDocument(const QString& fileNumber, bool fa);

// The number offered to a new patient: one more than the largest plain number
// of up to nine digits, as wide as the widest way it was written.
QString nextFileNumberAfter(const QList<std::optional<QString>>& fileNumbers);

}  // namespace qiv
