// Files written beside their target and renamed over it (the atomic writes
// of whole files and of the registry store): one naming and one clean-up
// for every such writer.
//
// An aside file is hidden and carries its writer's process id:
// ".<target>.~<pid>-<16 hex digits>". A writer that is killed before its
// rename leaves it behind; a later write to the same folder removes those
// whose process no longer runs, and never one that is still being written.
#ifndef JX_ASIDEFILE_H
#define JX_ASIDEFILE_H

#include <sys/types.h>

#include <string>
#include <string_view>

// Makes a new aside file for `target` (a name in the folder `dirFd`),
// exclusively and never through a link, with `mode`. The descriptor, or -1
// with errno set; the aside file's name (in the same folder) in `name`.
int JxOpenAsideFile(int dirFd, std::string_view target, mode_t mode, std::string& name);

// Whether `name` has the form of an aside file; its writer's process id in
// `pid`.
bool JxIsAsideFileName(std::string_view name, pid_t& pid);

// Removes from the folder `dirFd` the aside files (and links in their
// place) of the calling user whose writer no longer runs.
void JxRemoveDeadAsideFiles(int dirFd);

// The same, at most once every few seconds for one folder (`dirFd`, opened
// from the path `folder`) in this process: for writers that come often (a
// folder of many cached files would otherwise be listed at every write).
void JxRemoveDeadAsideFilesNowAndThen(int dirFd, std::string_view folder);

#endif  // JX_ASIDEFILE_H
