#pragma once
// The codec program as a child process: its standard output and standard
// error come back through one pipe; its standard input is a pipe that
// nothing is written to. Stopping closes our ends, gives the child 200 ms,
// kills it when it still runs and always reaps it.
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace ostrel::h264 {

inline constexpr int kStopGraceMs = 200;

class CRedirectedChildProcessGUI {
public:
    CRedirectedChildProcessGUI() = default;
    virtual ~CRedirectedChildProcessGUI() { StopChildProcess(); }
    CRedirectedChildProcessGUI(const CRedirectedChildProcessGUI&) = delete;
    CRedirectedChildProcessGUI& operator=(const CRedirectedChildProcessGUI&) = delete;

    // argv[0] is the executable. False when the program could not be started;
    // raises "Child Process alreayd running for this instance of
    // CRedirectedChildProcessGUI" when a child runs already.
    bool StartChildProcess(const std::vector<std::string>& argv);
    // Closes both pipe ends, ends the child, returns to the empty state.
    bool StopChildProcess();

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
