#pragma once
// A CDib as a QImage (a deep copy, top row first), for drawing and printing.
#include <QImage>

class CDib;

QImage DibToQImage(const CDib& dib);
