#pragma once
// CMainFrame: the main window. It covers the screen's work area and cannot
// be resized; it holds the documents' windows, the menus (one set without
// a document, one with), the tool bar and the status bar.
#include <QMainWindow>
#include <QMap>

class COstrelApp;
class CDibDoc;
class CDIbView;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(COstrelApp* app);

    QMdiArea* MdiArea() const { return mdi_; }
    QAction* Action(int command) const { return actions_.value(command); }
    // The document and view of the active picture window, if any.
    CDibDoc* ActiveDocument() const;
    CDIbView* ActiveView() const;

    // Greys what cannot run now (the enable rules of every command).
    void UpdateCommandStates();
    void UpdateRecentFiles();
    // The full title of the active picture window, as the status bar shows it.
    QString ActiveWindowTitle() const;
    // The tool bar's own Save image As button (greyed without a picture).
    QAction* SaveAsButton() const { return saveAsButton_; }
    // The picture windows' pop-up menu for a view.
    void ShowViewMenu(CDIbView* view, const QPoint& at);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* AddCommand(int id, const QString& text, const QString& prompt);
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void RunViewCommand(int command);
    void UpdateCaption();
    void FitToWorkArea();

    COstrelApp* app_;
    QMdiArea* mdi_;
    QMap<int, QAction*> actions_;
    QList<QMenu*> documentMenus_;  // shown only while a document is open
    QMenu* fileMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> documentOnly_;  // File menu items of a document
    QAction* saveAsButton_ = nullptr;
    QLabel* activeTitle_ = nullptr;   // the status bar's pane for the active window's title
};
