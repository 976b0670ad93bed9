#pragma once
// Reads the comma-separated reference tables kept beside the tests (data/): numeric rows only
// (comment and header lines are skipped). A missing file fails the calling test with its path.
#include <string>
#include <vector>

namespace skytest {

std::string referencePath(const std::string& name);

// Every numeric row of the file; empty (and the test failed) when the file cannot be read.
std::vector<std::vector<double>> readReferenceTable(const std::string& name);

} // namespace skytest
