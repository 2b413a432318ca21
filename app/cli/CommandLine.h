#pragma once

// The program's command line: "orvane VERB ..." runs one operation on the
// same jobs the window runs, without a display; "--help" and "--version"
// answer without one too. Anything else opens the window.
namespace CommandLine {

// Whether the arguments ask for the command line rather than the window.
bool Wants(int argc, char** argv);

// Runs it; the result is the program's exit status.
int Run(int argc, char** argv);

} // namespace CommandLine
