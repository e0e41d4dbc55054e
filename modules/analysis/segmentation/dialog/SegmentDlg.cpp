/*
 * Connects the three pages, the kept marker maps and the document's pictures. Page handlers grey
 * out controls and redraw the markers picture, clicks edit the map, and Apply gathers the settings
 * and runs the action. Paths that use the maps after start-up first call FitMarkers, because the
 * document's start picture may have changed size since they were taken.
 */
#include "modules/analysis/segmentation/dialog/SegmentDlg.h"

#include <QCheckBox>

#include "doc/DibDoc.h"
#include "modules/analysis/segmentation/SegmentApply.h"
#include "modules/analysis/segmentation/SegmentPictures.h"
#include "modules/analysis/segmentation/dialog/SegmentPages.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "ui/ChoiceGroup.h"

CSegmentDlg::CSegmentDlg(QWidget* parent) : CModuleDialog(parent, "Morphlogical Segmentation: ") {}

void CSegmentDlg::OnInitDialog() {
    actionPage_ = new CSegmentActionDlg(this);
    markersPage_ = new CSegmentMarkersDlg(this);
    outputPage_ = new CSegmentOutputDlg(this);
    AddPage(actionPage_, "Action");
    AddPage(markersPage_, "Markers");
    AddPage(outputPage_, "Output");
    SetGroupTitle("Set Segmenation Properties");
    segmentCount = 0;
    // Take rather than FitTo, so the grey values are read whatever size the maps had before.
    if (m_pDoc && m_pDoc->StartImage()) markers_.Take(*m_pDoc->StartImage());
    titlePrefix = SegmentTitlePrefix(StartCaption());
}

SegmentSettings CSegmentDlg::Settings() const {
    SegmentSettings s;
    s.action = actionPage_->action;
    s.radius = actionPage_->radius;
    s.markerMode = markersPage_->markerMode;
    s.hParameter = markersPage_->hParameter;
    s.showSegmented = outputPage_->showSegmented;
    s.showLines = outputPage_->showLines;
    s.showMosaic = outputPage_->showMosaic;
    return s;
}

std::string CSegmentDlg::StartCaption() const {
    if (!m_pDoc) return "";
    // The start window's title comes first, then the image's own name; without a document or image
    // the caption is empty.
    if (const CDibFrame* frame = m_pDoc->StartFrame()) return frame->windowTitle().toStdString();
    return m_pDoc->StartImage() ? m_pDoc->StartImage()->name : "";
}

void CSegmentDlg::FitMarkers() {
    if (m_pDoc && m_pDoc->StartImage()) markers_.FitTo(*m_pDoc->StartImage());
}

void CSegmentDlg::OnActionChanged() {
    const bool watersheds = actionPage_->action == SegmentAction::Watersheds;
    markersPage_->modes->SetEnabled(watersheds);
    // The H-parameter needs both conditions, so switching back to Watersheds restores it only if
    // Automatic is still chosen.
    markersPage_->hParameters->SetEnabled(watersheds && markersPage_->markerMode == MarkerMode::Automatic);
    for (QCheckBox* box : {outputPage_->segmentedBox, outputPage_->linesBox, outputPage_->mosaicBox})
        box->setEnabled(watersheds);
}

void CSegmentDlg::OnMarkerModeChanged() {
    const MarkerMode mode = markersPage_->markerMode;
    if (m_pDoc && m_pDoc->StartImage()) {
        FitMarkers();
        if (mode == MarkerMode::Manual) {
            // A grey 24-bit copy, so that painting a block writes whole
            // pixels; markers the map still holds show white.
            CDib& result2 = m_pDoc->ResultImage(2);
            result2.Copy(*m_pDoc->StartImage());
            // IntImageToDib refuses a picture whose length is not W x H, which is why FitMarkers
            // has to run before this.
            IntImageToDib(result2, markers_.MarkedPicture());
            result2.title = titlePrefix + kMarkersTitle;
            m_pDoc->DisplayResults(false, true, false, "", "", "");
        } else {
            // Choosing None or Automatic discards the markers placed by hand, so returning to
            // Manual starts with an empty map.
            markers_.ClearMarkers();
            m_pDoc->DisplayResults(false, false, false, "", "", "");
        }
    }
    // The action is not tested here: the mode buttons are themselves enabled only for Watersheds.
    markersPage_->hParameters->SetEnabled(mode == MarkerMode::Automatic);
}

void CSegmentDlg::ToggleMarker(int x, int y, int viewWidth, int viewHeight) {
    if (actionPage_->action != SegmentAction::Watersheds && markersPage_->markerMode != MarkerMode::Manual) return;
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    // The click is scaled by the maps' size, so they must match the start picture before it is
    // located.
    FitMarkers();
    if (markers_.ToggleMarker(x, y, viewWidth, viewHeight, *m_pDoc->StartImage(), m_pDoc->ResultImage(2))) {
        m_pDoc->ResultImage(2).title = titlePrefix + kMarkersTitle;  // also when the click made the picture anew
        m_pDoc->DisplayResults(false, true, false, "", "", "");
    }
}

void CSegmentDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const CDib& start = *m_pDoc->StartImage();
    // SegmentApply reads the marker map alongside the start picture and expects equal sizes.
    FitMarkers();
    SegmentRun run = ostrel::RunWithWaitCursor([&] {
        // The previous count goes in and the run's count replaces it below, so the figure carries
        // over from one run to the next.
        return SegmentApply(Settings(), start, StartCaption(), titlePrefix, markers_, segmentCount,
                            m_pDoc->ResultImage(2));
    });
    segmentCount = run.figures.segmentCount;
    if (!run.Done() || run.figures.outputs.empty()) {
        ostrel::ShowModuleRun(this, nullptr, run);  // the report alone
        return;
    }
    // Each output in its own result window 1, the report refreshed with each.
    for (size_t k = 0; k < run.figures.outputs.size(); ++k) {
        // Each pass fills result picture 1 and shows it before the next output is written. With
        // the segmented and mosaic outputs, that is two fill-and-show rounds.
        PutSegmentOutput(&run, k, start, m_pDoc->ResultImage(1));
        ostrel::ShowModuleRun(this, m_pDoc, run);
    }
}
