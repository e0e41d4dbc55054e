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
