#pragma once

// Why a picked file was not taken in, and why a run of the import ended
// early: the import state holder sets them, the import texts word them.

#include "core/utils/code_enum.h"

namespace qiv {

enum class PatientImportFileError {
  unreadable,
  empty,
  noColumns,
  oldExcelWorkbook,
  workbookUnreadable,
  notText,
  lettersLost,
  tooLarge,
  workbookTooLarge,
  openDocument,
  unclosedQuote,
};

// The user stopped the write, or the device's local data changed hands during it.
enum class PatientImportStopReason { cancelled, clinicChanged };

template <>
struct EnumCodes<PatientImportFileError> {
  using E = PatientImportFileError;
  static constexpr std::string_view type = "PatientImportFileError";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(unreadable, "unreadable"),
      QIV_CODE(empty, "empty"),
      QIV_CODE(noColumns, "noColumns"),
      QIV_CODE(oldExcelWorkbook, "oldExcelWorkbook"),
      QIV_CODE(workbookUnreadable, "workbookUnreadable"),
      QIV_CODE(notText, "notText"),
      QIV_CODE(lettersLost, "lettersLost"),
      QIV_CODE(tooLarge, "tooLarge"),
      QIV_CODE(unclosedQuote, "unclosedQuote"),
  };
  static constexpr E fallback = E::unreadable;
};

template <>
struct EnumCodes<PatientImportStopReason> {
  using E = PatientImportStopReason;
  static constexpr std::string_view type = "PatientImportStopReason";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(cancelled, "cancelled"),
                                             QIV_CODE(clinicChanged, "clinicChanged")};
  static constexpr E fallback = E::cancelled;
};

}  // namespace qiv
