#include "platform/qt/Profile.h"

#include <QSettings>

namespace ostrel::platform {
namespace {
QSettings Profile() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel"); }

// The keys of section "Settings" and where each value lives.
struct Key {
    const char* name;
    std::string UserSettings::*value;
};
constexpr Key kFolders[] = {{"imageDir", &UserSettings::imageDir},
                            {"tableDir", &UserSettings::tableDir},
                            {"codebookDir", &UserSettings::codebookDir},
                            {"userDir", &UserSettings::userDir}};
constexpr Key kCodecPaths[] = {{"H264EncExePath", &UserSettings::h264EncExePath},
                               {"H264EncCftPath", &UserSettings::h264EncCftPath},
                               {"H264DecExePath", &UserSettings::h264DecExePath},
                               {"H264DecCftPath", &UserSettings::h264DecCftPath}};

template <size_t N>
void Read(const Key (&keys)[N], UserSettings& s) {
    QSettings profile = Profile();
    for (const Key& key : keys)
        s.*key.value = profile.value(QString("Settings/") + key.name).toString().toStdString();
}

template <size_t N>
void Write(const Key (&keys)[N], const UserSettings& s) {
    QSettings profile = Profile();
    for (const Key& key : keys) profile.setValue(QString("Settings/") + key.name, QString::fromStdString(s.*key.value));
    profile.sync();
}
}  // namespace

void LoadSettings(UserSettings& s) {
    Read(kFolders, s);
    Read(kCodecPaths, s);
}

void SaveFolders(const UserSettings& s) { Write(kFolders, s); }
void SaveCodecPaths(const UserSettings& s) { Write(kCodecPaths, s); }

QList<RecentFile> LoadRecentFiles() {
    QSettings profile = Profile();
    QList<RecentFile> files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = profile.value(QString("Recent File List/File%1").arg(i)).toString();
        const int type = profile.value(QString("Recent File Types/File%1").arg(i), 0).toInt();
        if (!file.isEmpty()) files << RecentFile{file, type};
    }
    return files;
}

void SaveRecentFiles(const QList<RecentFile>& files) {
    QSettings profile = Profile();
    profile.remove("Recent File List");
    profile.remove("Recent File Types");
    for (int i = 0; i < files.size() && i < kRecentFileCount; ++i) {
        profile.setValue(QString("Recent File List/File%1").arg(i + 1), files[i].path);
        profile.setValue(QString("Recent File Types/File%1").arg(i + 1), files[i].type);
    }
    profile.sync();
}

}  // namespace ostrel::platform
