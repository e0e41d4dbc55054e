#pragma once
// A driver's scratch folder and the child it waits for, both gone however
// the driver ends: at the end of its scope, on an early return, and on
// every signal that would end the driver (SIGTERM, SIGINT, SIGHUP, SIGQUIT,
// SIGPIPE, SIGXFSZ, an abort, a crash...). The handler ends the running
// child (SIGKILL, then reaps it), empties and removes the folder through
// descriptors opened beforehand, and ends the driver by the signal it got.
// Everything it does is async-signal-safe; a signal that arrives while a
// child is being started waits until its pid is known. Drivers run one
// child at a time, from one thread.
#include <sys/resource.h>
#include <sys/types.h>

#include <spawn.h>

#include <filesystem>
#include <string>

namespace ostrel::bench {

class ScratchFolder {
public:
    // Makes <temporary folder>/<prefix><pid> (emptied if a process gone
    // long ago left one of that name) and sets up the cleanup; exits with a
    // message and status 1 when it cannot be made. One per process.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();  // removes the folder and everything in it
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// posix_spawnp of the one child the cleanup ends: 0 with *pid set, or the
// error posix_spawnp gave.
int SpawnChild(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions, char* const argv[],
               char* const envp[]);
// Waits for that child to end and reaps it: true with its wait status and
// resource usage, false when it cannot be waited for.
bool WaitChild(pid_t pid, int* status, rusage* usage);

}  // namespace ostrel::bench
