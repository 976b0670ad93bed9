#pragma once
// The installation's variables in its action log, and reading them back when uninstalling. The
// log holds, after its two path lines, "NUMVARS\t<n>" and n lines "VAR\t<name>\t<value>" (an
// empty value leaves the line as "VAR\t<name>\t"); a name or value that such a line could not
// give back as it is (an empty name, a control character, a blank that the reader would cut
// from the end of the line) makes the line one of escaped fields (RecordFields.h).
#include "installer/engine/model/Variables.h"
#include "installer/engine/records/BufferedFile.h"

#include <string>

// The VAR line of one variable, without its line end.
std::string variableRecord(const char* name, const char* value);

// Reads a VAR line (its trailing white space cut) back into its name and value: false when it
// is not one.
bool parseVariableRecord(const std::string& line, std::string& name, std::string& value);

// Reads the NUMVARS line and its VAR lines from the log's current position and sets each
// variable. Trailing blanks of a VAR line are cut (so an empty value is read as empty); the
// value of a plain line is the rest of the line after the name's tab. 0; -1 at the first line
// that is missing, does not have this form, is longer than a line of the log can be, or holds a
// name or value of more than 255 characters (the variables read before it stay set). A null
// log gives -1.
int readVariablesFromLog(BufferedFile* log, VariableTable& variables);
