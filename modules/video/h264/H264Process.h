#pragma once
// One run of a codec program: starts it, reads its output frame by frame and
// keeps the current frame's records by name. Every line outside a record is
// log text ("\r\n" + line). Failures are raised as H264Error.
//
// The frame protocol: the first record is SEQ_HDR, the second FRM_HDR; the
// records after an FRM_HDR up to the next one belong to that frame; the end
// of the output ends the last frame. After a frame has been used the caller
// asks HasNextFrame() and then ReadNextFrame().
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/RecordStream.h"
#include "modules/video/h264/RedirectedChildProcessGUI.h"

namespace ostrel::h264 {

// How long a program whose output has ended gets to exit before it is killed.
inline constexpr int kExitWaitMs = 2000;

// 0 "P", 1 "B", 2 "I", 3 "SP", 4 "SI", -1 "FLD_UNK", any other "Other".
std::string PictureTypeText(int type);

class CH264Process {
public:
    CH264Process() = default;
    virtual ~CH264Process();
    CH264Process(const CH264Process&) = delete;
    CH264Process& operator=(const CH264Process&) = delete;

    // Asked about every kIdlePollMs while the program sends nothing (a
    // program that stalls without closing its output); true is the user's
    // stop: raises H264Stopped with the log, and the teardown stops the
    // program as KeepOnStop says. Set it before Start.
    void SetInterrupt(std::function<bool()> interrupt) { m_interrupt = std::move(interrupt); }
    // The run ends by the user's stop: the teardown of a program that still
    // runs asks it to keep what it has done (the stop signal). Without it a
    // run that ends early has failed, and the program is asked to discard
    // its work (SIGTERM), so nothing of it replaces an old file.
    void KeepOnStop() { m_stop = platform::StopRequest::Commit; }
    // Starts the program (argv[0]) and reads up to the end of its first frame.
    void Start(const std::vector<std::string>& argv);
    // Reads an output that is already open instead of a child's (tests, the
    // fuzz target); the descriptor stays the caller's. Same steps as Start.
    void StartOnOutput(int fd);
    // Reads lines into the log up to a "DEBuf" line (true) or the end of the
    // output (false). A line over the length limit raises the log followed by
    // "\n\nReadNextFrame: Error reading buffer.".
    bool WaitForRecord();
    // Copies the log into out; clear empties it.
    std::string& GetLog(std::string& out, bool clear);
    // Makes the pending frame the current one.
    void ReadNextFrame();
    // The current frame's record of that name; an empty record when there is
    // none (its accessors raise their texts).
    const DEBuf& FindRecord(const std::string& name) const;
    // PictureTypeText of the current FRM_HDR's element 1.
    std::string GetPictureTypeText() const;

    const DEBuf& SequenceHeader() const { return m_seqHeader; }
    // The FRM_HDR of the next frame; count 0 when no further frame follows.
    const DEBuf& PendingFrameHeader() const { return m_pendingHeader; }
    bool HasNextFrame() const { return m_pendingHeader.GetCount() != 0; }
    bool OutputEnded() const { return m_outputEnded; }

    // After the last frame: waits for the program's end and returns a failure
    // line when it did not exit with status 0 (ended by a signal, or killed
    // because it did not end), "" when it did. Reads nothing more.
    std::string ExitFailure();
    // The apply loops' step: makes the next frame current and appends the log
    // read with it to report; false after the last frame. A program that
    // failed may have cut its last frame short: that raises H264Error with the
    // log and the failure line.
    bool AdvanceFrame(std::string& log, std::string& report);

private:
    int Output() const { return m_outputFd >= 0 ? m_outputFd : m_child.OutputHandle(); }
    void ReadFirstFrame();
    std::string TakeLog();
    [[noreturn]] void RaiseWithLog(const char* what);
    IdleCall Idle();

    CRedirectedChildProcessGUI m_child;
    std::map<std::string, DEBuf> m_records;
    DEBuf m_seqHeader;
    DEBuf m_pendingHeader;
    std::string m_log;
    bool m_outputEnded = false;
    int m_outputFd = -1;
    std::function<bool()> m_interrupt;
    platform::StopRequest m_stop = platform::StopRequest::Discard;
};

}  // namespace ostrel::h264
