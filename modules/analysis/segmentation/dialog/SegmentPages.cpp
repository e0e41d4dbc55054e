/*
 * Builds the dialog's pages and keeps their public values in step with the controls. Choice groups
 * are driven by tables pairing each label with its value, which Follow uses both to preselect a
 * button and to translate a click. A value is stored before the owner is called, since the
 * dialog's handlers and Settings read it straight from the page.
 */
#include "modules/analysis/segmentation/dialog/SegmentPages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>
#include <vector>

#include "modules/analysis/segmentation/dialog/SegmentDlg.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"

namespace {

// A button's index is its row in the table, so label and value must move together when rows are
// reordered.
const std::vector<LabelledValue<SegmentAction>> kActionChoices = {{"Erosion", SegmentAction::Erosion},
                                                                  {"Dilation", SegmentAction::Dilation},
                                                                  {"Morph Grad", SegmentAction::MorphGrad},
                                                                  {"Watersheds", SegmentAction::Watersheds}};
// The value is the radius r of a (2r + 1) square: 2 gives 5x5.
const std::vector<LabelledValue<int>> kElementChoices = {{"3x3", 1}, {"5x5", 2}, {"7x7", 3}};
const std::vector<LabelledValue<MarkerMode>> kMarkerChoices = {
    {"None", MarkerMode::None}, {"Manual", MarkerMode::Manual}, {"Automatic", MarkerMode::Automatic}};
const std::vector<LabelledValue<int>> kHParameterChoices = {{"20", 20}, {"25", 25}, {"30", 30}, {"35", 35},
                                                            {"40", 40}, {"45", 45}, {"50", 50}};
constexpr int kElementButtonWidth = 60;
constexpr int kHButtonWidth = 44;
constexpr int kHButtonsPerRow = 4;

// Finds the row holding a value, or -1 when the table lacks it.
template <typename T>
int IndexOf(const std::vector<LabelledValue<T>>& table, T value) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].value == value) return static_cast<int>(i);
    return -1;
}

// A group's clicks set *value from the table; `changed` runs only when the
// value changes.
template <typename T, typename Changed>
void Follow(CChoiceGroup* group, const std::vector<LabelledValue<T>>& table, T* value, QWidget* page,
            Changed changed) {
    // Preselects from the page's default before the signal is connected; radius 2, for instance,
    // checks index 1.
    group->Check(IndexOf(table, *value));
    // The lambda holds the table by reference, so a table passed here must outlive the page, as
    // the constants above do. With the page as context, the connection ends when the page is
    // destroyed, before its value pointer could be used again.
    QObject::connect(group, &CChoiceGroup::clicked, page, [=, &table](int index) {
        const T chosen = table.at(static_cast<size_t>(index)).value;
        // Clicking the button already chosen does nothing. For the marker mode this avoids
        // clearing the map or redrawing the markers picture needlessly.
        if (chosen == *value) return;
        *value = chosen;
        changed();
    });
}

}  // namespace

CSegmentActionDlg::CSegmentActionDlg(CSegmentDlg* owner, QWidget* parent) : QWidget(parent) {
    auto* layout = NewPageLayout(this);
    actions = new CChoiceGroup("Action", LabelsOf(kActionChoices), ChoiceStyle::RadioColumn, 0, this);
    elements = new CChoiceGroup("Struct Element ", LabelsOf(kElementChoices), ChoiceStyle::PushRow,
                                kElementButtonWidth, this);
    layout->addWidget(actions);
    layout->addWidget(elements);
    layout->addStretch();
    Follow(actions, kActionChoices, &action, this, [owner] { owner->OnActionChanged(); });
    Follow(elements, kElementChoices, &radius, this, [owner] { owner->OnElementChanged(); });
    adjustSize();
}

CSegmentMarkersDlg::CSegmentMarkersDlg(CSegmentDlg* owner, QWidget* parent) : QWidget(parent) {
    auto* layout = NewPageLayout(this);
    modes = new CChoiceGroup("Markers Settings", LabelsOf(kMarkerChoices), ChoiceStyle::RadioColumn, 0, this);
    // Seven values at four per row make a row of four and a row of three.
    hParameters = new CChoiceGroup("H-parameter", LabelsOf(kHParameterChoices), ChoiceStyle::PushRow, kHButtonWidth,
                                   this, kHButtonsPerRow);
    layout->addWidget(modes);
    layout->addWidget(hParameters);
    layout->addStretch();
    Follow(modes, kMarkerChoices, &markerMode, this, [owner] { owner->OnMarkerModeChanged(); });
    Follow(hParameters, kHParameterChoices, &hParameter, this, [owner] { owner->OnHParameterChanged(); });
    // The default action is Erosion, which uses no markers; OnActionChanged enables the modes once
    // Watersheds is chosen.
    modes->SetEnabled(false);
    hParameters->SetEnabled(false);
    adjustSize();
}

CSegmentOutputDlg::CSegmentOutputDlg(CSegmentDlg* owner, QWidget* parent) : QWidget(parent) {
    auto* layout = NewPageLayout(this);
    auto* group = new QGroupBox("Output", this);
    auto* boxes = new QVBoxLayout(group);
    // Makes one check box tied to one flag. The click handler copies both pointers, because this
    // helper is gone once the constructor returns.
    const auto box = [&](const char* text, bool* value) {
        auto* check = new QCheckBox(text, group);
        check->setChecked(*value);
        check->setEnabled(false);
        boxes->addWidget(check);
        // QCheckBox emits clicked for user clicks but not for setChecked, so flipping the flag
        // follows the box from their common starting state.
        connect(check, &QCheckBox::clicked, this, [owner, value] {
            *value = !*value;
            owner->OnOutputChanged();
        });
        return check;
    };
    segmentedBox = box("Segmented Image", &showSegmented);
    linesBox = box("Watershed Lines", &showLines);
    mosaicBox = box("Mosaic", &showMosaic);
    layout->addWidget(group);
    layout->addStretch();
    adjustSize();
}
