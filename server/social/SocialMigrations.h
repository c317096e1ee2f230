// The schema steps of the social API behind the page (profiles, scores,
// achievements, guilds, friends, chat, notices). Numbered from 100 so that
// they never collide with the backend's own steps.
#pragma once

#include <vector>

#include "server/db/Migration.h"

namespace devserver {

const std::vector<Migration>& SocialMigrations();

}  // namespace devserver
