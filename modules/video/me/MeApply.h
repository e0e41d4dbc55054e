#pragma once
// The motion-estimation module's Apply without a window: block matching
// between consecutive frames of a sequence, the statistics table, the three
// result pictures of every frame, loops and Show Again over the stored
// vector fields. The sequence, the display and the key poll come from the
// caller, so the run is the same in the program and in tests.
#include <functional>
#include <string>
#include <vector>

#include "modules/common/ModuleRun.h"
#include "modules/video/me/MeSettings.h"
#include "toolkit/VectorField.h"

class CDib;

// The frames of a sequence, delivered into the start picture.
class MeFrameSource {
public:
    virtual ~MeFrameSource() = default;
    // Makes the start picture hold frame 1; false after a message.
    virtual bool First() = 0;
    // Loads frame k (k >= 2) into the start picture; false past the end.
    virtual bool Load(int k) = 0;
    // Back to frame 1 after a pass.
    virtual void Rewind() = 0;
    // Raw YUV sequences: the frame number goes into titles and a key press
    // may interrupt the run.
    virtual bool IsYuv() const = 0;
    // A frame could not be read (its reader said why): the pass ended there
    // and no later pass reads it again.
    virtual bool ReadFailed() const { return false; }
};

// A raw YUV or Y sequence: the file is the start picture's path, and every
// frame is converted into the start picture's bits.
class MeYuvSource : public MeFrameSource {
public:
    explicit MeYuvSource(CDib& start);
    ~MeYuvSource() override;
    bool First() override;
    bool Load(int k) override;
    void Rewind() override;
    bool IsYuv() const override { return true; }
    bool ReadFailed() const override { return readFailed_; }

private:
    bool Read(int k);
    CDib& start_;
    bool readFailed_ = false;
    std::string path_;
    struct Reader;
    Reader* reader_;
};

struct MeHooks {
    // The report after each table row of a computing pass.
    std::function<void(const std::string& report)> showReport;
    // Shows the three result pictures with their information texts.
    std::function<void(const std::string& prediction, const std::string& frameDifference,
                       const std::string& mcDifference)>
        display;
    // Takes one pending key press, if any (polled between frames of YUV runs).
    std::function<bool()> keyPressed;
};

// Information texts of the three results.
extern const char* const kMeInfoPrediction;
extern const char* const kMeInfoFrameDifference;
extern const char* const kMeInfoMcDifference;

// The frame-table header the report gets in a computing pass.
extern const char* const kMeTableHeader;

// Frames whose fields a run keeps before it says the sequence is long; later
// fields are kept too.
inline constexpr int kMeFieldTableSize = 1000;

// What a run counted.
struct MeFigures {
    int framesEstimated = 0;  // frames whose vectors the computing pass estimated
};

class MeSession;

// Runs the settings over the sequence; results 1..3 receive the prediction
// with vectors, the frame difference and the motion-compensated difference
// of each frame, shown through hooks.display as each frame is done (the
// record says so: shownDuringRun). The session keeps the vector fields
// between runs; with showAgain set every pass replays them and the run
// gives no report (the box keeps the estimating run's). Failed when it
// could not run (after its message).
ostrel::ModuleRun<MeFigures> MeApply(MeSession* session, const MeSettings& settings, CDib& start, CDib* results[3],
                                     MeFrameSource& source, const MeHooks& hooks);

// The vector fields of the last estimating run, kept for Show Again.
class MeSession {
public:
    MeSession() = default;
    ~MeSession() { ReleaseFields(); }
    MeSession(const MeSession&) = delete;
    MeSession& operator=(const MeSession&) = delete;

    void ReleaseFields();
    int StoredCount() const { return stored_; }
    const VF* StoredField(int i) const { return i >= 0 && i < stored_ ? fields_[i] : nullptr; }

private:
    friend ostrel::ModuleRun<MeFigures> MeApply(MeSession*, const MeSettings&, CDib&, CDib*[3], MeFrameSource&,
                                                const MeHooks&);
    std::vector<VF*> fields_;  // entry k - 2 for frame k
    int stored_ = 0;
};
