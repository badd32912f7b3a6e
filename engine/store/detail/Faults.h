#pragma once
// Internal to the store: fault injection for the tests that kill the game at every write.
//
// With FLIPWALL_STORE_FAULTS=kill@N in the environment, the process kills itself with SIGKILL
// just before its Nth write to any SQLite file (the store, its -wal, its -journal), counting
// from 1, as a power cut or a crash at that moment would. Nothing is installed otherwise: the
// hook costs nothing in normal play.
namespace engine::store_detail {

// Reads FLIPWALL_STORE_FAULTS once and installs what it asks for (later calls do nothing).
void installFaultsFromEnvironment();

}  // namespace engine::store_detail
