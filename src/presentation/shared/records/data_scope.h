#pragma once

#include "core/di/service_registry.h"

#include <QString>

class QWidget;

namespace qiv {

class AppDatabase;
class AppointmentRepository;
class IntakeFormRepository;
class InterviewRepository;
class PatientAlertRepository;
class PatientRepository;
class VisitNoteRepository;
class VisitWrapupRepository;

// What a screen reads its records through, without knowing where they come
// from: each accessor returns, at the moment of the call, the instance the
// service registry holds. Screens never replace them, and asking makes the
// screen depend on nothing. The context says who asks; every screen gets the
// same instances.
class DataScope {
 public:
  static AppointmentRepository& appointmentsOf(const QWidget*) { return sl().get<AppointmentRepository>(); }
  static VisitWrapupRepository& wrapupsOf(const QWidget*) { return sl().get<VisitWrapupRepository>(); }
  // Visit wrap-ups are optional: screens ask before offering them.
  static bool hasWrapups(const QWidget*) { return sl().isRegistered<VisitWrapupRepository>(); }
  static AppDatabase& dbOf(const QWidget*) { return sl().get<AppDatabase>(); }
  static VisitNoteRepository& notesOf(const QWidget*) { return sl().get<VisitNoteRepository>(); }
  static PatientRepository& patientsOf(const QWidget*) { return sl().get<PatientRepository>(); }
  static PatientAlertRepository& alertsOf(const QWidget*) { return sl().get<PatientAlertRepository>(); }
  static InterviewRepository& interviewsOf(const QWidget*) { return sl().get<InterviewRepository>(); }
  static IntakeFormRepository& intakesOf(const QWidget*) { return sl().get<IntakeFormRepository>(); }
  // The signed-in member's user id; empty when nobody is signed in.
  static QString userOf(const QWidget*);
};

}  // namespace qiv
