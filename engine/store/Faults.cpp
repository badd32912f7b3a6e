// Fault injection (see detail/Faults.h): a SQLite VFS over the default one that passes every
// call through, counts the calls of each kind and fails or kills where the plan says.
#include "engine/store/detail/Faults.h"

#include <sqlite3.h>

#include <signal.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Format.h"
#include "engine/core/Sink.h"

namespace engine::store_detail {

namespace {

// Fails or kills chosen SQLite file calls, so that the store's handling of a full disk, an I/O
// error or a sudden death can be tried out. setFaults parses the plan's text, registers the VFS
// once as SQLite's default and puts the new plan in place with all counters at zero. From then on
// an open through the default VFS reaches xOpen, which gives the file our method table; open,
// read, write, sync and lock ask injected() first and either return fail()'s code or go on to the
// base's file. The plan and the counters are shared by all connections under planMutex. A database
// opened before the first setFaults stays on the VFS it was opened with.
enum Op { kOpen, kRead, kWrite, kSync, kLock, kOps };
// Indexed by Op, so the order must follow the enum; parseItem turns a matching index back into the
// Op.
constexpr std::array<std::string_view, kOps> kOpNames = {"open", "read", "write", "sync", "lock"};

struct Failure {
    Op op;
    int error;        // errno, or SQLITE_BUSY for a lock
    long long first;  // the first call that fails (from 1)
    long long last;   // the last one; -1: every call from `first` on
};

struct Plan {
    long long killAt = 0;  // the write that kills; 0: none
    std::vector<Failure> failures;
};

std::mutex planMutex;
Plan plan;
// One counter per kind for the whole process, not per file: writes to a database and to its -wal
// add to the same number.
std::array<long long, kOps> calls{};  // under planMutex

// The error the plan gives this call of `op`, counted now; 0 for none.
int injected(Op op) {
    std::lock_guard lock(planMutex);
    // A call that is made to fail is counted too, so a retry has the next number: with write:EIO@3
    // the third write fails and its retry, the fourth, goes through.
    const long long n = ++calls[op];
    // Numbers start at 1, so a killAt of 0 never matches. The signal cannot be caught: no
    // destructor runs, and this write never reaches the base, while those before it did.
    if (op == kWrite && n == plan.killAt) ::raise(SIGKILL);
    // The first matching entry wins, in the order of the plan's text.
    for (const Failure& f : plan.failures) {
        if (f.op == op && n >= f.first && (f.last < 0 || n <= f.last)) return f.error;
    }
    return 0;
}

// The SQLite code for a system error in a call of `op`, with errno set as the system would
// leave it (SQLite asks the VFS for it to tell why).
int fail(Op op, int error) {
    if (op == kLock) return SQLITE_BUSY;
    // SQLite fetches this through the VFS's last-error call after an open or I/O error;
    // sqlite3_system_errno then gives it to errorOf and isNoSpace.
    errno = error;
    switch (op) {
        case kOpen:
            return SQLITE_CANTOPEN;
        case kRead:
            return SQLITE_IOERR_READ;
        case kWrite:
            // Only a write turns ENOSPC into SQLITE_FULL. A sync with ENOSPC stays an I/O error,
            // and the full disk shows only in errno.
            return error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        default:
            return SQLITE_IOERR_FSYNC;
    }
}

sqlite3_vfs* base = nullptr;
// SQLite keeps pointers to this and to the method table, so both must live as long as the process.
sqlite3_vfs faultVfs;
sqlite3_io_methods methods;

// Our file: the base VFS's file follows it in the same allocation.
struct FaultFile {
    // Must stay the first member: SQLite sees only an sqlite3_file, and the casts between the two
    // rely on the same address.
    sqlite3_file file;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real(); }

int xClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    if (const int e = injected(kRead)) return fail(kRead, e);
    return realOf(f)->pMethods->xRead(realOf(f), p, n, off);
}
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    if (const int e = injected(kWrite)) return fail(kWrite, e);
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, off);
}
// Calls without injected(), like this one, are neither counted nor failed.
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int xSync(sqlite3_file* f, int flags) {
    if (const int e = injected(kSync)) return fail(kSync, e);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file* f, int level) {
    if (const int e = injected(kLock)) return fail(kLock, e);
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int xUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
// The locks of WAL mode's shared memory come through here and not through xLock, so a plan's lock
// entries do not touch them.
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
    // SQLite calls xClose after a failed open unless the methods are null, and an injected failure
    // leaves no base file to close.
    ours->file.pMethods = nullptr;
    if (const int e = injected(kOpen)) return fail(kOpen, e);
    const int rc = base->xOpen(base, name, ours->real(), flags, outFlags);
    // The base's methods decide which of ours exist (version 3: shared memory and fetch).
    if (ours->real()->pMethods != nullptr) ours->file.pMethods = &methods;
    return rc;
}

