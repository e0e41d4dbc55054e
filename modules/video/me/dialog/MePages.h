#pragma once
// The motion-estimation dialog's tab pages. Five are one column of radio
// choices (CMeChoicePage): Hierarchy, Search, Block, and the Max.Displ. and
// N-Step pages in the variant of the current level count. The Video page
// (CMeVideoPage) holds the loops, frame-by-frame mode and Show Again.
// Each page keeps its value and sends its message only when a click
// changes it (Show Again always sends).
#include <QWidget>
#include <vector>

#include "ui/ChoiceGroup.h"

class QPushButton;

class CMeChoicePage : public QWidget {
    Q_OBJECT
public:
    CMeChoicePage(const char* title, std::vector<LabelledValue<int>> choices, int initial, int message,
                  QWidget* parent = nullptr);

    int value;
    // Checks the choice of a value without reporting it.
    void Select(int chosen);
    void EnableChoice(int chosen, bool enable);
    bool IsChoiceEnabled(int chosen) const;
    CChoiceGroup* Choices() const { return group_; }

private:
    int IndexOf(int chosen) const;
    std::vector<LabelledValue<int>> choices_;
    CChoiceGroup* group_;
    int message_;
};

CMeChoicePage* NewMeHierarchyPage();
CMeChoicePage* NewMeSearchPage();
CMeChoicePage* NewMeBlockPage();
// The variants for one, two or three levels: values are the sums of the
// levels' displacements, or the first level's number of steps.
CMeChoicePage* NewMeMaxDisplacementPage(int levels);
CMeChoicePage* NewMeStepsPage(int levels);

class CMeVideoPage : public QWidget {
    Q_OBJECT
public:
    explicit CMeVideoPage(QWidget* parent = nullptr);

    int loops = 3;
    int frameByFrame = 0;
    int showAgain = 0;

    void EnableShowAgain(bool enable);
    QPushButton* ShowAgainButton() const { return showAgainButton_; }
    CChoiceGroup* Choices() const { return group_; }  // "Frame-by-Frame", "1", "3", "10", "20"

private:
    CChoiceGroup* group_;
    QPushButton* showAgainButton_;
};
