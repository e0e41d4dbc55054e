#pragma once
// Token readers of the table files (.sqt, .sqp, .fcs): whitespace-separated
// words, with comments running from a word containing "/*" to the next word
// containing "*/" (a single word like "/*x*/" opens and closes at once).
#include <cstddef>
#include <cstdio>

// A read of the file that failed: no end of the file, but a failure whose
// reason errno holds (the file's error indicator is set too).
inline constexpr int kTokenReadFailed = -2;

// Each returns 1 when a token was read, 0 when the next word is not a token
// of that kind (the word stays unread), EOF when the file ends first, and
// kTokenReadFailed when a read fails (a read interrupted by a signal is
// made again). Numbers must fill their whole word; a NaN is not a number
// here.
int ScanFloat(FILE* f, float* out);
int ScanInt(FILE* f, int* out);
// Copies at most outSize - 1 characters and a terminating zero; a longer word
// is still consumed whole and *truncated (when given) tells so.
int ScanString(FILE* f, char* out, size_t outSize, bool* truncated = nullptr);

#include <string>

// Largest count of levels, rows, taps or table entries a table file may
// declare; larger counts are taken as a broken file, not as a request for
// memory.
inline constexpr int kMaxTableEntries = 65536;

// The one message of a failed table read: the routine's text, then the file.
// When `file` is given and a read of it failed, the message is the read's
// instead: kTableReadFailed, then the file and the system's reason, so a
// failed read is never taken for a broken file. Called at once after the
// scanner that failed, while errno holds the reason.
void ReportTableFile(const char* text, const std::string& path, FILE* file = nullptr);
inline constexpr const char* kTableReadFailed = "Cannot read the table file";

// Opens a table file for the scanners (an interrupted open is made again):
// the file, or null with errno holding the reason.
FILE* OpenTableFile(const std::string& path);
// The message of a table file that could not be opened: the routine's
// text and the file, and the system's reason when the file is there but
// could not be opened (a folder that may not be searched, a file that may
// not be read, a failing disk), so that it is not taken for a missing one.
void ReportTableOpen(const char* text, const std::string& path, int error);
