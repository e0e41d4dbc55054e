// Shows the about box with its credits roll running, for looking at it
// without the whole program:
//   about_preview [milliseconds] [welcome]
// quits after that long (0 runs until the box is closed); "welcome" also
// presses Show Welcome Screen.
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "app/about/AboutDlg.h"
#include "platform/qt/QtMessageBox.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ostrel::platform::InstallQtMessageBoxes();
    const int runMs = argc > 1 ? QString(argv[1]).toInt() : 0;

    QMainWindow window;
    window.setWindowTitle("Ostrel");
    window.resize(900, 700);
    window.show();

    CAboutDlg about(&window);
    about.show();
    about.CreditsButton()->click();
    if (argc > 2 && QString(argv[2]) == "welcome") about.WelcomeButton()->click();
    if (runMs > 0) QTimer::singleShot(runMs, &app, &QApplication::quit);
    QObject::connect(&about, &QDialog::finished, &app, &QApplication::quit);
    return app.exec();
}
