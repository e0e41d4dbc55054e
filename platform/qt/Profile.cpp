#include "platform/qt/Profile.h"

#include <QSettings>

namespace ostrel::platform {
namespace {
QSettings Profile() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel"); }

std::string Read(QSettings& profile, const char* key) {
    return profile.value(QString("Settings/") + key).toString().toStdString();
}
void Write(QSettings& profile, const char* key, const std::string& value) {
    profile.setValue(QString("Settings/") + key, QString::fromStdString(value));
}
}  // namespace

void LoadSettings(UserSettings& s) {
    QSettings profile = Profile();
    s.imageDir = Read(profile, "imageDir");
    s.tableDir = Read(profile, "tableDir");
    s.codebookDir = Read(profile, "codebookDir");
    s.userDir = Read(profile, "userDir");
    s.h264EncExePath = Read(profile, "H264EncExePath");
    s.h264EncCftPath = Read(profile, "H264EncCftPath");
    s.h264DecExePath = Read(profile, "H264DecExePath");
    s.h264DecCftPath = Read(profile, "H264DecCftPath");
}

void SaveFolders(const UserSettings& s) {
    QSettings profile = Profile();
    Write(profile, "imageDir", s.imageDir);
    Write(profile, "tableDir", s.tableDir);
    Write(profile, "codebookDir", s.codebookDir);
    Write(profile, "userDir", s.userDir);
    profile.sync();
}

void SaveCodecPaths(const UserSettings& s) {
    QSettings profile = Profile();
    Write(profile, "H264EncExePath", s.h264EncExePath);
    Write(profile, "H264EncCftPath", s.h264EncCftPath);
    Write(profile, "H264DecExePath", s.h264DecExePath);
    Write(profile, "H264DecCftPath", s.h264DecCftPath);
    profile.sync();
}

QStringList LoadRecentFiles() {
    QSettings profile = Profile();
    QStringList files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = profile.value(QString("Recent File List/File%1").arg(i)).toString();
        if (!file.isEmpty()) files << file;
    }
    return files;
}

void SaveRecentFiles(const QStringList& files) {
    QSettings profile = Profile();
    profile.remove("Recent File List");
    for (int i = 0; i < files.size() && i < kRecentFileCount; ++i)
        profile.setValue(QString("Recent File List/File%1").arg(i + 1), files[i]);
    profile.sync();
}

}  // namespace ostrel::platform
