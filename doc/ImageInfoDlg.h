#pragma once
// CImageInfoDlg: what Display Image Information shows of one picture:
// name, size, colour depth, displayed size and the information text.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

class CImageInfoDlg : public QDialog {
    Q_OBJECT
public:
    CImageInfoDlg(const QString& name, int height, int width, int bitCount, int displayHeight, int displayWidth,
                  const QString& info, QWidget* parent = nullptr);

    QString InfoText() const;
    QString FieldText(const char* field) const;  // "name", "height", "width", "depth", "dheight", "dwidth"
};
