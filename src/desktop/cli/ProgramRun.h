// Runs another program without a shell and reads what it prints: for the helpers of the
// desktop (systemctl, gdbus) that the commands ask. POSIX only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wp {

struct ProgramResult {
    int code = -1; // -1: it could not run or did not exit normally
    std::string output;
};

// Runs program with args (a bare name is looked up on PATH), reading its standard output
// (and standard error with withErrors; else that goes nowhere), at most 16 KiB of it. Blocks
// until it exits.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         bool withErrors);

} // namespace wp
