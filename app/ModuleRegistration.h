#pragma once
// Fills the document's registry with every module the program has: the
// dialog factory of each module slot and the stream openers.
void RegisterModules();
