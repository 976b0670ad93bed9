#pragma once
// Default values of the variables, from a DefValues element: the first element of exactly that
// name in the document. Every element named Value (without regard to case) below it, at any
// depth and in document order, defines one default (attribute names and their listed values
// compare without regard to case):
// - Name: the variable to set; DataType: "registry" or "value" (anything else does nothing);
// - "registry": RegPlace is one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
//   HKEY_USERS, RegKey the key path below it ('/' and '\' both separate names); the element's
//   text names the value (no text: the key's default value). A key that cannot be opened, or a
//   value that is missing, not a text, or longer than 8192 bytes leaves the variable as it was;
// - "value": the element's text, where "$" followed by a name (the longest run of ASCII
//   letters, digits and "_") stands for that variable's value; a name that does not exist makes
//   the element do nothing. The text is cut at 1023 characters.
// A later definition of a name overrides an earlier one. A Name that is empty or only blanks
// (spaces and tabs) refuses the whole document: no variable could be read back under it.
#include "installer/engine/model/Variables.h"
#include "installer/engine/model/XmlDocument.h"

enum : int { kBlankName = -2 };

// Sets the variables of one document: 0, -1 when it has no DefValues element, or kBlankName at
// the first Value (with a DataType) whose Name is empty or only blanks (the values before it
// stay set).
int readDefValues(XmlDocument& document, VariableTable& variables);

// Whether a variable's name is empty or only spaces and tabs.
bool isBlankName(const char* name);
