/*
 * Loads numeric CSV tables from the directory compiled in as QK_SKY_REFERENCE_DIR. It keeps only
 * lines that begin with a digit or a minus sign and parses every comma-separated field with
 * std::stod.
 */
#include "ReferenceTable.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace skytest {

std::string referencePath(const std::string& name) {
    return std::string(QK_SKY_REFERENCE_DIR) + "/" + name;
}

std::vector<std::vector<double>> readReferenceTable(const std::string& name) {
    std::vector<std::vector<double>> rows;
    const std::string path = referencePath(name);
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "reference table not found: " << path;
        return rows;
    }
    std::string line;
    while (std::getline(in, line)) {
        // A numeric-looking line with a non-numeric field makes std::stod throw instead of being
        // skipped.
        if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-'))
            continue;
        std::vector<double> row;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ','))
            row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

} // namespace skytest
