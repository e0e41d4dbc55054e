#include "app/WelcomeWindow.h"

#include <QMessageBox>

#include "ui/Dialogs.h"

#ifdef OSTREL_HAVE_ABOUT
#include "app/about/AboutDlg.h"
#include "app/about/WelcomeDlg.h"
#endif

void ShowWelcomeWindow(QWidget* mainWindow) {
#ifdef OSTREL_HAVE_ABOUT
    auto* welcome = new CWelcomeDlg(mainWindow);
    // It shows over the main window without taking the keyboard from it:
    // Alt+F opens File at once.
    welcome->setAttribute(Qt::WA_ShowWithoutActivating);
    welcome->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    welcome->show();
#else
    (void)mainWindow;
#endif
}

void RunAboutBox(QWidget* mainWindow) {
#ifdef OSTREL_HAVE_ABOUT
    CAboutDlg about(mainWindow);
    ostrel::ui::RunModal(about);
#else
    QMessageBox box(QMessageBox::Information, "About Ostrel",
                    "Ostrel\nA workbench for teaching image and video compression.", QMessageBox::Ok, mainWindow);
    ostrel::ui::RunModal(box);
#endif
}
