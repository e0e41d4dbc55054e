#pragma once
// Window > Tile and Cascade: the picture windows arranged in the part of
// the workspace that the module column at its right leaves free, so that
// no window lies under a module dialog.
#include <QRect>
#include <vector>

class QMdiArea;
class QWidget;

// How far each window of a cascade lies below and right of the one before:
// a caption with its frame.
int CascadeStep(const QWidget& window);

// The workspace without the module column, in the area's viewport coordinates.
QRect FreeWorkspace(const QMdiArea& area);

// `count` cells in rows and columns that fill `free` (as many columns as
// rows, or one more).
std::vector<QRect> TileCells(int count, const QRect& free);

// Tiles the visible picture windows over the free part, in the order they
// were opened; a window keeps its own size rules and is moved back inside
// the free part when it is larger than its cell.
void TileWindows(QMdiArea& area);
// Cascades them from the free part's top-left corner, each one caption
// further down and right, keeping their sizes (a window larger than the
// free part is made smaller); a window that would leave the free part
// starts the cascade again at the top.
void CascadeWindows(QMdiArea& area);
