#pragma once
// The Window menu's "More Windows..." dialog: every picture window by its
// title, the active one selected; OK (or a double click) picks one.
#include <QDialog>
#include <QList>

class QListWidget;
class QMdiSubWindow;

class CSelectWindowDlg : public QDialog {
    Q_OBJECT
public:
    CSelectWindowDlg(const QList<QMdiSubWindow*>& windows, QMdiSubWindow* active, QWidget* parent = nullptr);

    QListWidget* List() const { return list_; }
    // The window chosen, or null.
    QMdiSubWindow* Chosen() const;

private:
    QList<QMdiSubWindow*> windows_;
    QListWidget* list_;
};
