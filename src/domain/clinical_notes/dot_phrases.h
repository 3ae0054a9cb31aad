#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace qiv {

// Tokens and their texts in insertion order; a token appears once.
class PhraseMap {
 public:
  // Replaces the text of a known token in place, else appends.
  void set(const QString& token, const QString& text);
  const QList<QPair<QString, QString>>& entries() const { return entries_; }
  QString value(const QString& token) const;
  bool contains(const QString& token) const;
  qsizetype size() const { return entries_.size(); }

  friend bool operator==(const PhraseMap&, const PhraseMap&) = default;

 private:
  QList<QPair<QString, QString>> entries_;
};

// The canonical form of a typed token: trimmed, lower case, no white space,
// one leading "."; empty when nothing is left (".", "...", "  ").
QString normalizeDotPhraseToken(const QString& raw);

// The built-in phrases in the interface language.
PhraseMap builtInDotPhrases(bool fa);

// The built-ins with the clinic's macros laid over them, `macros` newest
// first: a macro with a built-in's token takes its place, so the oldest of
// several macros with one token wins. Blank tokens and texts are skipped.
PhraseMap mergeDotPhraseMacros(const PhraseMap& defaults, const QList<DotPhraseMacro>& macros);

class DotPhrases {
 public:
  // Every token standing on its own (not glued to a letter, digit, "_",
  // ZWNJ or a "." before it) replaced by its text, ignoring case, longest
  // token first. Replacement texts are not expanded again.
  static QString expand(const QString& text, const PhraseMap& phrases);
};

// The clinic's macros, synced to every device. No right is needed: they
// belong to the whole clinic.
class DotPhraseMacroRepository {
 public:
  static constexpr const char* kRemoteTable = "dot_phrase_macros";
  virtual ~DotPhraseMacroRepository() = default;

  // Live macros, newest first.
  virtual QCoro::Task<QList<DotPhraseMacro>> getAll() = 0;
  // The same list, again after every change of the table (a pull included).
  virtual std::unique_ptr<ValueWatch<QList<DotPhraseMacro>>> watchAll() = 0;
  // A new macro, written whole as given; over one this desk holds, only
  // what differs from it.
  virtual QCoro::Task<> save(DotPhraseMacro macro) = 0;
  // The editor's save of `edited` over the macro as it `opened`: only what
  // its member changed, over the macro as stored now; a text both desks
  // changed, or a macro another desk removed since, refuses it
  // (ChangedElsewhereRefused), and the server refuses the same where this
  // desk has not pulled the change yet.
  virtual QCoro::Task<> saveEdit(DotPhraseMacro edited, DotPhraseMacro opened) = 0;
  // Soft delete; nothing when the id is not stored.
  virtual QCoro::Task<> remove(QString id) = 0;
  // The undo of a removal: the macro as it stands now comes back, with what
  // another device changed of it meanwhile. False, with nothing written,
  // when it is not removed now (brought back already) or is gone.
  virtual QCoro::Task<bool> restore(QString id) = 0;
};

}  // namespace qiv
