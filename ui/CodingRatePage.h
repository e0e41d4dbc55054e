#pragma once
// CCodingRatePage: the encoder and decoder rate pages of the wavelet
// coders' front ends (SPIHT, EZW, JPEG2000): ten rates in bits per pixel as
// push-like radios in two rows of five, the page keeping the chosen rate.
#include <vector>

#include "ui/ValuePage.h"

// The rates every such page offers, lowest first.
const std::vector<LabelledValue<float>>& CodingRates();

class CCodingRatePage : public CValuePage<float> {
public:
    CCodingRatePage(const QString& title, float start, int message, QWidget* parent = nullptr);

    // A decoder page under its encoder: clears every button, enables the
    // rates up to `encoderRate` (the lowest rate is never disabled), and
    // takes `encoderRate` as its own rate with its button checked. Sends no
    // message.
    void FollowEncoder(float encoderRate);
};
