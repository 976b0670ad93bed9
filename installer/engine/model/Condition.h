#pragma once
// Conditions that switch pages, elements, fields, file sets and actions on and off.
//
// The text is first expanded (variable references in square brackets, at most 511 characters);
// a reference to a variable that does not exist makes the condition false. The expanded text is
// then read from its start by this grammar (spaces and tabs are skipped before every primary
// and every operator or separator); whatever follows a complete condition is ignored:
//   or-list    := and-list { ";" and-list }          1 when any and-list is non-zero
//   and-list   := comparison { "," comparison }      1 when every comparison is non-zero
//   comparison := primary [ ("==" | "!=") primary ]  the primary's value, or 1/0 by comparing
//   primary    := "(" or-list [ ")" ]                the or-list's value (1 or 0)
//               | digits                             a decimal number in 32-bit arithmetic
// Every operand is evaluated (no short cut). A primary that starts with anything else, an "="
// or "!" without a following "=", or a missing second primary make the text malformed.
// Callers take every non-zero result as true, so a malformed condition counts as true.
#include "installer/engine/model/Variables.h"

// 1 true, 0 false, -1 malformed. A null or empty text is true.
int evaluateCondition(const VariableTable& variables, const char* text);
