#pragma once

// What every benchmark program does before it measures.

// "[contracts] [runs]" after the program's name, each kept at its default
// when not given; false, with the usage on stderr, for a value below 1.
bool ReadBenchArgs(int argc, char** argv, const char* program, int& contracts, int& runs);

// The program's messages go to stderr: a benchmark has no one to click them away.
void MessagesToStderr();
