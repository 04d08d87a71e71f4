#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace platform {

// Command-line errors begin with the program's name, as every other message of the program
// does, so that a line in a script's log says who complained.
class CommandLineErrors {
public:
    static void attach(CLI::App& app) {
        app.failure_message([](const CLI::App* a, const CLI::Error& e) {
            return a->get_name() + ": " + CLI::FailureMessage::simple(a, e);
        });
    }
};

}  // namespace platform
