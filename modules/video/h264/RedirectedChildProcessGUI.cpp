/*
 * Wraps one child process so that its output can be read without blocking and its end put into
 * words. An open output descriptor marks the child as present, and StartChildProcess refuses to
 * run while there is one. WaitForExitFailure describes the exit only after the child has ended or
 * been killed.
 */
#include "modules/video/h264/RedirectedChildProcessGUI.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "modules/video/h264/H264Error.h"

namespace ostrel::h264 {

bool CRedirectedChildProcessGUI::StartChildProcess(const std::vector<std::string>& argv) {
    if (m_process.OutputFd() != -1)
        throw H264Error("Child Process alreayd running for this instance of CRedirectedChildProcessGUI");
    std::string reason;
    if (!m_process.Start(argv, &reason)) return false;
    // Reads that find nothing wait in poll, where the run can give up.
    const int fd = m_process.OutputFd();
    // F_SETFL replaces the status flags, so the present ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        // The text is taken before Kill, whose own system calls could overwrite errno.
        reason = std::strerror(errno);
        m_process.Kill();
        throw H264Error("Can't make the codec program's output non-blocking: " + reason);
    }
    return true;
}

bool CRedirectedChildProcessGUI::StopChildProcess(platform::StopRequest how) {
    m_process.Stop(how, kStopGraceMs);
    return true;
}

std::string CRedirectedChildProcessGUI::WaitForExitFailure(int timeoutMs) {
    if (!m_process.WaitForExit(timeoutMs)) m_process.Kill();
    return platform::DescribeChildExit(m_process.Exit());
}

}  // namespace ostrel::h264
