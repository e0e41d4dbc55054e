#pragma once
// CPredictionModelChoices: a group box with the four neighbourhood pictures
// of the prediction models side by side and a push-like radio button under
// each, models 1 to 4 from left to right. Each picture shows the current
// pixel x and the neighbours its model uses: 1 the left one; 2 left and
// upper; 3 left, upper-left and upper; 4 those and the upper-right one.
#include <QGroupBox>
#include <QPixmap>

class CChoiceGroup;

// The neighbourhood picture of a model (1..4).
QPixmap NeighbourhoodPicture(int model);

class CPredictionModelChoices : public QGroupBox {
    Q_OBJECT
public:
    // Opens with `model` checked.
    CPredictionModelChoices(const QString& title, int model, QWidget* parent = nullptr);

    int model;              // the checked model, 1..4
    CChoiceGroup* buttons;  // "1" .. "4"

signals:
    void chosen(int model);
};
