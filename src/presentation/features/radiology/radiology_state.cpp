/*
 * Small value helpers that keep one waiting film from being listed twice and tell whether a film
 * names a person. mergeArrivals() looks for a repeat with isSameFilm(), which leans on
 * sameFileVersion(), and folds it in with mergedWith(). Nothing is changed in place for the
 * caller, who has to keep the returned value.
 */
#include "presentation/features/radiology/radiology_state.h"

namespace qiv {

bool sameFileVersion(const std::optional<QByteArray>& bytesA, const std::optional<QByteArray>& bytesB,
                     const std::optional<FileStamp>& stampA, const std::optional<FileStamp>& stampB) {
  // Bytes on both sides settle it, and the stamps are then not looked at. With too little to
  // compare, the versions count as equal, so a repeat on one path merges instead of showing twice.
  if (bytesA && bytesB) return *bytesA == *bytesB;
  if (!stampA || !stampB) return true;
  return *stampA == *stampB;
}

bool PendingArrival::isSameFilm(const PendingArrival& other) const {
  return sourcePath == other.sourcePath && sameFileVersion(bytes, other.bytes, stamp, other.stamp);
}

PendingArrival PendingArrival::mergedWith(const PendingArrival& other) const {
  PendingArrival merged = *this;
  if (other.arrivedAt < arrivedAt) merged.arrivedAt = other.arrivedAt;
  merged.declinedBy.unite(other.declinedBy);
  if (!merged.bytes) merged.bytes = other.bytes;
  if (!merged.stamp) merged.stamp = other.stamp;
  // The sender moves only together with `described`: a push that was read and names nobody keeps
  // its empty sender.
  if (!merged.described && other.described) {
    merged.described = true;
    merged.sender = other.sender;
  }
  return merged;
}

PendingArrival PendingArrival::declinedAlsoBy(const QString& patientId) const {
  PendingArrival copy = *this;
  copy.declinedBy.insert(patientId);
  return copy;
}

DicomPatientFacts dicomFactsOf(const Patient& patient) {
  return {patient.id,       patient.dateOfBirth, patient.firstName,
          patient.lastName, patient.nationalId,  patient.preferredName};
}

bool HeldDicom::namesSomeone() const {
  const auto given = [](const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); };
  return given(patientName()) || given(patientId()) || header.birthDate.has_value();
}

bool WaitingFacts::namesSomeoneElse() const {
  if (!dicom || match == DicomPatientMatch::same) return false;
  const auto given = [](const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); };
  // An unknown match alone is not enough. A name of "  " trims to nothing and names nobody.
  return match == DicomPatientMatch::different || given(patientName) || given(patientId);
}

QList<PendingArrival> mergeArrivals(QList<PendingArrival> list, const QList<PendingArrival>& added) {
  for (const PendingArrival& arrival : added) {
    bool merged = false;
    for (PendingArrival& entry : list) {
      if (!entry.isSameFilm(arrival)) continue;
      entry = entry.mergedWith(arrival);
      merged = true;
      break;
    }
    if (!merged) list.append(arrival);
  }
  return list;
}

}  // namespace qiv
