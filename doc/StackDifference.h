#pragma once
// The difference between the picture on the stack and a selected picture
// of the same size: 127 + (stack - selected) per colour byte, stretched so
// that the larger deviation reaches 0 or 254, with its figures.
#include <string>

class CDib;

struct StackDifference {
    double maximum = 0;  // largest deviation from 127, before stretching
    double minimum = 0;  // smallest deviation from 127
    double factor = 1;
    double mean = 0;
    double variance = 0;
    std::string text;  // the information text of the difference window
};

// Writes the difference picture (24-bit, named "DIFF_(stack)_(selected)")
// into `out`. False when the pictures differ in size or are empty.
bool MakeStackDifferencePicture(const CDib& stack, const CDib& selected, CDib& out, StackDifference& figures);
