#pragma once
// The QApplication of a widget test suite, on Qt's offscreen platform, with
// the profile and the user's data folder in a scratch folder so that no
// test touches the user's.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <cstdlib>

namespace ostrel::test {

inline QApplication& QtApp() {
    static int argc = 1;
    static char name[] = "ostrel-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // OSTREL_TEST_PLATFORM=xcb runs a suite on a display (Xvfb), to photograph it.
        const QByteArray platform = qgetenv("OSTREL_TEST_PLATFORM");
        qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
        static QString profile = QDir::tempPath() + "/ostrel-test-profile-" + QString::number(QCoreApplication::applicationPid());
        // The user's data folder too: a first start makes folders there.
        qputenv("XDG_DATA_HOME", (profile + "/data").toLocal8Bit());
        // Without a session's runtime folder Qt makes one in the temporary
        // folder and leaves it there: the profile holds it instead.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QString runtime = profile + "/runtime";
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        }
        auto* a = new QApplication(argc, argv);
        QApplication::setOrganizationName("Norvane");
        QApplication::setApplicationName("Ostrel");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile);
        std::atexit([] { QDir(profile).removeRecursively(); });
        return a;
    }();
    return *app;
}

// The profile file the tests' QSettings write.
inline QString ProfileFile() {
    QtApp();
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel").fileName();
}

// Writes all four folders of the profile as `folder`, so that a start asks
// for nothing.
inline void WriteProfileFolders(const QString& folder) {
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel");
    for (const char* key : {"imageDir", "tableDir", "codebookDir", "userDir"})
        profile.setValue(QString("Settings/") + key, folder);
}

}  // namespace ostrel::test
