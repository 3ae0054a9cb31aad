#pragma once

// The words that reading an import file compares with: every list as the
// program holds it, in the search folding (normalizeSearchText) where its
// comparison folds, so that one test can check each word against that folding.

#include "domain/patients/import/patient_import_types.h"

#include <QList>
#include <QStringView>
#include <span>

namespace qiv::patient_import {

using Words = std::span<const QStringView>;

// Cell readers.
Words noValueWords();  // compared in lower case with Latin digits, not folded
Words courtesyTitles();
Words surnameEndings();
Words surnameParticles();
Words lineagePrefixes();
Words generationalSuffixes();

// Date reading.
struct MonthName {
  QStringView word;
  int month = 0;
};
std::span<const MonthName> persianMonthNames();
std::span<const MonthName> englishMonthNames();
Words jalaliHeaderWords();
Words gregorianHeaderWords();

// Column guessing.
struct HeaderAlias {
  QStringView text;
  bool weak = false;       // scores 30 less
  bool exactOnly = false;  // counts only when the whole header is this alias
  bool generic = false;    // a generic name word ("Name")
};
std::span<const HeaderAlias> headerAliases(PatientImportField field);
// The words whose presence in a header keeps it from a field (empty when the field has none).
QList<QStringView> vetoWords(PatientImportField field);
Words commonNameVetoes();
Words mobileWords();
Words landlineWords();
Words noteWords();

}  // namespace qiv::patient_import
