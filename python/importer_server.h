// importer_server.h - the module's mesh files, read by a small process
// forked when the module is imported.
//
// Why a server: the guarded import forks a child and gives it an
// address-space limit. Forked from a process that has drawn, the child
// would inherit the graphics driver's mappings (they count against the
// limit, so big meshes would fail it) and would be the fork of a process
// that runs the driver's threads, which is unsafe. The server is forked
// before any driver is loaded, never runs Python and never loads a driver;
// the guarded import forks from it. Worker processes forked from a Python
// process inherit the way to it and use the same server; a process that
// imports the module afresh (spawn) gets its own. It ends when the last
// process that can reach it has ended.
#pragma once

#include <functional>
#include <string>

#include "import/tri_mesh.h"

// Forks the server. Returns false with a reason.
bool startImporterServer(std::string* why);

// Reads the mesh at the absolute path `path` through the server: a .dat
// file through the viewer's reader, any other through the guarded import
// with its default limits. Returns false with the one-line reason (without
// the path). A server that is gone is started again, from this process.
// While it waits, `interrupted` is asked every few hundredths of a second;
// when it returns true the reading is ended and this returns false with
// `stopped` set.
bool importThroughServer(const std::string& path, TriMesh* mesh, ReadNotes* notes, std::string* why,
                         const std::function<bool()>& interrupted, bool* stopped);

// In the child of a fork (pthread_atfork): the start lock free.
void importerAfterForkInChild();
