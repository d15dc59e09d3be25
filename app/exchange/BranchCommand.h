#pragma once
#include <QString>

class Tdm;

// The unattended exchange of the command line: "--export-branch OUT" writes
// the branch file, "--import-branch FILE" imports one at the head office
// without a question (refusing what the window refuses). What happened goes
// to standard output, a refusal to standard error. Returns the exit status:
// 0 only on success.
int RunBranchCommand(Tdm& dm, const QString& exportPath, const QString& importPath);
