#pragma once
// CSegmentDlg: the morphological segmentation dialog, with its Action,
// Markers and Output pages. It keeps the start picture's grey values and
// the manual marker map, which clicks into result window 2 toggle.
#include <string>

#include "modules/analysis/segmentation/SegmentMarkers.h"
#include "modules/analysis/segmentation/SegmentSettings.h"
#include "ui/ModuleDialog.h"

class CSegmentActionDlg;
class CSegmentMarkersDlg;
class CSegmentOutputDlg;

class CSegmentDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CSegmentDlg(QWidget* parent = nullptr);

    // The pages' current choices.
    SegmentSettings Settings() const;

    // The page handlers.
    void OnActionChanged();
    void OnElementChanged() {}
    void OnMarkerModeChanged();
    void OnHParameterChanged() {}
    void OnOutputChanged() {}

    // A click at (x, y) into result window 2, which shows its picture at
    // viewWidth x viewHeight.
    void ToggleMarker(int x, int y, int viewWidth, int viewHeight);

    int segmentCount = 0;
    std::string titlePrefix;
    const SegmentMarkers& Markers() const { return markers_; }

    CSegmentActionDlg* ActionPage() const { return actionPage_; }
    CSegmentMarkersDlg* MarkersPage() const { return markersPage_; }
    CSegmentOutputDlg* OutputPage() const { return outputPage_; }

protected:
    void OnInitDialog() override;
    void OnApply() override;  // OnSegmentApply

private:
    std::string StartCaption() const;
    // The maps follow the start picture when its size changed.
    void FitMarkers();

    CSegmentActionDlg* actionPage_ = nullptr;
    CSegmentMarkersDlg* markersPage_ = nullptr;
    CSegmentOutputDlg* outputPage_ = nullptr;
    SegmentMarkers markers_;
};
