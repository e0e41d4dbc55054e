#pragma once
// The codec program as a child process: its standard output and standard
// error come back through one pipe; its standard input is a pipe that
// nothing is written to. Stopping asks the child to end (the user's stop
// with the stop signal, on which the encoder puts the frames it has coded
// in place; anything else with SIGTERM, on which it leaves the old files as
// they were), gives it kStopGraceMs, kills it when it still runs and always
// reaps it.
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace ostrel::h264 {

inline constexpr int kStopGraceMs = platform::kStopGraceMs;

class CRedirectedChildProcessGUI {
public:
    CRedirectedChildProcessGUI() = default;
    virtual ~CRedirectedChildProcessGUI() { StopChildProcess(platform::StopRequest::Discard); }
    CRedirectedChildProcessGUI(const CRedirectedChildProcessGUI&) = delete;
    CRedirectedChildProcessGUI& operator=(const CRedirectedChildProcessGUI&) = delete;

    // argv[0] is the executable. False when the program could not be started;
    // raises "Child Process alreayd running for this instance of
    // CRedirectedChildProcessGUI" when a child runs already, and a text with
    // the reason when the output pipe cannot be made non-blocking (the child
    // is killed then: without it a silent program could not be given up).
    bool StartChildProcess(const std::vector<std::string>& argv);
    // Stops the child as `how` asks (above), closes both pipe ends, returns
    // to the empty state.
    bool StopChildProcess(platform::StopRequest how);

    // The read end of the output pipe, -1 in the empty state.
    int OutputHandle() const { return m_process.OutputFd(); }
    // After the output has ended: waits up to timeoutMs for the child's end
    // (killing and reaping it after that) and describes an end that was not
    // a clean exit 0 ("" for success).
    std::string WaitForExitFailure(int timeoutMs);

private:
    platform::ChildProcess m_process;
};

}  // namespace ostrel::h264
