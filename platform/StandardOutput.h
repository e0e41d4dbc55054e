#pragma once
// Standard output of the command-line programs. It is never one of their
// inputs ("prog in out >> in" would append the report to the file being
// read), and a write of it that fails (a full disk) fails the run: the
// figures are the program's result too.
#include <sys/types.h>

#include <string>
#include <vector>

namespace ostrel::platform {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no file the program opens later is taken for its standard input, output
// or error (a figure or a warning written into an output). The first call
// in a program's main, before anything is opened; exits with status 1 when
// /dev/null cannot be opened.
void OpenStandardDescriptors();

// Which file a path or an open descriptor is, however it is named.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// False when there is no such file (or descriptor).
bool IdentityOf(const std::string& path, FileIdentity* id);
bool IdentityOfDescriptor(int fd, FileIdentity* id);

// Whether standard output is one of `inputs`: checked before anything is
// written. Paths that name nothing are no input. A file of standard output
// is also compared with the inputs by name (SameDestination), so that in a
// folder that folds case another spelling of an input's name is that input
// even where each spelling has a number of its own (FAT behind FUSE):
// inputs given by path under their path, inputs given by identity under
// the name they are open by in this process (one known only by its number
// and closed is compared by its number alone).
bool StandardOutputIsOneOf(const std::vector<FileIdentity>& inputs);
bool StandardOutputIsOneOf(const std::vector<std::string>& inputs);

// "PROGRAM: cannot write to standard output: REASON" on standard error
// (without the reason when err is 0).
void SayStandardOutputFailed(const char* program, int err);

// Flushes standard output: true when all that was written to it arrived;
// otherwise false after SayStandardOutputFailed.
bool FinishStandardOutput(const char* program);

}  // namespace ostrel::platform
