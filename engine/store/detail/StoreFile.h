#pragma once
// Internal to the store: reading a store file without changing any of its bytes, and telling a
// file that is damaged (proven) from one that could not be read just now (an error that may
// pass). openStore() decides from that what to do with the file.
#include <cstdint>
#include <string>

#include "engine/store/detail/Sqlite.h"

namespace engine::store_detail {

// What reading a store file found.
struct Reading {
    enum class Outcome {
        Read,     // a store of ours (or an empty database): `entries` holds what it has
        Damaged,  // SQLite finds it corrupt, or a successful read shows it is not a store of ours
        Failed,   // it could not be read now (I/O error, no file descriptor or memory left, no
                  // permission, another program's lock): nothing is known about it
    };
    Outcome outcome = Outcome::Read;
    std::string reason;  // for Damaged and Failed: one phrase after the file's name, no newline
    Values entries;
    Replays replays;  // the replays kept beside the keys (engine::Store::replays())
};

// Reads the existing regular file at `path` with its -wal or -journal as SQLite would, looking
// at a copy where SQLite would have to change the files to read them (a hot journal, a -wal
// whose index must be rebuilt, another program's lock). A damage seen by a look that takes no
// locks is looked at again before it counts.
// `applicationId` is the mark of the game's files (StoreOwner): a file with another is another
// program's.
Reading readStoreFile(const std::string& path, std::int32_t applicationId);

}  // namespace engine::store_detail
