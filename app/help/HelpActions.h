#pragma once

class TBaseMainForm;
class Tdm;

// "За програмата" and the user's guide (F1 anywhere in the main window).
void InstallHelpActions(TBaseMainForm* mainForm, Tdm* dm);
