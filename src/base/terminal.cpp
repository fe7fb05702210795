/*
 * Converts Shift_JIS (CP932) bytes to UTF-8 with iconv for terminal output. Pure ASCII is returned
 * as is without opening a converter, and if iconv cannot be opened the bytes pass through
 * unchanged. terminalWrite converts and writes, adding no newline.
 */
#include "base/terminal.h"

#include <iconv.h>

std::string terminalText(std::string_view textSjis)
{
    bool ascii = true;
    for (unsigned char c : textSjis)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return std::string(textSjis);
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(textSjis);
    // Each input byte yields at most 3 output bytes (a skipped byte writes exactly 3), plus slack.
    std::string out(textSjis.size() * 3 + 4, '\0');
    char *in = const_cast<char *>(textSjis.data());
    size_t inLeft = textSjis.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // A successful call consumed all input; a failure skips one byte and resumes.
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1))
            break;
        // An unmappable byte shows as U+FFFD rather than cutting the message short.
        ++in;
        --inLeft;
        if (outLeft >= 3) {
            *dst++ = '\xEF';
            *dst++ = '\xBF';
            *dst++ = '\xBD';
            outLeft -= 3;
        }
    }
    iconv_close(cd);
    // Shrinks to the bytes actually written.
    out.resize(out.size() - outLeft);
    return out;
}

void terminalWrite(std::FILE *stream, std::string_view textSjis)
{
    std::string text = terminalText(textSjis);
    std::fwrite(text.data(), 1, text.size(), stream);
}