void install() {
    // Must come before our own registration: afterwards the default is faultVfs, and each
    // forwarded call would come back to itself.
    base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) return;
    faultVfs = *base;
    faultVfs.zName = "store-faults";
    // SQLite allocates this many bytes for each file, which leaves room for the base's file behind
    // ours.
    faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + base->szOsFile;
    faultVfs.xOpen = xOpen;
    faultVfs.pAppData = nullptr;
    // Every other VFS call (names, access, randomness, time, the last error) is the base's
    // own: they take the VFS only to reach their own data, which a copy of it still carries.
    faultVfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) { return base->xDelete(base, name, sync); };
    faultVfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
        return base->xAccess(base, name, flags, out);
    };
    faultVfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
        return base->xFullPathname(base, name, n, out);
    };
    // Filled by position, in the order of SQLite's struct, and before the registration below,
    // after which another thread may open a file.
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
    // The 1 makes it the default, which is how openDb gets it without naming a VFS.
    sqlite3_vfs_register(&faultVfs, 1);
}

// The whole text must be a decimal number from 1 up: an empty text, "0", "-2", "3x" and a number
// too large for long long all give nothing.
std::optional<long long> number(std::string_view text) {
    long long n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1) return std::nullopt;
    return n;
}

std::optional<int> errorNamed(std::string_view name, Op op) {
    static constexpr std::pair<std::string_view, int> kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC},
                                                                   {"EMFILE", EMFILE}, {"ENFILE", ENFILE},
                                                                   {"EACCES", EACCES}, {"ENOMEM", ENOMEM}};
    // A lock can only be BUSY, and no other call can.
    if (op == kLock) return name == "BUSY" ? std::optional<int>(SQLITE_BUSY) : std::nullopt;
    for (const auto& [n, e] : kErrors) {
        if (n == name) return e;
    }
    return std::nullopt;
}

// One item of a plan into `into`; false when it is not one.
bool parseItem(std::string_view item, Plan& into) {
    const auto at = item.find('@');
    if (at == std::string_view::npos) return false;
    const std::string_view what = item.substr(0, at), when = item.substr(at + 1);
    if (what == "kill") {
        const auto n = number(when);
        // A later kill replaces an earlier one, whereas failures add up.
        if (n) into.killAt = *n;
        return n.has_value();
    }
    const auto colon = what.find(':');
    if (colon == std::string_view::npos) return false;
    std::optional<Op> op;
    for (int i = 0; i < kOps; ++i) {
        if (kOpNames[static_cast<std::size_t>(i)] == what.substr(0, colon)) op = static_cast<Op>(i);
    }
    if (!op) return false;
    const auto error = errorNamed(what.substr(colon + 1), *op);
    // Without an x this is npos, and the substr below takes the whole text.
    const auto x = when.find('x');
    const auto first = number(when.substr(0, x));
    if (!error || !first) return false;
    long long last = *first;
    if (x != std::string_view::npos) {
        const std::string_view count = when.substr(x + 1);
        const auto n = number(count);
        if (count == "*") {
            last = -1;
        } else if (n) {
            // write:ENOSPC@3x2 gives 3 + 2 - 1 = 4: writes 3 and 4 fail, the fifth passes.
            last = *first + *n - 1;
        } else {
            return false;
        }
    }
    into.failures.push_back({*op, *error, *first, last});
    return true;
}

}  // namespace

// Returns an empty string on success, else what is wrong with the first bad item; the plan and
// counters in force are then untouched. An empty text is a valid plan without faults.
std::string setFaults(std::string_view text) {
    Plan parsed;
    for (std::size_t from = 0; from < text.size();) {
        // For the last item find gives npos, cut here to the text's size; from then passes the end
        // and the loop stops. One trailing comma is therefore accepted, but an empty item before
        // another is refused.
        const std::size_t end = std::min(text.find(',', from), text.size());
        const std::string_view item = text.substr(from, end - from);
        if (!parseItem(item, parsed)) return "'" + withControlsEscaped(item) + "' is not kill@N nor OP:ERROR@N[xCOUNT]";
        from = end + 1;
    }
    static std::once_flag installed;
    std::call_once(installed, install);
    // Plan and counters change under one lock, so no call is counted against the new plan with an
    // old number.
    std::lock_guard lock(planMutex);
    plan = std::move(parsed);
    calls = {};
    return "";
}

void installFaultsFromEnvironment(const std::string& variable) {
    // Only the first call in the process reads the environment; later ones do nothing, even with
    // another variable's name.
    static std::once_flag once;
    std::call_once(once, [&variable] {
        const char* text = variable.empty() ? nullptr : std::getenv(variable.c_str());
        if (text == nullptr) return;
        const std::string wrong = setFaults(text);
        if (!wrong.empty()) standardError() << variable << ": " << wrong << "; no faults\n";
    });
}

}  // namespace engine::store_detail
