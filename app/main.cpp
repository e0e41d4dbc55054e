// The program's entry: Qt's application, then ours.
#include <QApplication>

#include "app/ModuleRegistration.h"
#include "app/OstrelApp.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"
#include "platform/qt/QtMessageBox.h"

int main(int argc, char* argv[]) {
    ostrel::platform::OpenStandardDescriptors();
    // Ended by a signal while saving or running a codec, the program leaves no temporary.
    ostrel::platform::RemoveTemporariesOnSignals();
    QApplication qt(argc, argv);
    QApplication::setOrganizationName("Norvane");
    QApplication::setApplicationName("Ostrel");
    ostrel::platform::InstallQtMessageBoxes();
    RegisterModules();

    COstrelApp app;
    if (!app.InitInstance(QApplication::arguments())) return 1;
    const int result = qt.exec();
    app.ExitInstance();
    return result;
}
