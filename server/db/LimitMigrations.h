// The schema steps that keep what the service stores within its limits
// (token ages, the room a player's pictures take). Numbered from 200 so
// that they never collide with the backend's or the social API's steps.
#pragma once

#include <vector>

#include "server/db/Migration.h"

namespace devserver {

const std::vector<Migration>& LimitMigrations();

}  // namespace devserver
