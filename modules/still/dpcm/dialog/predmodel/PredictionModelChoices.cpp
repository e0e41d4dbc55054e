#include "modules/still/dpcm/dialog/predmodel/PredictionModelChoices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <vector>

#include "ui/ChoiceGroup.h"

namespace {

const std::vector<LabelledValue<int>> kModels = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};
constexpr int kButtonWidth = 46;  // four fit the dialog's column
constexpr int kCell = 12;         // side of one pixel of the picture

}  // namespace

QPixmap NeighbourhoodPicture(int model) {
    // Two rows of three pixels: NW N NE over W x and an empty one.
    QPixmap picture(3 * kCell + 1, 2 * kCell + 1);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    struct Cell {
        int row, col, fromModel;  // used by models >= fromModel
    };
    static constexpr Cell kNeighbours[] = {{1, 0, 1}, {0, 1, 2}, {0, 0, 3}, {0, 2, 4}};  // W N NW NE
    for (const Cell& c : kNeighbours)
        if (model >= c.fromModel) painter.fillRect(c.col * kCell, c.row * kCell, kCell, kCell, Qt::darkGray);
    painter.setPen(Qt::black);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) painter.drawRect(col * kCell, row * kCell, kCell, kCell);
    painter.drawText(QRect(kCell, kCell, kCell, kCell), Qt::AlignCenter, "x");
    return picture;
}

CPredictionModelChoices::CPredictionModelChoices(const QString& title, int initial, QWidget* parent)
    : QGroupBox(title, parent), model(initial) {
    auto* pictures = new QHBoxLayout;
    for (const auto& entry : kModels) {
        auto* label = new QLabel(this);
        label->setPixmap(NeighbourhoodPicture(entry.value));
        label->setAlignment(Qt::AlignCenter);
        pictures->addWidget(label);
    }
    // The buttons' own box is flat and untitled: this box frames both rows.
    buttons = new CChoiceGroup(QString(), LabelsOf(kModels), ChoiceStyle::PushRow, kButtonWidth, this);
    buttons->setFlat(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(pictures);
    layout->addWidget(buttons);
    for (size_t i = 0; i < kModels.size(); ++i)
        if (kModels[i].value == initial) buttons->Check(static_cast<int>(i));
    connect(buttons, &CChoiceGroup::clicked, this, [this](int index) {
        model = kModels.at(static_cast<size_t>(index)).value;
        emit chosen(model);
    });
}
