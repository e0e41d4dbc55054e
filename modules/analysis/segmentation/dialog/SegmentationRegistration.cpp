/*
 * Registers the factory for the segmentation dialog and routes marker clicks to the one belonging
 * to the clicked document.
 */
#include "modules/analysis/segmentation/dialog/SegmentationRegistration.h"

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "modules/analysis/segmentation/dialog/SegmentDlg.h"

void RegisterSegmentationModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Segmentation, [](QWidget* parent) { return new CSegmentDlg(parent); });
    ostrel::doc::SetMarkerClickHandler([](CDibDoc* doc, int x, int y, int width, int height) {
        // A null document, or one without this dialog, gives a null pointer and the click is
        // ignored.
        if (auto* dialog = qobject_cast<CSegmentDlg*>(doc ? doc->ModuleDialog(ModuleSlot::Segmentation) : nullptr))
            dialog->ToggleMarker(x, y, width, height);
    });
}
