#pragma once
// What a rich-edit box shows of a rich text: an RTF text ("{\rtf" at its start) becomes its
// plain text with paragraphs, line breaks and tabs, "\'xx" characters (Windows-1252) and
// "\uN" characters as UTF-8, escaped braces and backslashes, and the bold and italic runs as
// style letters. Destinations (font and colour tables, pictures, "\*" groups) are left out and
// control words it does not know are skipped. Any other text is plain text: its line ends are made
// '\n', its UTF-8 characters kept and every byte that is not part of one read as Windows-1252;
// a text that starts with a UTF-16 byte-order mark is read as UTF-16, a UTF-8 one is dropped.
// A text that is not UTF-16 ends at its first NUL byte.
#include "installer/frontends/WizardPlatform.h"

#include <string>

namespace wizard {

RichTextContent richTextContent(const std::string& bytes);

} // namespace wizard
