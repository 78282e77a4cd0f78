#pragma once

#include <filesystem>

namespace vantrel::platform {

// The kinds of drive the client tells apart, as the Windows drive-type query names them.
enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };

// The kind of drive a folder stands for:
// - NoRootDir: the folder does not exist (or is not a folder);
// - Remote: a network file system (NFS, SMB/CIFS, 9P, AFS, Ceph, Coda, and FUSE mounts of network
//   clients such as sshfs or rclone);
// - CdRom: ISO 9660 and UDF;
// - Removable: a file system on a disk whose kernel "removable" flag is set (USB sticks, card readers);
// - Fixed: everything else that is local. RAM-backed folders (tmpfs, ramfs) count as Fixed, not RamDisk:
//   they are local and writable like a disk of the workstation, and test and build machines often keep
//   their temporary folders there. RamDisk is therefore never reported.
// - Unknown: the file system cannot be queried.
DriveType DriveTypeOfFolder(const std::filesystem::path& folder);

}  // namespace vantrel::platform
