// The store's shared SQLite helpers (detail/Sqlite.h).
#include "engine/store/detail/Sqlite.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace engine::store_detail {

// Wraps the SQLite calls the store needs: opening a connection, preparing and running statements,
// moving values in and out, and sorting result codes. The functions hand back SQLite's own codes,
// which the caller passes to errorOf, mayPass, isDamage or isNoSpace. A failed open still fills
// `out` when SQLite gave a handle, so that its error can be asked for. Ask before the next call on
// that connection, which may replace the error. Connections have no mutex of their own, so only
// one thread at a time may use one.
int openDb(const std::string& name, int flags, DbPtr& out, int busyMs) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    out.reset(raw);  // closed even when the open failed
    if (raw != nullptr) {
        sqlite3_extended_result_codes(raw, 1);
        sqlite3_busy_timeout(raw, busyMs);
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
        // No trust in what a file's schema may run.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
#endif
    }
    return rc;
}

std::string fileNameFor(const std::string& path) {
    // SQLite can take a name starting with "file:" as a URI; "file:a.db" becomes "./file:a.db", a
    // plain path to the same file.
    if (path.rfind("file:", 0) == 0) return "./" + path;
    return path;
}

std::string oneLine(std::string s) {
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

std::string errorOf(sqlite3* db, int rc) {
    std::string s = sqlite3_errstr(rc);
    if (db != nullptr) {
        const char* m = sqlite3_errmsg(db);
        if (m != nullptr && s != m) s += std::string(": ") + m;
        const int primary = rc & 0xff;
        const int e = sqlite3_system_errno(db);
        // The system's error is added only for these kinds, since for others it may be left from
        // an earlier failure.
        if (e != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL))
            s += std::string(": ") + std::strerror(e);
    }
    return oneLine(s);
}

StmtPtr prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    return StmtPtr(s);
}

// Reads the first row only. No row is also SQLITE_OK and leaves the outputs as they were, so
// callers set their defaults first.
int queryOne(sqlite3* db, const char* sql, std::string* text, sqlite3_int64* number) {
    int rc = SQLITE_OK;
    StmtPtr s = prepare(db, sql, rc);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        if (text != nullptr) {
            const unsigned char* t = sqlite3_column_text(s.get(), 0);
            *text = t ? reinterpret_cast<const char*>(t) : "";
        }
        if (number != nullptr) *number = sqlite3_column_int64(s.get(), 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool readValue(sqlite3_stmt* s, int col, Store::Value& out) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(s, col);
            // Refused rather than cut: 2147483648 gives false.
            if (v < INT32_MIN || v > INT32_MAX) return false;
            out = static_cast<std::int32_t>(v);
            return true;
        }
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            // The length is asked after the text, so it counts the UTF-8 bytes, and zeros inside
            // the text are kept.
            out = std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
            return true;
        }
        default:
            return false;
    }
}

int bindText(sqlite3_stmt* s, int index, std::string_view text, void (*lifetime)(void*)) {
    // A null pointer would bind SQL NULL instead of an empty text.
    return sqlite3_bind_text64(s, index, text.data() ? text.data() : "", text.size(), lifetime, SQLITE_UTF8);
}

bool mayPass(int rc) {
    // The low byte is the primary code: SQLITE_IOERR_READ, 266, gives 10, SQLITE_IOERR.
    switch (rc & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_NOMEM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_INTERRUPT:
        case SQLITE_PROTOCOL:
        case SQLITE_NOLFS:
            return true;
        default:
            return false;
    }
}

// SQLITE_ROW and SQLITE_DONE would count as damage too, so pass only codes of failures.
bool isDamage(int rc) { return rc != SQLITE_OK && !mayPass(rc); }

bool isNoSpace(sqlite3* db, int rc) {
    if ((rc & 0xff) == SQLITE_FULL) return true;
    const int e = db != nullptr ? sqlite3_system_errno(db) : 0;
    // A full disk or quota can also come as an I/O error, told only by errno.
    return e == ENOSPC || e == EDQUOT;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace engine::store_detail
