#include "platform/qt/Profile.h"

#include <QSettings>

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "platform/FileReading.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace ostrel::platform {
namespace {
QSettings Profile() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel"); }

// Why the profile at `path` could not be read or written. QSettings tells
// only the kind of failure; for access the system is asked again.
std::string ProfileReason(const QSettings& profile, bool writing) {
    if (profile.status() == QSettings::FormatError) return "it is not in the profile's format";
    const std::string path = profile.fileName().toStdString();
    int err = writing ? 0 : ReadableFileError(path);
    if (writing) {
        // The profile is saved under a new name in its folder and renamed
        // over the old one: the folder must take it, and the file be no folder.
        const std::string folder = FolderOf(path);
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) err = errno;
        else if (ExamineError(path) == 0 && ReadableFileError(path) == EISDIR) err = EISDIR;
        else if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) err = errno;
    }
    return err ? SystemReason(err) : writing ? "it could not be written" : "it could not be read";
}

// A profile that could not be read or saved is said once per run for each
// text: the next save would only say it again.
void SayProfileFailure(const QSettings& profile, bool writing) {
    if (profile.status() == QSettings::NoError) return;
    const std::string text = FormatText(writing ? "The profile %s could not be saved: %s"
                                                : "The profile %s could not be read: %s",
                                        profile.fileName().toStdString().c_str(),
                                        ProfileReason(profile, writing).c_str());
    static std::mutex lock;
    static std::set<std::string> said;
    {
        std::lock_guard<std::mutex> held(lock);
        if (!said.insert(text).second) return;
    }
    ShowMessage(text, Buttons::Ok, Icon::Warning);
}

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
    SayProfileFailure(profile, false);
}

template <size_t N>
void Write(const Key (&keys)[N], const UserSettings& s) {
    QSettings profile = Profile();
    for (const Key& key : keys) profile.setValue(QString("Settings/") + key.name, QString::fromStdString(s.*key.value));
    profile.sync();
    SayProfileFailure(profile, true);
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
    SayProfileFailure(profile, false);  // its values are read when it is made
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
    SayProfileFailure(profile, true);
}

}  // namespace ostrel::platform
