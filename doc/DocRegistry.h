#pragma once
// What the document layer needs from the layers above it, filled by the
// application at start-up: the windows documents live in, the module
// dialogs by slot, and the handler of a click into a segmentation result.
// The document never includes a module.
#include <functional>

#include "doc/ModuleSlots.h"

class CDib;
class CDibDoc;
class CModuleDialog;
class QMdiArea;
class QPoint;
class QWidget;

namespace ostrel::doc {

// A new, not yet initialised module dialog owned by `parent`.
using ModuleFactory = std::function<CModuleDialog*(QWidget* parent)>;
// A click at (x, y) in a view of drawn size width x height.
using MarkerClickHandler = std::function<void(CDibDoc* doc, int x, int y, int width, int height)>;

struct Host {
    QWidget* mainWindow = nullptr;  // owner of module dialogs
    QMdiArea* mdiArea = nullptr;    // where document windows open
    CDib* appStartImage = nullptr;  // the application's start image
    std::function<void()> fileNew;  // opens a new document from the start image
    std::function<void()> settings;  // runs the Preferences dialog
    // Shows the picture windows' pop-up menu for a view at a screen position.
    std::function<void(QWidget* view, const QPoint& at)> contextMenu;
};

Host& DocumentHost();

void RegisterModule(ModuleSlot slot, ModuleFactory factory);
bool HasModule(ModuleSlot slot);
CModuleDialog* CreateModule(ModuleSlot slot, QWidget* parent);

void SetMarkerClickHandler(MarkerClickHandler handler);
const MarkerClickHandler& MarkerClick();

}  // namespace ostrel::doc
