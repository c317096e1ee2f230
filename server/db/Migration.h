// One step of the schema's history. The service applies the missing steps
// in order at start-up; a step never changes once it has shipped.
#pragma once

#include <string>
#include <vector>

#include "server/db/Database.h"

namespace devserver {

struct Migration {
    int version;           // unique, increasing; the order of application
    std::string name;      // short description, recorded with the version
    std::string sqlite;    // script for SQLite
    std::string postgres;  // script for PostgreSQL; empty means the same as `sqlite`
};

// Every migration of the service, in order (server/db/MigrationList.cpp).
const std::vector<Migration>& AllMigrations();

// Applies the steps of `migrations` that `db` has not seen yet, each in its
// own transaction, under a lock so that two starting services never race.
// Returns the number of steps applied. Throws DatabaseError.
int Migrate(Database& db, const std::vector<Migration>& migrations);

}  // namespace devserver
