#pragma once
// Gives the picture core the openers of compressed streams: MPEG documents
// open with the first picture of their stream.
void RegisterStreamOpeners();
