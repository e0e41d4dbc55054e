#include "modules/video/h264/RedirectedChildProcessGUI.h"

#include "modules/video/h264/H264Error.h"

namespace ostrel::h264 {

bool CRedirectedChildProcessGUI::StartChildProcess(const std::vector<std::string>& argv) {
    if (m_process.OutputFd() != -1)
        throw H264Error("Child Process alreayd running for this instance of CRedirectedChildProcessGUI");
    std::string reason;
    return m_process.Start(argv, &reason);
}

bool CRedirectedChildProcessGUI::StopChildProcess() {
    m_process.Stop(kStopGraceMs);
    return true;
}

std::string CRedirectedChildProcessGUI::WaitForExitFailure(int timeoutMs) {
    if (!m_process.WaitForExit(timeoutMs)) m_process.Stop(0);
    return platform::DescribeChildExit(m_process.Exit());
}

}  // namespace ostrel::h264
