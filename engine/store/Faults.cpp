// Fault injection (see detail/Faults.h): a SQLite VFS over the default one that passes every
// call through and counts the writes.
#include "engine/store/detail/Faults.h"

#include <sqlite3.h>

#include <signal.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>

#include "engine/core/Format.h"

namespace engine::store_detail {

namespace {

std::atomic<long long> writesLeft{0};  // the write that kills is the one that brings it to 0

sqlite3_vfs* base = nullptr;
sqlite3_vfs faultVfs;
sqlite3_io_methods methods;

// Our file: the base VFS's file follows it in the same allocation.
struct FaultFile {
    sqlite3_file file;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real(); }

int xClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    return realOf(f)->pMethods->xRead(realOf(f), p, n, off);
}
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    if (writesLeft.fetch_sub(1) == 1) ::raise(SIGKILL);
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int xSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int xUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return realOf(f)->pMethods->xFetch(realOf(f), off, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), off, p); }

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<FaultFile*>(f);
    ours->file.pMethods = nullptr;
    const int rc = base->xOpen(base, name, ours->real(), flags, outFlags);
    // The base's methods decide which of ours exist (version 3: shared memory and fetch).
    if (ours->real()->pMethods != nullptr) ours->file.pMethods = &methods;
    return rc;
}

void install() {
    base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) return;
    faultVfs = *base;
    faultVfs.zName = "store-faults";
    faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + base->szOsFile;
    faultVfs.xOpen = xOpen;
    faultVfs.pAppData = nullptr;
    // Every other VFS call (names, access, randomness, time) is the base's own: they take the
    // VFS only to reach their own data, which a copy of it still carries.
    faultVfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) { return base->xDelete(base, name, sync); };
    faultVfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
        return base->xAccess(base, name, flags, out);
    };
    faultVfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
        return base->xFullPathname(base, name, n, out);
    };
    methods = sqlite3_io_methods{3,
                                 xClose,
                                 xRead,
                                 xWrite,
                                 xTruncate,
                                 xSync,
                                 xFileSize,
                                 xLock,
                                 xUnlock,
                                 xCheckReservedLock,
                                 xFileControl,
                                 xSectorSize,
                                 xDeviceCharacteristics,
                                 xShmMap,
                                 xShmLock,
                                 xShmBarrier,
                                 xShmUnmap,
                                 xFetch,
                                 xUnfetch};
    sqlite3_vfs_register(&faultVfs, 1);
}

}  // namespace

void installFaultsFromEnvironment(const std::string& variable) {
    static std::once_flag once;
    std::call_once(once, [&variable] {
        const char* plan = variable.empty() ? nullptr : std::getenv(variable.c_str());
        if (plan == nullptr) return;
        const std::string_view text(plan);
        long long n = 0;
        const auto r =
            std::from_chars(text.data() + std::min<std::size_t>(5, text.size()), text.data() + text.size(), n);
        if (text.rfind("kill@", 0) != 0 || r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1) {
            std::cerr << variable << ": '" << withControlsEscaped(text) << "' is not kill@N; no faults\n";
            return;
        }
        writesLeft = n;
        install();
    });
}

}  // namespace engine::store_detail
