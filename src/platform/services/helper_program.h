// Starting the desktop's helper programs (the mail hand-over, the print spooler and its status
// query): always with an argument vector, never through a shell, so no text of the user's or from
// outside can become a command. The program is looked up in the folders of PATH, or in the folders
// a test puts in its place (setHelperSearchPath), so tests can offer stub programs.
//
//   auto run = platform::runHelperProgram("lp", {"-t", jobName, "--", pdfPath});
//   if (!run.started) report(run.error);           // "lp is not installed (not found on PATH)"
//   else if (run.exitStatus != 0) report(run.errorOutput);
//
// A missing program is a reported failure (started false), never a crash or a silent success.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HelperRun {
    bool started = false;    // the program was found and started
    bool finished = false;   // it ended within the wait given
    int exitStatus = -1;     // its exit status when it ended normally; -1 otherwise
    std::string output;      // what it wrote to standard output (when finished)
    std::string errorOutput; // what it wrote to standard error (when finished)
    std::string error;       // why it did not start, or how it ended badly
    bool succeeded() const { return started && finished && exitStatus == 0; }
};

// Runs `program` (a bare name) with `arguments`, standard input empty, and waits up to
// `waitSeconds` for it to end. A program still running then is left to finish on its own (a mail
// program may stay open with the new message) and reported with finished false.
HelperRun runHelperProgram(const std::string& program, const std::vector<std::string>& arguments,
                           double waitSeconds = 30);

// The full path of `program` in the search folders, or empty when it is not there.
std::optional<std::string> findHelperProgram(const std::string& program);

// Folders searched for helper programs, in order; empty restores the PATH of the environment.
// Tests point this at a folder of stubs (or at an empty folder, for "not installed").
void setHelperSearchPath(std::optional<std::vector<std::string>> folders);

// Why `name` may not become a file argument or a file name of a helper's work, or nothing when it
// may: besides checkExternalName's rules, no leading "-" (it would pass for an option).
std::optional<std::string> checkHelperFileName(const std::string& name);

} // namespace platform
