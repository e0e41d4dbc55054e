// The program's entry. The main window grows with the application shell;
// for now it is the empty multiple-document frame.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "platform/qt/QtMessageBox.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Norvane");
    QApplication::setApplicationName("Ostrel");
    ostrel::platform::InstallQtMessageBoxes();

    QMainWindow window;
    window.setWindowTitle("Ostrel");
    window.setCentralWidget(new QMdiArea(&window));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
