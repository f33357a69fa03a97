// The two options every program of the product answers before it does anything else: --help
// and --version. They need no display, take no lock and start nothing, so a person (or a
// package check) can ask a program what it is without side effects.
#pragma once

#include <optional>
#include <string>

namespace korvel {

// The product version as the programs carry it in their package note: "0.1.0.0".
std::string ProductVersion();

// The usage lines of the two options, for the end of a program's usage text.
std::string InfoOptionsUsage();

// When argument is "--help" or "--version", prints usage or "<versionName> <version>" to
// standard output and returns the exit code (0, or 1 when standard output cannot be written);
// nullopt for every other argument.
std::optional<int> AnswerInfoOption(const std::string& argument, const std::string& versionName,
                                    const std::string& usage);

}  // namespace korvel
