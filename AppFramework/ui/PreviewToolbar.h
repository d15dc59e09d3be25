#pragma once
class QPrintPreviewDialog;
class QAction;

// The print preview in the program's words: each button of Qt's preview is
// recognised by its place in the toolbar (its role), not by its English text,
// so the captions are set also when Qt's own Bulgarian translation is loaded.
// Without an installed printer "Печат" is disabled (saving as PDF still works).
// Returns the number of buttons captioned.
int LocalizePreviewToolbar(QPrintPreviewDialog& dlg, bool hasPrinter);
// Whether the system has a printer to print on.
bool HasInstalledPrinter();
