/*
 * Guesses which column of a spreadsheet fills which patient field by scoring header words against
 * lists of aliases. guessColumnMapping scores all pairs of column and field, sorts them and hands
 * out columns from the best score down, so a field gets at most one column and a column at most
 * one field. Cell values are consulted only when a generic name column stands alone.
 * guessNoteColumns takes the finished mapping and looks among the columns left over. The alias and
 * veto tables are built on first use and only read afterwards.
 */
#include "domain/patients/import/import_columns.h"

#include "domain/patients/import/import_cells.h"
#include "domain/patients/import/import_dates.h"
#include "domain/patients/import/import_vocabulary.h"

#include <algorithm>

namespace qiv {
namespace patient_import {
namespace {

// Aliases go through the same headerTokens as the headers, so both sides are folded alike. The
// joined form makes differently divided spellings equal, as "e-mail" and "email".
struct FoldedAlias {
  QStringList tokens;
  QString joined;
  HeaderAlias alias;
};

// Every field's aliases as tokens and joined forms, worked out once.
const QList<FoldedAlias>& foldedAliases(PatientImportField field) {
  // The list is indexed by the field's integer value, so patientImportFieldAt(f) has to return the
  // field whose value is f.
  static const QList<QList<FoldedAlias>> all = [] {
    QList<QList<FoldedAlias>> out;
    for (int f = 0; f < kPatientImportFieldCount; ++f) {
      QList<FoldedAlias> aliases;
      for (const HeaderAlias& a : headerAliases(patientImportFieldAt(f))) {
        const QStringList tokens = headerTokens(a.text);
        aliases.append({tokens, tokens.join(QString()), a});
      }
      out.append(aliases);
    }
    return out;
  }();
  return all[int(field)];
}

const QList<QStringView>& vetoesOf(PatientImportField field) {
  // The views are kept until the program ends, so the words behind them must live that long.
  static const QList<QList<QStringView>> all = [] {
    QList<QList<QStringView>> out;
    for (int f = 0; f < kPatientImportFieldCount; ++f) out.append(vetoWords(patientImportFieldAt(f)));
    return out;
  }();
  return all[int(field)];
}

struct Candidate {
  int column = 0;
  PatientImportField field = PatientImportField::firstName;
  HeaderScore score;
};

}  // namespace

bool containsRun(const QStringList& tokens, const QStringList& run) {
  // An empty run is refused, since std::equal would find it everywhere.
  if (run.isEmpty() || run.size() > tokens.size()) return false;
  for (qsizetype i = 0; i + run.size() <= tokens.size(); ++i)
    if (std::equal(run.begin(), run.end(), tokens.begin() + i)) return true;
  return false;
}

std::optional<HeaderScore> scoreHeader(PatientImportField field, const QStringList& tokens) {
  if (tokens.isEmpty()) return std::nullopt;
  const QList<QStringView>& vetoes = vetoesOf(field);
  // One veto word rules the field out, however well an alias would fit.
  if (hasWord(tokens, std::span<const QStringView>(vetoes.constData(), size_t(vetoes.size())))) return std::nullopt;
  const QString header = tokens.join(QString());
  HeaderScore best;
  for (const FoldedAlias& a : foldedAliases(field)) {
    // The looser the fit, the lower the score: 100 for the whole header, 80 for a run of tokens,
    // 60 for one token, 40 for an alias inside the joined header. That last kind needs five
    // characters, so that short aliases don't match inside unrelated words.
    int score = 0;
    if (header == a.joined) score = 100;
    else if (a.alias.exactOnly) continue;
    else if (a.tokens.size() >= 2 && containsRun(tokens, a.tokens)) score = 80;
    else if (a.tokens.size() == 1 && tokens.contains(a.tokens[0])) score = 60;
    else if (a.joined.size() >= 5 && header.contains(a.joined)) score = 40;
    else continue;
    // A weak alias that fits the whole header gets 70, below a normal run of tokens but above a
    // single token.
    if (a.alias.weak) score -= 30;
    // On a tie a specific alias replaces a generic one, which keeps guessColumnMapping from
    // treating the column as full names.
    if (score > best.score || (score == best.score && best.generic && !a.alias.generic))
      best = {a.alias.generic, score};
  }
  if (best.score <= 0) return std::nullopt;
  // Comes after the check for a positive score, so a landline word lowers the rank without
  // dropping the field: 10 becomes -5 and is still returned.
  if (field == PatientImportField::phone) {
    if (hasWord(tokens, mobileWords())) best.score += 15;
    if (hasWord(tokens, landlineWords())) best.score -= 15;
  }
  return best;
}

bool mostlyHaveASpace(const QList<QStringList>& rows, int column) {
  int values = 0, spaced = 0;
  for (const QStringList& row : rows) {
    if (column < 0 || column >= row.size()) continue;
    // Titles go first, or a title with a surname would count as a full name.
    const QString name = stripTitles(cleanName(row[column]));
    if (name.isEmpty()) continue;
    ++values;
    if (name.contains(u' ') || name.contains(u',') || name.contains(u'\u060C')) ++spaced;
  }
  // Half is enough: 2 of 4 passes, 1 of 3 doesn't.
  return values == 0 || spaced * 2 >= values;
}

}  // namespace patient_import

PatientImportMapping guessColumnMapping(const QStringList& header, const QList<QStringList>& rows) {
  using patient_import::Candidate;
  QList<Candidate> candidates;
  for (int column = 0; column < header.size(); ++column) {
    const QStringList tokens = patient_import::headerTokens(header[column]);
    for (int f = 0; f < kPatientImportFieldCount; ++f)
      if (const auto score = patient_import::scoreHeader(patientImportFieldAt(f), tokens))
        candidates.append({column, patientImportFieldAt(f), *score});
  }
  // Equal scores go to the leftmost column, then to the earlier field, so the same header gives
  // the same guess.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.score.score != b.score.score) return a.score.score > b.score.score;
    if (a.column != b.column) return a.column < b.column;
    return int(a.field) < int(b.field);
  });
  PatientImportMapping mapping;
  QSet<int> used;
  bool firstNameGeneric = false;
  for (const Candidate& c : candidates) {
    // The candidates are sorted, so the first one to reach a free field and a free column is the
    // best for both.
    if (mapping.contains(c.field) || used.contains(c.column)) continue;
    mapping.insert(c.field, c.column);
    used.insert(c.column);
    if (c.field == PatientImportField::firstName) firstNameGeneric = c.score.generic;
  }
  // A plain name column with no surname or full-name column beside it may hold whole names, so its
  // values decide.
  if (firstNameGeneric && !mapping.contains(PatientImportField::lastName) &&
      !mapping.contains(PatientImportField::fullName)) {
    const int column = mapping.value(PatientImportField::firstName);
    if (patient_import::mostlyHaveASpace(rows, column)) {
      mapping.remove(PatientImportField::firstName);
      mapping.insert(PatientImportField::fullName, column);
    }
  }
  return mapping;
}

QSet<int> guessNoteColumns(const QStringList& header, const PatientImportMapping& mapping) {
  QSet<int> mapped;
  for (int column : mapping) mapped.insert(column);
  QSet<int> out;
  for (int column = 0; column < header.size(); ++column) {
    if (mapped.contains(column)) continue;
    const QStringList tokens = patient_import::headerTokens(header[column]);
    if (!patient_import::hasWord(tokens, patient_import::noteWords())) continue;
    // A header that also fits the file number is left out, even if another column won that field.
    if (patient_import::scoreHeader(PatientImportField::fileNumber, tokens)) continue;
    out.insert(column);
  }
  return out;
}

}  // namespace qiv
