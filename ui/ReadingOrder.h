#pragma once
// Tab order in reading order: a page's controls are walked row by row, top
// to bottom and left to right in each row, each group box's controls in
// one go, whatever order the page created them in.
#include <vector>

class QWidget;

// The controls inside `container` that Tab stops at, in reading order (from
// its layout, laid out first; a hidden container counts, hidden controls
// inside it do not).
std::vector<QWidget*> TabStopsInReadingOrder(QWidget* container);
// Makes Tab walk `stops` in their order, entering them after `before`.
void ChainTabStops(QWidget* before, const std::vector<QWidget*>& stops);
