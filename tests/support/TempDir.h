#pragma once
// A fresh folder for one test, gone with everything in it when the test ends: permissions are
// given back first, so that what a test made unreadable or read-only (a file, a folder, the
// folder itself) goes too. Lives as long as the object (a test fixture's member).
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

class TempDir {
public:
    // Makes "<base>/<prefix>-XXXXXX"; made() says whether it could, error() why not.
    explicit TempDir(const std::string& prefix, const std::string& base = "/tmp") {
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~TempDir() { remove(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool made() const { return !path_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Removes the folder and everything in it now (links are removed, never followed); true
    // when nothing of it is left.
    bool remove() {
        if (path_.empty()) return true;
        namespace fs = std::filesystem;
        std::error_code ec;
        ::chmod(path_.c_str(), 0700);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code linkEc;
            if (!it->is_symlink(linkEc)) ::chmod(it->path().c_str(), 0700);
        }
        fs::remove_all(path_, ec);
        const bool gone = !fs::exists(fs::symlink_status(path_, ec));
        path_.clear();
        return gone;
    }

private:
    std::string path_;
    std::string error_;
};

}  // namespace testing_support
