#pragma once
// The JPEG2000 dialog's pages. Each keeps the typed values of its controls
// and sends its message to the dialog: a button when it changes the value,
// a check box on every click.
#include <QWidget>

#include "ui/CodingRatePage.h"
#include "ui/ValuePage.h"

class QCheckBox;
class QComboBox;
class QLabel;

class CJpeg2000EncodeDlg : public CCodingRatePage {
public:
    explicit CJpeg2000EncodeDlg(QWidget* parent = nullptr);
};

class CJpeg2000DecodeDlg : public CCodingRatePage {
public:
    explicit CJpeg2000DecodeDlg(QWidget* parent = nullptr);
};

// "Lossless quant." and "SNR layers" above the code block sizes 4 .. 64.
class CJpeg2000QuantDlg : public CValuePage<int> {
public:
    explicit CJpeg2000QuantDlg(QWidget* parent = nullptr);
    int lossless = 0;
    int snrLayers = 0;
    QCheckBox* losslessBox;
    QCheckBox* snrBox;
};

// Buttons "2" .. "9" for 1 .. 8 levels, and the filter bank switch.
class CJpeg2000LevelsDlg : public CValuePage<int> {
public:
    explicit CJpeg2000LevelsDlg(QWidget* parent = nullptr);
    int filterBank = 0;
    QCheckBox* filterBankBox;
};

// A switch above a group of choices that it enables; switching on checks
// the `whenOn` choice. The choices keep their last button when switched off.
template <typename T>
class CSwitchedValuePage : public CValuePage<T> {
public:
    CSwitchedValuePage(const QString& title, const QString& checkText, typename CValuePage<T>::Setup setup, T whenOn,
                       QWidget* parent);
    int on = 0;
    QCheckBox* box;
};

// "Image tiling" and the tile sizes 16 .. 128 (size -1 until chosen).
class CJpeg2000TilingDlg : public CSwitchedValuePage<int> {
public:
    explicit CJpeg2000TilingDlg(QWidget* parent = nullptr);
};

// "Exponential visual weighing" and the exponents 0.3 .. 0.7 (-1 until chosen).
class CJpeg2000VismaskDlg : public CSwitchedValuePage<float> {
public:
    explicit CJpeg2000VismaskDlg(QWidget* parent = nullptr);
};

// Circular-region boosting: a switch and two lists, radius and factor.
class CJpeg2000BoostDlg : public QWidget {
public:
    explicit CJpeg2000BoostDlg(QWidget* parent = nullptr);
    int on = 0;
    float radius = 0.2f;
    int factor = 5;
    QCheckBox* box;
    QLabel* radiusLabel;
    QComboBox* radiusList;
    QLabel* factorLabel;
    QComboBox* factorList;

private:
    void EnableLists(bool enable);
};

// Scalable decoding: the spatial-scaling switch with the factors 2, 4, 8
// (scaling 1 .. 3, 0 while off), and the decoding option the dialog reads.
class CJpeg2000ScalableDlg : public CValuePage<int> {
public:
    explicit CJpeg2000ScalableDlg(QWidget* parent = nullptr);
    int option;  // decode by rate or by parsing; no control changes it
    QCheckBox* box;
};
