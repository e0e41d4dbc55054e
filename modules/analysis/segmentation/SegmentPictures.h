#pragma once
// Between the document's pictures and the int pictures the operators work
// on (row 0 on top), by the picture's real depth through the matrix
// conversions.
#include <vector>

class CDib;

// The picture's grey values, W x H ints (empty without a picture). Rows
// padded beyond their pixels bring the matrix layer's information box.
std::vector<int> DibToIntImage(const CDib& dib);

// The low 8 bits of each int into all three bytes of its pixel (256 shows
// as 0); a picture that is not 24-bit becomes 24-bit grey first. False,
// with the picture unchanged, when `in` does not hold W x H values.
bool IntImageToDib(CDib& dib, const std::vector<int>& in);
