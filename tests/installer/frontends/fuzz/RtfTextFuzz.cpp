// Fuzz entry of the licence reader: the input is a rich text as the archive holds it. What the
// box is given must be well-formed UTF-8 without a NUL for an RTF text (the box would cut the
// licence at a NUL and show boxes for broken sequences), with one style letter a byte. A plain
// text has no line end but '\n' and no styles; a byte that is not part of a UTF-8 character is
// read as Windows-1252 and so grows to at most three bytes of UTF-8, as a UTF-16 unit does.
#include "FuzzSupport.h"
#include "installer/frontends/RtfText.h"
#include "platform/os/CommandLine.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const wizard::RichTextContent shown = wizard::richTextContent(bytes);
    if (bytes.compare(0, 5, "{\\rtf") != 0) {
        qkfuzz::check(shown.styles.empty());
        qkfuzz::check(shown.text.size() <= 3 * size);
        qkfuzz::check(std::count(shown.text.begin(), shown.text.end(), '\r') == 0);
        return 0;
    }
    qkfuzz::check(shown.styles.size() == shown.text.size());
    for (const char style : shown.styles)
        qkfuzz::check(style >= 'A' && style <= 'D');
    const std::string& text = shown.text;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        qkfuzz::check(c != 0);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t length = os::utf8CharacterAt(text, i);
        qkfuzz::check(length != 0);
        i += length;
    }
    return 0;
}
