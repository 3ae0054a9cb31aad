// The devices of the patient register's own tests, with the real encrypted
// store and the backend stand-in, shared by the status menu' tests.
#include "data/patients/patient_fixture.cpp"
