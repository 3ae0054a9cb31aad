// The signed-in device of the patient tests (store and backend stand-in), built into this program too.
#include "data/patients/patient_fixture.cpp"
