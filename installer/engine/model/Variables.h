#pragma once
// The installation's named text variables and the expansion of references to them.
//
// A variable has a name and a value of at most 255 characters each; names compare byte for
// byte. Values are stored with runs of path separators collapsed. A reference is a variable's
// name in square brackets: "[INSTALLDIR]\bin". Every "[" starts a reference (there is no
// escape); a "]" outside one is an ordinary character; "[]" names the empty name.
#include <vector>

struct VariableRecord {
    char name[256];
    char value[256];
};

class VariableTable {
public:
    enum : int { kTextLimit = 255 }; // characters of a name or a value; longer ones are cut

    // The index of the variable, -1 when it does not exist (the buffer is then untouched).
    // When found and size is above 0, the whole buffer is cleared and at most size - 1
    // characters of the value are copied into it.
    int get(const char* name, char* buffer, int size) const;
    // Sets a variable, creating it at the end of the table or overwriting it in place. Name and
    // value (null reads as empty) are cut to 255 characters; the stored value has its separator
    // runs collapsed. Always 0.
    int set(const char* name, const char* value);

    int count() const { return static_cast<int>(records_.size()); }
    // In order of first creation.
    const std::vector<VariableRecord>& records() const { return records_; }

private:
    int find(const char* name) const;

    std::vector<VariableRecord> records_;
};

// Drops every '/' or '\' that is directly followed by another '/' or '\', so each run of
// separators shrinks to its last character: "C:\\\\Program Files//Tool\\" becomes
// "C:\Program Files/Tool\". Null is left alone.
void collapsePathSeparators(char* text);

// Copies source into output (size bytes) with every reference replaced by the variable's
// value. Stops when the source is consumed or output holds size - 1 characters; the output is
// always NUL-terminated (when size is above 0). 0; -1 when a referenced variable does not
// exist, the output then holding what was produced before that reference. *truncated (when
// given) tells whether the output was full before the source was consumed.
int expandVariables(const VariableTable& variables, const char* source, char* output, int size,
                    bool* truncated = nullptr);

// The same for the content of a file: text in square brackets that names no variable (a section
// header such as "[Camera]" in a .ini template, a "[" that is never closed) is kept as it
// stands, so the answer is always 0.
int expandVariablesInContent(const VariableTable& variables, const char* source, char* output,
                             int size, bool* truncated = nullptr);
