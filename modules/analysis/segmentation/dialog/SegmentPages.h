#pragma once
// The segmentation dialog's tab pages. Each keeps the values its controls
// stand for and calls its dialog when one changes (these pages have no
// message numbers).
#include <QWidget>

#include "modules/analysis/segmentation/SegmentSettings.h"

class CChoiceGroup;
class CSegmentDlg;
class QCheckBox;

// "Action": the action ("Erosion", "Dilation", "Morph Grad", "Watersheds")
// and the structuring element ("3x3", "5x5", "7x7").
class CSegmentActionDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSegmentActionDlg(CSegmentDlg* owner, QWidget* parent = nullptr);
    SegmentAction action = SegmentAction::Erosion;
    int radius = 2;

    CChoiceGroup* actions;
    CChoiceGroup* elements;
};

// "Markers": the marker mode ("None", "Manual", "Automatic") and the
// H-parameter ("20" ... "50"); both start greyed.
class CSegmentMarkersDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSegmentMarkersDlg(CSegmentDlg* owner, QWidget* parent = nullptr);
    MarkerMode markerMode = MarkerMode::None;
    int hParameter = 20;

    CChoiceGroup* modes;
    CChoiceGroup* hParameters;
};

// "Output": which pictures a watershed shows; all three start greyed.
class CSegmentOutputDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSegmentOutputDlg(CSegmentDlg* owner, QWidget* parent = nullptr);
    bool showSegmented = true;
    bool showLines = false;
    bool showMosaic = false;

    QCheckBox* segmentedBox;
    QCheckBox* linesBox;
    QCheckBox* mosaicBox;
};
