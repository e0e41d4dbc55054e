#pragma once
// Makes the document's Morphological Segmentation command open a
// CSegmentDlg, and sends clicks into result window 2 to its ToggleMarker.
void RegisterSegmentationModule();
