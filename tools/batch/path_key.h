// path_key.h - which directory entry a path names, however it is spelled.
//
// "x.png", "./x.png", "out/../x.png" and "link-to-here/x.png" are one
// file: two jobs writing them would race, and an output that is a job's
// mesh would replace it. A path's key is its folder's device and inode
// plus its last name; a folder not made yet is keyed by its nearest
// existing ancestor and the rest of the path, made plain (no ".", no "..",
// no doubled slashes), as the batch will make it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

struct PathKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string rest;  // below that folder: the name, or missing folders and the name
    bool operator<(const PathKey& o) const {
        if (device != o.device) return device < o.device;
        if (inode != o.inode) return inode < o.inode;
        return rest < o.rest;
    }
    bool operator==(const PathKey& o) const { return device == o.device && inode == o.inode && rest == o.rest; }
};

// Remembers the folders it has looked up: a list of a million pictures
// names a few folders.
struct PathKeys {
    std::map<std::string, PathKey> folders;
    // The entry `path` names as written: a symbolic link at the end is the
    // link itself (what a rename replaces).
    PathKey entry(const std::string& path);
    // The entry a reader of `path` ends at, every link followed; false when
    // it does not exist.
    bool target(const std::string& path, PathKey* key);
};
