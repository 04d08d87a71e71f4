/*
 * Makes a uniquely named folder under the test temp directory with mkdtemp, which fills in the
 * XXXXXX, and removes it with everything inside on destruction.
 */
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "tavolex-relay-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temp dir");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& text) const {
    auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}
