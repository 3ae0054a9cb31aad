#pragma once

#include <QString>

namespace qiv {

class Preferences;

// This install's name to the sign-in service: a random UUID minted once and
// kept in the preferences under "auth_client_id_v1". It is no secret and
// proves nothing; it only tells this install's wrong passwords from those of
// other installs behind the same address, so that another install's guesses
// at an account do not hold this one's sign-in. When the preferences cannot
// keep it, one id serves the run.
QString authClientIdOf(Preferences& preferences);

}  // namespace qiv
