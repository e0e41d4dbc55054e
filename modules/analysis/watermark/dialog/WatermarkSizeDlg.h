#pragma once
// The Size page: a width and a height as two edit boxes ("4" and "4" when
// it opens). On every edit of either box the page keeps both texts and
// sends kMsgWatermarkSize; the owner reads the texts with its own readers
// and fallbacks. The DCT watermarking dialog takes the signature size from
// it, the resize dialog the new picture size.
#include <QString>
#include <QWidget>

class QLineEdit;

class CWatermarkSizeDlg : public QWidget {
    Q_OBJECT
public:
    explicit CWatermarkSizeDlg(QWidget* parent = nullptr);

    QString widthText = "4";
    QString heightText = "4";
    QLineEdit* widthEdit;
    QLineEdit* heightEdit;

private:
    void OnEditChange();
};
