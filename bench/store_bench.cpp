// The file store's cost per call, on a store file in a fresh temporary folder: what a write
// costs the game (the copy in memory and the hand-over to the store's thread), what it costs
// to have it saved (the same, then waiting until the store's thread has it in the file: one
// WAL commit), and one read. Target: a median of at most 50 µs per saved write.
//   build/flipwall_bench --benchmark_filter=Store --benchmark_repetitions=5
// Besides the mean time per call, the write benchmarks report the distribution of single
// calls (p50_us, p99_us, max_us): a WAL checkpoint now and then makes a few saves slower.
#include "engine/store/Store.h"
#include "game/Game.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A temporary folder with a store file in it, removed at the end.
class TempStore {
public:
    TempStore() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/flipwall-bench-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::cerr << "store_bench: mkdtemp failed\n";
            std::abort();
        }
        dir_ = tmpl;
        engine::StringSink diag;
        store_ = engine::openStore(dir_ + "/store.sqlite", game::storeOwner(), diag);
        if (store_->isMemory()) {
            std::cerr << "store_bench: no file store: " << diag.str();
            std::abort();
        }
    }
    ~TempStore() {
        store_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    engine::Store& store() { return *store_; }

private:
    std::string dir_;
    std::unique_ptr<engine::Store> store_;
};

const std::string kKeys[] = {"best.score", "coins", "run.count", "settings.volume"};

// One write per iteration; `saved`: waits until it is in the file.
void storeWrites(benchmark::State& state, bool saved) {
    TempStore t;
    engine::Store& s = t.store();
    std::vector<double> us;
    us.reserve(1 << 20);
    std::int32_t v = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.setInt(kKeys[v & 3], v);
        if (saved) s.waitForSaving();
        const auto end = std::chrono::steady_clock::now();
        if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        ++v;
    }
    if (s.getInt(kKeys[(v - 1) & 3]) != v - 1) state.SkipWithError("the last write does not read back");
    if (!us.empty()) {
        std::sort(us.begin(), us.end());
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["max_us"] = us.back();
    }
}

void BM_StoreSetInt(benchmark::State& state) { storeWrites(state, false); }
BENCHMARK(BM_StoreSetInt)->Unit(benchmark::kMicrosecond);

void BM_StoreSetIntSaved(benchmark::State& state) { storeWrites(state, true); }
BENCHMARK(BM_StoreSetIntSaved)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StoreGetInt(benchmark::State& state) {
    TempStore t;
    engine::Store& s = t.store();
    for (int i = 0; i < 4; ++i) s.setInt(kKeys[i], i + 1);
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.getInt(kKeys[i & 3]));
        ++i;
    }
}
BENCHMARK(BM_StoreGetInt)->Unit(benchmark::kMicrosecond);

}  // namespace
