// The first start on an empty profile: the message, then Preferences with
// sensible folders filled in, which OK takes and exit writes to the profile.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>

#include "app/OstrelApp.h"
#include "app/PreferencesDlg.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"

using namespace ostrel::test;

namespace {

// Checks which folders Preferences suggests when the settings are empty, and where its Browse
// button starts looking. The first test points the user's data folder at a temporary directory,
// lets a modal handler copy the proposals and press OK, then compares them with the real
// directories and the saved profile. Folder brings paths to one form for this, with links resolved
// and a slash at the end; a path that does not exist becomes just "/", so a directory that was
// never created fails the comparison.
QString Folder(const std::string& path) { return QFileInfo(QString::fromStdString(path)).canonicalFilePath() + "/"; }

}  // namespace

TEST(FirstStart, PreferencesProposeTheInstallationsAndTheUsersFolders) {
    QtApp();
    QFile::remove(ProfileFile());
    ostrel::Settings() = {};
    TempDir data;
    // Kept so that later tests in the same process get their own value back.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // Must be set before InitInstance, because the output and codebook proposals are built below
    // this folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.Path()));

    std::array<std::string, 4> proposed;
    QStringList purposes;
    ostrel::ui::SetModalHandlerForTesting([&](QDialog& dialog) {
        auto* prefs = qobject_cast<CPreferencesDlg*>(&dialog);
        if (!prefs) return int(QDialog::Rejected);
        // Copied before OK, so these are the untouched proposals and not values changed by
        // accepting them.
        proposed = prefs->Page()->folders;
        for (QLabel* label : prefs->Page()->findChildren<QLabel*>("purpose")) purposes << label->text();
        prefs->OnOK();
        return dialog.result();
    });
    ostrel::platform::MessageRecorder messages;
    {
        COstrelApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{
            "Not all the Default Directories have been specified: please, enter your preferences"});
        app.ExitInstance();
    }
    // The handler refers to locals of this test, so it is removed before they go out of scope.
    ostrel::ui::SetModalHandlerForTesting(nullptr);
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again.
    if (savedDataHome.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", savedDataHome);

    // Images and tables of the source tree the program was built from; output
    // and codebooks made in the user's data folder.
    const QString samples = Folder(SourceDir() + "/data/samples");
    const QString tables = Folder(SourceDir() + "/data/tables");
    // Only the parent goes through Folder; the rest is appended as text, so the expected path
    // stays complete even if the program failed to create the directory.
    const QString output = Folder(data.Path()) + "Ostrel/output/";
    const QString codebooks = Folder(data.Path()) + "Ostrel/codebooks/";
    EXPECT_EQ(QString::fromStdString(proposed[CDirectoriesDlg::Images]), samples);
    EXPECT_EQ(QString::fromStdString(proposed[CDirectoriesDlg::Tables]), tables);
    EXPECT_EQ(Folder(proposed[CDirectoriesDlg::UserOutput]), output);
    EXPECT_EQ(Folder(proposed[CDirectoriesDlg::Codebook]), codebooks);
    EXPECT_TRUE(QFileInfo(output).isDir());
    EXPECT_TRUE(QFileInfo(codebooks).isDir());
    // The count comes first, since an empty list would also pass the check for blank texts.
    EXPECT_EQ(purposes.size(), 4) << "each field says what its folder is for";
    EXPECT_FALSE(purposes.contains(QString()));

    // OK took them; exit wrote them to the profile.
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel");
    EXPECT_EQ(profile.value("Settings/imageDir").toString(), samples);
    EXPECT_EQ(profile.value("Settings/tableDir").toString(), tables);
    EXPECT_EQ(Folder(profile.value("Settings/userDir").toString().toStdString()), output);
    EXPECT_EQ(Folder(profile.value("Settings/codebookDir").toString().toStdString()), codebooks);
}

TEST(FirstStart, BrowseStartsAtTheFieldsFolderOrAtHome) {
    QtApp();
    ostrel::Settings() = {};
    // Only the table folder is set, so the two Browse calls cover both cases: a field with a
    // folder and an empty one that falls back to home.
    ostrel::Settings().tableDir = "/opt/tables/";
    CPreferencesDlg dialog;
    QStringList starts;
    ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
        starts << r.folder;
        // An empty string counts as a cancel, so Browse picks nothing and the handler just records
        // the starting folder.
        return QString();
    });
    dialog.Page()->Browse(CDirectoriesDlg::Tables);
    dialog.Page()->Browse(CDirectoriesDlg::Images);
    ostrel::ui::SetFileHandlerForTesting(nullptr);
    EXPECT_EQ(starts, (QStringList{"/opt/tables/", QDir::homePath()}));
}
