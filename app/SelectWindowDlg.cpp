/*
 * Lists the given windows and answers with the one the user picked, even if windows disappear
 * meanwhile. Row n of the list and entry n of windows_ mean the same window, so both are filled
 * and emptied together. Destruction of a window queues DropVanished, and Chosen checks again for
 * itself.
 */
#include "app/SelectWindowDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QVBoxLayout>

CSelectWindowDlg::CSelectWindowDlg(const QList<QMdiSubWindow*>& windows, QMdiSubWindow* active, QWidget* parent)
    : QDialog(parent), list_(new QListWidget) {
    setWindowTitle("Select Window");
    for (QMdiSubWindow* window : windows) {
        windows_ << window;
        list_->addItem(window->windowTitle());
        // Queued: the pointer is cleared by then, whatever part of the
        // window's destruction emits the signal.
        connect(window, &QObject::destroyed, this, &CSelectWindowDlg::DropVanished, Qt::QueuedConnection);
    }
    // An active window that is not in the list gives index -1, which selects no row.
    list_->setCurrentRow(static_cast<int>(windows.indexOf(active)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

void CSelectWindowDlg::DropVanished() {
    bool chosenGone = false;
    // Runs from the back so that a removal cannot shift a row still to be checked: with rows 1 and
    // 3 of four gone, 3 goes first and 1 keeps its number.
    for (int row = static_cast<int>(windows_.size()) - 1; row >= 0; --row) {
        if (windows_[row]) continue;
        // Tested before takeItem, which moves the current row to a neighbour when it removes the
        // current one.
        chosenGone |= row == list_->currentRow();
        windows_.removeAt(row);
        delete list_->takeItem(row);
    }
    if (chosenGone) list_->setCurrentRow(-1);
}

QMdiSubWindow* CSelectWindowDlg::Chosen() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= windows_.size()) return nullptr;
    QMdiSubWindow* window = windows_[row];
    // A closed window may wait for its deletion a while; it is gone all the same.
    return window && !window->isHidden() ? window : nullptr;
}
