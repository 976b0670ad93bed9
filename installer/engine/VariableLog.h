#pragma once
// Reading the installation's variables back from its action log when uninstalling. The log
// holds, after its two path lines, "NUMVARS\t<n>" and n lines "VAR\t<name>\t<value>" (an empty
// value leaves the line as "VAR\t<name>\t").
#include "installer/engine/BufferedFile.h"
#include "installer/engine/Variables.h"

// Reads the NUMVARS line and its VAR lines from the log's current position and sets each
// variable. Trailing blanks of a VAR line are cut (so an empty value is read as empty); the
// value is the rest of the line after the name's tab. 0; -1 at the first line that is missing,
// does not have this form, is longer than a line of the log can be, or holds a name or value
// of more than 255 characters (the variables read before it stay set). A null log gives -1.
int readVariablesFromLog(BufferedFile* log, VariableTable& variables);
