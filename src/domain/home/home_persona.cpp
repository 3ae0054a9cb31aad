/*
 * Tests run from the lab role down to a front-desk fallback and the first match wins, so an owner
 * who also treats gets the owner home.
 */
#include "domain/home/home_persona.h"

namespace qiv {

HomePersona homePersonaFor(bool isOwner, bool isProvider, UserRole role) {
  if (role == UserRole::lab) return HomePersona::lab;
  if (isOwner || role == UserRole::owner || role == UserRole::manager) return HomePersona::owner;
  if (role == UserRole::dentist || isProvider) return HomePersona::clinician;
  return HomePersona::frontDesk;
}

}  // namespace qiv
