/*
 * Reads a codec program's output one frame header ahead of its user. Start launches the program,
 * takes the sequence header and the first frame header, then collects records until the next frame
 * header, which is held as pending; ReadNextFrame makes the pending header current and repeats the
 * collection. A pending header with no elements means that no frame follows. Lines between records
 * gather in one log, which is emptied when a failure text or AdvanceFrame takes it.
 */
#include "modules/video/h264/H264Process.h"

#include "modules/video/h264/H264Error.h"
#include "platform/TextFormat.h"

namespace ostrel::h264 {

std::string PictureTypeText(int type) {
    switch (type) {
        case 0: return "P";
        case 1: return "B";
        case 2: return "I";
        case 3: return "SP";
        case 4: return "SI";
        case -1: return "FLD_UNK";
        default: return "Other";
    }
}

CH264Process::~CH264Process() {
    m_records.clear();
    m_seqHeader.Clear();
    m_pendingHeader.Clear();
    m_child.StopChildProcess(m_stop);
}

std::string CH264Process::TakeLog() {
    std::string log;
    GetLog(log, true);
    return log;
}

void CH264Process::RaiseWithLog(const char* what) { throw H264Error(TakeLog() + what); }

// With no interrupt set the result is an empty function, so reads wait without a time limit.
// Otherwise the callback throws out of the read in progress, after KeepOnStop has set what the
// destructor will ask of the program.
IdleCall CH264Process::Idle() {
    if (!m_interrupt) return {};
    return [this] {
        if (m_interrupt()) {
            KeepOnStop();
            throw H264Stopped(TakeLog());
        }
    };
}

std::string& CH264Process::GetLog(std::string& out, bool clear) {
    out = m_log;
    if (clear) m_log.clear();
    return out;
}

void CH264Process::Start(const std::vector<std::string>& argv) {
    if (!m_child.StartChildProcess(argv)) throw H264Error("Can't run decoder");
    ReadFirstFrame();
}

void CH264Process::StartOnOutput(int fd) {
    m_outputFd = fd;
    ReadFirstFrame();
}

void CH264Process::ReadFirstFrame() {
    if (!WaitForRecord() || !m_seqHeader.Read(Output(), true, Idle()) || m_seqHeader.GetName() != "SEQ_HDR")
        RaiseWithLog("\n\nCan't get SeqHdr");
    if (!WaitForRecord() || !m_pendingHeader.Read(Output(), true, Idle()) ||
        m_pendingHeader.GetName() != "FRM_HDR")
        RaiseWithLog("\n\nCan't get FrmHdr");
    ReadNextFrame();
}

bool CH264Process::WaitForRecord() {
    // Once the end has been seen the descriptor is not read again, so later calls keep returning
    // false.
    if (m_outputEnded) return false;
    std::string line;
    const IdleCall idle = Idle();
    for (;;) {
        const LineRead r = ReadLine(Output(), line, idle);
        if (r == LineRead::TooLong) RaiseWithLog("\n\nReadNextFrame: Error reading buffer.");
        if (r == LineRead::End) {
            // A last line without a line feed is still the program's word.
            if (!line.empty()) m_log += "\r\n" + line;
            m_outputEnded = true;
            return false;
        }
        if (line == "DEBuf") return true;
        m_log += "\r\n" + line;
    }
}

void CH264Process::ReadNextFrame() {
    if (m_pendingHeader.GetCount() == 0) RaiseWithLog("\n\nReadNextFrame: We are at the last frame.");
    m_records.clear();
    // For the records SEQ_HDR, FRM_HDR, X, FRM_HDR and then the end, the first call keeps the
    // first FRM_HDR and X and leaves the second FRM_HDR pending; the second call makes that one
    // current and leaves nothing pending.
    m_records["FRM_HDR"] = m_pendingHeader;
    m_pendingHeader.Clear();
    for (;;) {
        if (!WaitForRecord()) return;
        DEBuf record;
        if (!record.Read(Output(), true, Idle())) RaiseWithLog("\n\nReadNextFrame: Error reading buffer.");
        if (record.GetName() == "FRM_HDR") {
            m_pendingHeader = record;
            return;
        }
        // When a name repeats within a frame, the last record replaces the earlier one.
        m_records[record.GetName()] = record;
    }
}

const DEBuf& CH264Process::FindRecord(const std::string& name) const {
    // Static, so the reference returned for a missing name stays valid after the call.
    static const DEBuf kNone;
    const auto it = m_records.find(name);
    return it == m_records.end() ? kNone : it->second;
}

std::string CH264Process::GetPictureTypeText() const { return PictureTypeText(FindRecord("FRM_HDR").GetIntItem(1)); }

std::string CH264Process::ExitFailure() {
    const std::string end = m_child.WaitForExitFailure(kExitWaitMs);
    return end.empty() ? end : platform::FormatText("\r\nThe codec program failed: %s.", end.c_str());
}

bool CH264Process::AdvanceFrame(std::string& log, std::string& report) {
    if (!HasNextFrame()) {
        // The exit is waited for only when no frame is pending; before that the program may still
        // be producing output.
        const std::string failure = ExitFailure();
        if (!failure.empty()) throw H264Error(GetLog(log, true) + failure);
        return false;
    }
    ReadNextFrame();
    report += GetLog(log, true);
    return true;
}

}  // namespace ostrel::h264
