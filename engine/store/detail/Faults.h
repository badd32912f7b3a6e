#pragma once
// Internal to the store: fault injection for the tests, through a SQLite VFS that passes every
// call to the default one. Nothing is installed until a plan is set: the layer costs nothing in
// normal play.
//
// A plan is a list of items separated by commas:
// - "kill@N": the process kills itself with SIGKILL just before its Nth write to any SQLite file
//   (the store, its -wal, its -journal), counting from 1, as a power cut or a crash would.
// - "OP:ERROR@N" or "OP:ERROR@NxCOUNT": the Nth call of OP (counting from 1) and the COUNT - 1
//   after it fail with ERROR, as the system would report it; "x*" fails every call from the
//   Nth on. OP is open (a file opened), read, write, sync or lock (a file lock taken); ERROR is
//   EIO, ENOSPC, EMFILE, ENFILE, EACCES, ENOMEM or BUSY (only for lock).
#include <string>
#include <string_view>

namespace engine::store_detail {

// Installs the layer (once) and replaces the plan, starting every count afresh; an empty plan
// passes every call through. Returns what is wrong with `plan` (nothing changed then), or "".
std::string setFaults(std::string_view plan);

// Reads the environment variable `variable` (the game's, StoreOwner::faultsVariable) once and
// sets it as the plan (later calls do nothing); a bad plan is told on stderr and ignored.
void installFaultsFromEnvironment(const std::string& variable);

}  // namespace engine::store_detail
