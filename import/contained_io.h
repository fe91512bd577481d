// contained_io.h - the files the importer opens besides the mesh file.
//
// Many formats name other files: glTF its buffers and images, OBJ its
// material libraries, Collada and others their images. The importer opens
// them through this file system, which keeps them to regular files in the
// mesh file's folder (or below it): a name that leads out of it (`..`, an
// absolute path, a symbolic link pointing elsewhere) would let a mesh file
// hand back the bytes of any file its reader may read, and a FIFO or a
// device would block or never end. Such a reference is not opened; the
// first one refused is the reason the import fails.
#pragma once

#include <sys/types.h>

#include <string>

#include <assimp/DefaultIOSystem.h>

class ContainedIO : public Assimp::DefaultIOSystem {
public:
    // `model` is the mesh file as the importer is given it; `allowOutside`
    // lets references leave its folder (they must still be regular files).
    ContainedIO(const char* model, bool allowOutside);

    bool Exists(const char* file) const override;
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;

    // The first reference refused ("" when none was), as a reason.
    const std::string& refusal() const { return refused; }

private:
    std::string folder;       // the model's folder, resolved ("" when it cannot be)
    std::string folderGiven;  // the same as the model's path spells it, with its '/'
    dev_t modelDevice = 0;
    ino_t modelInode = 0;
    bool allowOutside;
    std::string refused;

    std::string shown(const char* file) const;
    void refuse(const std::string& why);
};
