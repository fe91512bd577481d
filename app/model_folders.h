// model_folders.h - where the four model files are read from.
//
// Without arguments the viewer reads them from the working folder and
// nowhere else; a missing one ends it with the reader's message and one
// more line saying where the bundled models are. `--data DIR` reads them
// from DIR instead. With --data or a MESH named, a file missing there is
// taken from the first of the bundled folders that holds it:
//   1. data/ beside the program, or ../share/finlines/data from its folder
//      (an installed tree moved elsewhere, a package's /usr);
//   2. the installed data folder, <prefix>/share/finlines/data of the
//      configured prefix;
//   3. the source tree's data/, for a program run from its build folder.
#pragma once

#include <string>

// --data DIR: DIR in place of the working folder, and the bundled folders
// after it.
void useDataFolder(const char* dir);
// A mesh named on the command line: the bundled folders after the
// working folder.
void searchBundledModels();
// The path to read the model file `name` from.
std::string modelFilePath(const char* name);
// loadModel from modelFilePath(name); a file that is not there ends the
// process with status -1 after the reader's message and the line saying
// where the bundled models are.
void loadModelFile(const char* name, int slot);
// `path` from the working folder (as it is when it is absolute already, or
// when the working folder cannot be told).
std::string absolutePath(const std::string& path);
// <prefix>/share/finlines/data of the configured prefix.
const char* installedDataFolder();
