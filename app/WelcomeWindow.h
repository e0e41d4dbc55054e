#pragma once
// The about box and the welcome window, where the program has them.
class QWidget;

void ShowWelcomeWindow(QWidget* mainWindow);
void RunAboutBox(QWidget* mainWindow);
