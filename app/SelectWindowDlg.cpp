#include "app/SelectWindowDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QVBoxLayout>

CSelectWindowDlg::CSelectWindowDlg(const QList<QMdiSubWindow*>& windows, QMdiSubWindow* active, QWidget* parent)
    : QDialog(parent), windows_(windows), list_(new QListWidget) {
    setWindowTitle("Select Window");
    for (QMdiSubWindow* window : windows_) list_->addItem(window->windowTitle());
    list_->setCurrentRow(static_cast<int>(windows_.indexOf(active)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

QMdiSubWindow* CSelectWindowDlg::Chosen() const {
    const int row = list_->currentRow();
    return row >= 0 && row < windows_.size() ? windows_[row] : nullptr;
}
