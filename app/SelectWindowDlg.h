#pragma once
// The Window menu's "More Windows..." dialog: every picture window by its
// title, the active one selected; OK (or a double click) picks one. A
// window closed while the list is open leaves it, and is never picked.
#include <QDialog>
#include <QList>
#include <QPointer>

class QListWidget;
class QMdiSubWindow;

class CSelectWindowDlg : public QDialog {
    Q_OBJECT
public:
    CSelectWindowDlg(const QList<QMdiSubWindow*>& windows, QMdiSubWindow* active, QWidget* parent = nullptr);

    QListWidget* List() const { return list_; }
    // The window chosen, or null (none chosen, or the chosen one closed).
    QMdiSubWindow* Chosen() const;

private:
    // Takes the rows of windows that are gone off the list; when the chosen
    // one was among them, nothing stays chosen.
    void DropVanished();

    QList<QPointer<QMdiSubWindow>> windows_;  // one per row
    QListWidget* list_;
};
