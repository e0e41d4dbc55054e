#pragma once
// Puts Qt message boxes behind the platform's message function.

namespace ostrel::platform {
void InstallQtMessageBoxes();
}
