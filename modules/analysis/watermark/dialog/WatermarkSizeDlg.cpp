/*
 * Lays out two edit boxes and copies their texts into the page's members on every edit before
 * telling the owner.
 */
#include "modules/analysis/watermark/dialog/WatermarkSizeDlg.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

CWatermarkSizeDlg::CWatermarkSizeDlg(QWidget* parent) : QWidget(parent) {
    widthEdit = new QLineEdit(widthText, this);
    heightEdit = new QLineEdit(heightText, this);
    auto* form = new QFormLayout;
    form->addRow("Width", widthEdit);
    form->addRow("Height", heightEdit);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    // Connected after the opening texts are in place, so construction sends no message. Both boxes
    // share one handler, which rereads the pair and so need not know which box changed.
    connect(widthEdit, &QLineEdit::textChanged, this, &CWatermarkSizeDlg::OnEditChange);
    connect(heightEdit, &QLineEdit::textChanged, this, &CWatermarkSizeDlg::OnEditChange);
    adjustSize();
}

void CWatermarkSizeDlg::OnEditChange() {
    widthText = widthEdit->text();
    heightText = heightEdit->text();
    SendPageMessage(this, kMsgWatermarkSize);
}
