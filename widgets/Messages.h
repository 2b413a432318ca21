#pragma once

#include <QString>

// The program's modal questions. Each goes through the installed prompter
// (Prompter::Current()), never straight to a dialog, so tests can answer them.

// Errors, warnings and plain notices: a wrapping text with OK only.
void ShowMessage(const QString& text);
// A success notice on one line, whose second button opens the folder and
// leaves the notice open.
void ShowFolderMessage(const QString& text, const QString& folder);
// A yes/no question drawn as a picture; 1 only when OK was pressed.
int AskWithImage(const QString& picture);
// A yes/no question in words (OK and Cancel); true only when OK was pressed.
bool AskInWords(const QString& text);
// A question in words with a button per choice (picture bases under
// ":/nwu/"): the index pressed, -1 when closed.
int AskChoice(const QString& text, const QStringList& choices);
// A refusal drawn as a picture, with a close button and OK centred at okY.
void ShowPictureNotice(const QString& picture, int okY);
// The name prompt, pre-filled with the current name. True when confirmed;
// newName then holds the name without leading and trailing blanks.
bool AskForName(const QString& currentName, QString* newName);

// Shows a folder in the system's file browser; failures are not reported.
void OpenFolder(const QString& path);
