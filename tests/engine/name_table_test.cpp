// Interned names: one id per distinct text, whatever its length, through the table's growth.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/NameTable.h"

using engine::NameTable;

TEST(NameTable, EveryTextGetsItsOwnIdEvenWhenOnlyOneByteDiffers) {
    NameTable table;
    std::vector<std::string> names;
    // Every length the hash and the comparison treat their own way (none, a few bytes, one
    // and two words, longer), and for each a copy changed in each single place.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string base;
        for (std::size_t i = 0; i < n; ++i) base += static_cast<char>('a' + i % 26);
        names.push_back(base);
        for (std::size_t i = 0; i < n; ++i) {
            std::string changed = base;
            changed[i] = '#';
            names.push_back(changed);
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(table.find(names[i]), NameTable::kNone) << names[i];
        EXPECT_EQ(table.intern(names[i]), i) << "ids are dense, in the order first seen";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(table.find(names[i]), i) << names[i];
        EXPECT_EQ(table.intern(names[i]), i) << "a name seen before keeps its id";
        EXPECT_EQ(table.text(static_cast<NameTable::Id>(i)), names[i]);
    }
    EXPECT_EQ(table.size(), names.size());
    EXPECT_EQ(table.find("not in it"), NameTable::kNone);
    EXPECT_EQ(NameTable::hash("Ping"), NameTable::hash(std::string("Ping")));
}
