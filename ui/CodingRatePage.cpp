/*
 * Supplies the shared rate table and a page over it that can be brought in line with an encoder's
 * rate.
 */
#include "ui/CodingRatePage.h"

#include <QAbstractButton>

const std::vector<LabelledValue<float>>& CodingRates() {
    static const std::vector<LabelledValue<float>> rates = {
        {"0.05", 0.05f}, {"0.1", 0.1f}, {"0.2", 0.2f}, {"0.3", 0.3f}, {"0.4", 0.4f},
        {"0.5", 0.5f},   {"0.75", 0.75f}, {"1.0", 1.0f}, {"1.5", 1.5f}, {"3.0", 3.0f}};
    return rates;
}

namespace {
constexpr int kRatesPerRow = 5;
constexpr int kRateButtonWidth = 36;  // five fit the dialog's column
}  // namespace

CCodingRatePage::CCodingRatePage(const QString& title, float start, int message, QWidget* parent)
    : CValuePage<float>({title, CodingRates(), start, message, kRateButtonWidth, kRatesPerRow}, parent) {
    Finish();
}

void CCodingRatePage::FollowEncoder(float encoderRate) {
    CChoiceGroup* group = Choices();
    group->UncheckAll();
    // Starts at 1 to leave the lowest rate alone. For 0.3f, the buttons up to 0.3 are enabled and
    // 0.4 and above disabled.
    for (int i = 1; i < group->Count(); ++i) group->Button(i)->setEnabled(Table()[i].value <= encoderRate);
    value = encoderRate;
    // With a negative index no button is checked, though value already holds the rate.
    if (const int index = IndexOf(encoderRate); index >= 0) group->Check(index);
}
