#include "data/patients/patient_rows.h"

#include "core/utils/sync_date.h"
#include "domain/entities/entity_json.h"

namespace qiv {

Json PatientWrite::payload(const Patient& p, const DateTime& now, bool withFamily, bool withDeleted) const {
  Json j = Json::object();
  j["id"] = p.id;
  j["first_name"] = p.firstName;
  j["last_name"] = p.lastName;
  j["date_of_birth"] = jsonOpt(SyncDate::toDay(p.dateOfBirth));
  j["sex"] = jsonOpt(p.sex);
  j["phone_number"] = jsonOpt(p.phoneNumber);
  j["email"] = jsonOpt(p.email);
  j["telegram_handle"] = jsonOpt(p.telegramHandle);
  if (withFamily) j["family_id"] = jsonOpt(p.familyId);
  j["medical_history_notes"] = jsonOpt(p.medicalHistoryNotes);
  j["status"] = PatientStatus::normalize(p.status);
  j["photo_key"] = jsonOpt(p.photoKey);
  j["photo_url"] = jsonOpt(p.photoUrl);
  j["national_id"] = jsonOpt(p.nationalId);
  j["preferred_name"] = jsonOpt(p.preferredName);
  j["referral_source"] = jsonOpt(p.referralSource);
  j["emergency_contact_name"] = jsonOpt(p.emergencyContactName);
  j["emergency_contact_relation"] = jsonOpt(p.emergencyContactRelation);
  j["emergency_contact_phone"] = jsonOpt(p.emergencyContactPhone);
  j["file_number"] = jsonOpt(p.fileNumber);
  j["clinic_id"] = clinicId;
  j["created_at"] = SyncDate::toIso(p.createdAt);
  j["updated_at"] = SyncDate::toIso(now);
  if (withDeleted) j["deleted"] = false;
  return j;
}

PatientsCompanion PatientWrite::companion(const Patient& p, const DateTime& now) const {
  PatientsCompanion c;
  c.id = p.id;
  c.firstName = p.firstName;
  c.lastName = p.lastName;
  c.dateOfBirth = p.dateOfBirth;
  c.sex = p.sex;
  c.phoneNumber = p.phoneNumber;
  c.email = p.email;
  c.telegramHandle = p.telegramHandle;
  c.familyId = p.familyId;
  c.medicalHistoryNotes = p.medicalHistoryNotes;
  c.status = PatientStatus::normalize(p.status);
  c.photoKey = p.photoKey;
  c.photoUrl = p.photoUrl;
  c.nationalId = p.nationalId;
  c.preferredName = p.preferredName;
  c.referralSource = p.referralSource;
  c.emergencyContactName = p.emergencyContactName;
  c.emergencyContactRelation = p.emergencyContactRelation;
  c.emergencyContactPhone = p.emergencyContactPhone;
  c.fileNumber = p.fileNumber;
  c.clinicId = clinicId;
  c.createdAt = p.createdAt;
  c.updatedAt = now;
  c.deleted = false;
  return c;
}

PatientsCompanion PatientWrite::authored(PatientsCompanion change) const {
  change.createdBy = userId;
  return change;
}

Json PatientWrite::resendPayload(const PatientRow& r, const DateTime& now) {
  Json j = Json::object();
  j["id"] = r.id;
  j["first_name"] = r.firstName;
  j["last_name"] = r.lastName;
  j["date_of_birth"] = jsonOpt(SyncDate::toDay(r.dateOfBirth));
  j["sex"] = jsonOpt(r.sex);
  j["phone_number"] = jsonOpt(r.phoneNumber);
  j["email"] = jsonOpt(r.email);
  j["telegram_handle"] = jsonOpt(r.telegramHandle);
  j["medical_history_notes"] = jsonOpt(r.medicalHistoryNotes);
  j["photo_key"] = jsonOpt(r.photoKey);
  j["photo_url"] = jsonOpt(r.photoUrl);
  j["national_id"] = jsonOpt(r.nationalId);
  j["preferred_name"] = jsonOpt(r.preferredName);
  j["referral_source"] = jsonOpt(r.referralSource);
  j["emergency_contact_name"] = jsonOpt(r.emergencyContactName);
  j["emergency_contact_relation"] = jsonOpt(r.emergencyContactRelation);
  j["emergency_contact_phone"] = jsonOpt(r.emergencyContactPhone);
  j["file_number"] = jsonOpt(r.fileNumber);
  j["clinic_id"] = r.clinicId;
  j["created_at"] = SyncDate::toIso(r.createdAt);
  j["updated_at"] = SyncDate::toIso(now);
  j["deleted"] = r.deleted;
  return j;
}

}  // namespace qiv
