// path_key.cpp - see path_key.h.
#include "tools/batch/path_key.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Empty pieces are dropped, so leading, doubled and trailing slashes leave no trace: "/a//b/"
// gives "a" and "b".
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

}  // namespace

PathKey PathKeys::entry(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto known = folders.find(folder);
    if (known == folders.end()) {
        // The longest prefix that exists is resolved by the system (links,
        // ".." after a link); the rest is made plain by hand.
        std::string prefix = !folder.empty() && folder[0] == '/' ? "/" : "";
        std::vector<std::string> rest;
        bool missing = false;
        for (const std::string& part : components(folder)) {
            struct stat info;
            if (!missing && part != "." && stat((prefix + part).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                prefix += part + "/";
                continue;
            }
            // Once one part is missing, no later part is looked up; "." never counts as missing.
            missing = missing || part != ".";
            if (part == ".") continue;
            // A ".." cancels the missing folder before it, so "new/sub/../" leaves "new"; with
            // nothing to cancel it stays in the rest.
            if (part == ".." && !rest.empty() && rest.back() != "..")
                rest.pop_back();
            else
                rest.push_back(part);
        }
        PathKey key;
        struct stat info;
        // An empty prefix is a relative path with no existing folder of its own, so "x.png" and
        // "./x.png" both take the current folder's inode.
        if (stat(prefix.empty() ? "." : prefix.c_str(), &info) == 0) {
            key.device = info.st_dev;
            key.inode = info.st_ino;
        }
        for (const std::string& part : rest) key.rest += part + "/";
        // Kept under the folder as spelled, so later calls reuse this key even if the folder has
        // since been made.
        known = folders.emplace(folder, key).first;
    }
    // A copy, so the name added below stays out of the remembered folder key.
    PathKey key = known->second;
    key.rest += name;
    return key;
}

bool PathKeys::target(const std::string& path, PathKey* key) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return false;
    *key = entry(resolved);
    return true;
}
