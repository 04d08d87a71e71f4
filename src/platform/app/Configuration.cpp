/*
 * Loads the settings file once into a flat map of dotted keys and hands it out through current.
 * setFile picks the path and drops the loaded settings, so the next current reads it anew. A
 * missing, unreadable or invalid file gives empty settings and a message on standard error. Only
 * the default file, when missing, stays silent. A value of the wrong kind is reported once per key
 * and then treated as absent.
 */
#include "platform/app/Configuration.h"

#include "platform/filesystem/UserDirectories.h"

#include <toml++/toml.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

namespace platform {

namespace {

// The one path and settings the whole program shares; an empty path stands for the default file.
struct Current {
    std::filesystem::path file;
    std::optional<Configuration> settings;
};

Current& state() {
    static Current c;
    return c;
}

}  // namespace

void Configuration::setFile(std::filesystem::path file) {
    state().file = std::move(file);
    // With the settings dropped, the next current() reads the newly chosen file.
    state().settings.reset();
}

std::filesystem::path Configuration::defaultFile() {
    return UserDirectories::configHome() / "tavolex" / "tavolex.conf";
}

const Configuration& Configuration::current() {
    auto& s = state();
    if (!s.settings) {
        bool askedFor = !s.file.empty();
        // Only a file chosen through setFile is reported when missing; the default may simply not
        // exist.
        s.settings = read(askedFor ? s.file : defaultFile(), askedFor);
    }
    return *s.settings;
}

Configuration Configuration::read(const std::filesystem::path& file, bool askedFor) {
    Configuration c;
    c.file_ = file.string();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        if (askedFor) std::cerr << "tavolex: configuration file " << c.file_ << " does not exist\n";
        return c;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A directory is refused even if the read left the stream in a good state.
    if (!in || std::filesystem::is_directory(file, ec)) {
        std::cerr << "tavolex: configuration file " << c.file_ << " cannot be read\n";
        return c;
    }
    toml::table table;
    try {
        table = toml::parse(text.str(), c.file_);
    } catch (const toml::parse_error& e) {
        // The parser's own description may quote the text around the fault: a secret.
        std::cerr << "tavolex: configuration file " << c.file_ << " is not valid TOML (line "
                  << e.source().begin.line << ", column " << e.source().begin.column << "); it is ignored\n";
        return c;
    }
    // Nested tables become dotted names, so a key b under table a is stored as a.b. Numbers,
    // arrays and dates are stored as Other, so a lookup can report the wrong kind.
    auto flatten = [&c](const toml::table& t, const std::string& prefix, auto& self) -> void {
        for (const auto& [key, node] : t) {
            std::string name = prefix + std::string(key.str());
            if (const auto* sub = node.as_table()) {
                // The lambda passes itself along, since a lambda cannot name itself to recurse.
                self(*sub, name + ".", self);
            } else if (const auto* s = node.as_string()) {
                c.values_.emplace(name, s->get());
            } else if (const auto* b = node.as_boolean()) {
                c.values_.emplace(name, b->get());
            } else {
                c.values_.emplace(name, Other{});
            }
        }
    };
    flatten(table, "", flatten);
    return c;
}

template <class T>
std::optional<T> Configuration::lookup(std::string_view key, const char* kind) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // A value of another kind is treated as absent, never converted.
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    // reported_ holds the keys already complained about; insert's second is true only the first
    // time, so each key is reported at most once.
    if (reported_.insert(std::string(key)).second)
        std::cerr << "tavolex: configuration file " << file_ << ": " << key << " must be " << kind
                  << "; it is ignored\n";
    return std::nullopt;
}

std::optional<std::string> Configuration::text(std::string_view key) const {
    return lookup<std::string>(key, "text in quotes");
}

std::optional<bool> Configuration::flag(std::string_view key) const { return lookup<bool>(key, "true or false"); }

}  // namespace platform
