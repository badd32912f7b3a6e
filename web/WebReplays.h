#pragma once
// The replays of the browser's store (engine::Store::replays()): one more entry of the page's
// localStorage beside the store's, "<store key>.replays", a JSON object of codes by name. Each
// change reads the entry afresh and changes only its own name, so two tabs keep their runs side
// by side. The entry never takes the room the progress needs: when the browser refuses to save
// the progress, the store empties this entry and tries again (giveRoom()). An entry that is not
// such an object holds no replays; it is written over at the next change.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/WebStore.h"

namespace web {

class ReplaysEntry {
public:
    // `storage` null: the replays are kept in memory only.
    ReplaysEntry(Storage* storage, std::string key) : storage_(storage), key_(std::move(key)) {}

    std::vector<std::pair<std::string, std::string>> all();
    void keep(std::string_view name, std::string_view code);
    void drop(std::string_view name);
    // Empties the entry for the progress's sake; true when it held any replay.
    bool giveRoom();

private:
    std::map<std::string, std::string, std::less<>> read();
    void write(const std::map<std::string, std::string, std::less<>>& replays);

    Storage* storage_;
    std::string key_;
    std::map<std::string, std::string, std::less<>> memory_;  // without storage
};

}  // namespace web
