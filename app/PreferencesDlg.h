#pragma once
// The Preferences dialog: one tab, "Directories", where the user picks the
// four folders every module reads. OK insists on all four; Apply takes
// them as they are; Cancel keeps what the last Apply gave.
#include <QDialog>
#include <QLabel>
#include <array>

#include "platform/Settings.h"
#include "ui/XTabCtrl.h"

class CDirectoriesDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDirectoriesDlg(QWidget* parent = nullptr);

    enum Folder { Images, Tables, Codebook, UserOutput };
    // The page's four folders, each ending with '/' once picked.
    std::array<std::string, 4> folders;

    void Load(const ostrel::UserSettings& settings);
    void Store(ostrel::UserSettings& settings) const;
    // Fills the fields that are still empty with the proposed folders.
    void Propose(const ostrel::UserSettings& proposal);
    // A Browse button: the folder picker, starting at the field's folder
    // (home when it is empty), then the folder shown and kept.
    void Browse(Folder folder);
    QString ShownText(Folder folder) const { return shown_[folder]->text(); }

private:
    void Show(int folder);

    std::array<QLabel*, 4> shown_{};
};

class CPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPreferencesDlg(QWidget* parent = nullptr);

    CDirectoriesDlg* Page() const { return page_; }
    // OK: checks images, tables, codebook, user output in that order.
    void OnOK();
    void OnApply();

private:
    CXTabCtrl* tabs_;
    CDirectoriesDlg* page_;
};
