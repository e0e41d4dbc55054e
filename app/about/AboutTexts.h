#pragma once
// The words of the about box and the welcome window, kept in one place.
#include <string>
#include <vector>

namespace ostrel::about {

// Release information: the program and its version.
std::string ReleaseText();
// The makers' notice.
std::string NoticeText();
// The welcome window's message and its release notice.
std::string WelcomeText();
std::string WelcomeReleaseText();

// The credits roll, one entry per line; the last character of a line is its
// style code (see CreditsRoll.h), and it ends with the program's logo.
const std::vector<std::string>& StandardCreditsTable();

}  // namespace ostrel::about
