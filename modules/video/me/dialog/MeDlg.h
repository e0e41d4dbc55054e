#pragma once
// CMeDlg: the motion-estimation module's dialog. Six pages (Hierarchy,
// Search, Block, Max.Displ., N-Step, Video); the Max.Displ. and N-Step
// pages are swapped for the variant of the chosen level count, and only the
// one the search method uses is enabled. Apply runs MeApply over the
// document's BMP or YUV sequence and shows the three results of every frame;
// the vector fields stay stored for Show Again until a setting changes or
// the dialog is cancelled.
#include "modules/video/me/MeApply.h"
#include "modules/video/me/MeSettings.h"
#include "ui/ModuleDialog.h"

class CMeChoicePage;
class CMeVideoPage;

// Tab indices.
inline constexpr int kMeTabHierarchy = 0;
inline constexpr int kMeTabSearch = 1;
inline constexpr int kMeTabBlock = 2;
inline constexpr int kMeTabMaxDisplacement = 3;
inline constexpr int kMeTabSteps = 4;
inline constexpr int kMeTabVideo = 5;

class CMeDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CMeDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const MeSettings& Settings() const { return settings_; }
    const MeSession& Session() const { return session_; }
    CMeChoicePage* HierarchyPage() const { return hierarchy_; }
    CMeChoicePage* SearchPage() const { return search_; }
    CMeChoicePage* BlockPage() const { return block_; }
    CMeChoicePage* MaxDisplacementPage() const { return maxDisplacement_; }
    CMeChoicePage* StepsPage() const { return steps_; }
    CMeVideoPage* VideoPage() const { return video_; }

protected:
    void OnInitDialog() override;
    void OnApply() override;  // OnMeApply
    void reject() override;   // OnCancel: also releases the stored fields

private:
    void AdaptBlockSizes();
    void ChangeSearchMethod();
    void ChangeLevels();

    MeSettings settings_;
    MeSession session_;
    CMeChoicePage* hierarchy_ = nullptr;
    CMeChoicePage* search_ = nullptr;
    CMeChoicePage* block_ = nullptr;
    CMeChoicePage* maxDisplacement_ = nullptr;
    CMeChoicePage* steps_ = nullptr;
    CMeVideoPage* video_ = nullptr;
};
