#pragma once
// Internal to the store: fault injection for the tests that kill the game at every write.
//
// With kill@N in the game's faults variable (StoreOwner::faultsVariable), the process kills
// itself with SIGKILL just before its Nth write to any SQLite file (the store, its -wal, its
// -journal), counting from 1, as a power cut or a crash at that moment would. Nothing is
// installed otherwise: the hook costs nothing in normal play.
#include <string>

namespace engine::store_detail {

// Reads the environment variable `variable` (none when empty) once and installs what it asks
// for (later calls do nothing).
void installFaultsFromEnvironment(const std::string& variable);

}  // namespace engine::store_detail
