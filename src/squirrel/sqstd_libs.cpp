// The math, blob, io and system libraries.
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdsystem.h"

#include "sq_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Installs the math, blob, io and system libraries as slots of the table on top of the VM stack.
// Each library is a null-terminated SQRegFunction table that regFuncs turns into native closures
// with parameter checks. blob and file are classes built by makeClass. Their instances hold a heap
// Stream in the instance user pointer, and the shared stream methods reach it through selfStream.
// A blob keeps its bytes in a vector with its own position, while a file hands each call to a C
// FILE. Every path the io and system code opens, removes or renames first goes through the
// optional resolver set by sqstd_setpathresolver. sqstd_createblob and sqstd_createfile look their
// class up in the root table, so the library must be registered there first.
void regFuncs(HSQUIRRELVM v, const SQRegFunction *f)
{
    for (; f->name; f++) {
        sq_pushstring(v, f->name, -1);
        sq_newclosure(v, f->f, 0);
        sq_setparamscheck(v, f->nparamscheck, f->typemask);
        sq_setnativeclosurename(v, -1, f->name);
        sq_newslot(v, -3, SQFalse);
    }
}

// Returns 0 when argument i cannot be read as a float, so the caller never sees a failure from
// here; the param checks set in regFuncs are what normally turn away wrong types.
SQFloat farg(HSQUIRRELVM v, SQInteger i)
{
    SQFloat f = 0;
    sq_getfloat(v, i, &f);
    return f;
}

// Same as farg for integers: an unreadable argument gives 0, not an error.
SQInteger iarg(HSQUIRRELVM v, SQInteger i)
{
    SQInteger n = 0;
    sq_getinteger(v, i, &n);
    return n;
}

// ---------------------------------------------------------------------------------------------
// math

#define MATH_FN1(name, expr)                                                                       \
    SQInteger math_##name(HSQUIRRELVM v)                                                           \
    {                                                                                              \
        SQFloat x = farg(v, 2);                                                                    \
        sq_pushfloat(v, (SQFloat)(expr));                                                          \
        return 1;                                                                                  \
    }

// Each line defines math_<name>, which reads argument 2 (argument 1 is the this) as a float and
// pushes expr as a float. For example floor(2.7) pushes 2.0, a float and not an integer.
MATH_FN1(sqrt, sqrt(x))
MATH_FN1(sin, sin(x))
MATH_FN1(cos, cos(x))
MATH_FN1(asin, asin(x))
MATH_FN1(acos, acos(x))
MATH_FN1(log, log(x))
MATH_FN1(log10, log10(x))
MATH_FN1(tan, tan(x))
MATH_FN1(atan, atan(x))
MATH_FN1(floor, floor(x))
MATH_FN1(ceil, ceil(x))
MATH_FN1(exp, exp(x))
MATH_FN1(fabs, fabs(x))
MATH_FN1(round, round(x))

SQInteger math_atan2(HSQUIRRELVM v)
{
    // Argument order matches C's atan2(y, x): atan2(1, 0) gives pi/2.
    sq_pushfloat(v, (SQFloat)atan2(farg(v, 2), farg(v, 3)));
    return 1;
}

SQInteger math_pow(HSQUIRRELVM v)
{
    // The result is always a float, even for integer inputs: pow(2, 10) pushes 1024.0.
    sq_pushfloat(v, (SQFloat)pow(farg(v, 2), farg(v, 3)));
    return 1;
}

SQInteger math_abs(HSQUIRRELVM v)
{
    // Integer counterpart of fabs: the result stays an integer, so abs(-5) pushes 5.
    SQInteger n = iarg(v, 2);
    sq_pushinteger(v, n < 0 ? (SQInteger)(0u - (uint32_t)n) : n);
    return 1;
}

SQInteger math_srand(HSQUIRRELVM v)
{
    // Seeds the C library generator, which is process-wide, so every VM that calls rand shares the
    // sequence.
    srand((unsigned)iarg(v, 2));
    return 0;
}

SQInteger math_rand(HSQUIRRELVM v)
{
    // Values lie in 0..RAND_MAX, and sqstd_register_mathlib exposes that bound to scripts as
    // RAND_MAX.
    sq_pushinteger(v, rand());
    return 1;
}

// The second field is the parameter count including this, and the typemask's first character
// stands for this (".n" means any this, then a number). The all-null entry is the terminator
// regFuncs stops on.
const SQRegFunction kMathFuncs[] = {
    {"sqrt", math_sqrt, 2, ".n"},    {"sin", math_sin, 2, ".n"},     {"cos", math_cos, 2, ".n"},
    {"asin", math_asin, 2, ".n"},    {"acos", math_acos, 2, ".n"},   {"log", math_log, 2, ".n"},
    {"log10", math_log10, 2, ".n"},  {"tan", math_tan, 2, ".n"},     {"atan", math_atan, 2, ".n"},
    {"atan2", math_atan2, 3, ".nn"}, {"pow", math_pow, 3, ".nn"},    {"floor", math_floor, 2, ".n"},
    {"ceil", math_ceil, 2, ".n"},    {"exp", math_exp, 2, ".n"},     {"srand", math_srand, 2, ".n"},
    {"rand", math_rand, 1, nullptr}, {"fabs", math_fabs, 2, ".n"},   {"abs", math_abs, 2, ".n"},
    {"round", math_round, 2, ".n"},  {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Streams shared by blob and file

struct Stream {
    // Chooses which half of the struct is live: blobs use data and pos, files use file and own.
    bool isFile;
    std::vector<unsigned char> data; // blob contents
    SQInteger pos;                   // blob position
    // Set to nullptr by file_close; selfStream then rejects every stream method on the instance.
    FILE *file;
    // Whether stream_release and file_close may fclose the FILE; wrappers made from a user pointer
    // take it from the caller, as the standard streams do with false.
    bool own;
};

// Upper bound on blob size, 2^28 = 268435456 bytes. The constructor, resize, readblob and blob
// writes all check against it.
constexpr SQInteger kMaxBlob = 1 << 28;

// Only the addresses of s_blobTag and s_fileTag matter: they serve as class type tags, so
// tag-checked lookups (blobAt, file_close, sqstd_getfile) reject instances of other classes.
int s_blobTag;
int s_fileTag;

// Accepts any instance with a user pointer, so blob and file both pass. On failure it has already
// thrown, and the caller must return SQ_ERROR. A file stream that has been closed is refused here,
// which makes every stream method on it throw.
Stream *selfStream(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, nullptr)) || !p) {
        sq_throwerror(v, "invalid stream");
        return nullptr;
    }
    SQUserPointer tag = nullptr;
    sq_gettypetag(v, 1, &tag);
    Stream *s = (Stream *)p;
    if (s->isFile && !s->file) {
        sq_throwerror(v, "file has been closed");
        return nullptr;
    }
    return s;
}

// Files go straight to fread. Blobs copy at most what lies between pos and the end, then advance
// pos. For example, a 10-byte blob at pos 8 asked for 4 bytes returns 2. Callers detect the end by
// the short count.
SQInteger streamRead(Stream *s, void *buf, SQInteger n)
{
    if (s->isFile)
        return (SQInteger)fread(buf, 1, (size_t)n, s->file);
    SQInteger avail = (SQInteger)s->data.size() - s->pos;
    if (n > avail)
        n = avail;
    if (n <= 0)
        return 0;
    memcpy(buf, s->data.data() + s->pos, (size_t)n);
    s->pos += n;
    return n;
}

// A blob write grows the vector so it covers pos+n and advances pos. A write that would pass
// kMaxBlob writes nothing and returns 0, which callers treat as an io error.
SQInteger streamWrite(Stream *s, const void *buf, SQInteger n)
{
    if (s->isFile)
        return (SQInteger)fwrite(buf, 1, (size_t)n, s->file);
    if (s->pos + n > kMaxBlob)
        return 0;
    if ((size_t)(s->pos + n) > s->data.size())
        s->data.resize((size_t)(s->pos + n));
    memcpy(s->data.data() + s->pos, buf, (size_t)n);
    s->pos += n;
    return n;
}

// Measures a file by seeking to its end and back to the saved offset, so tell reports the same
// position afterwards.
SQInteger streamLen(Stream *s)
{
    if (!s->isFile)
        return (SQInteger)s->data.size();
    long cur = ftell(s->file);
    fseek(s->file, 0, SEEK_END);
    long n = ftell(s->file);
    fseek(s->file, cur, SEEK_SET);
    return (SQInteger)n;
}

// The format is a character code passed as an integer. c/b read one signed or unsigned byte, s/w
// two, i and f four, l and d eight. The bytes land in the union in host byte order.
SQInteger stream_readn(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    SQInteger type = iarg(v, 2);
    // One buffer serves every format; only the member that matches the format code is read back.
    union {
        int8_t c;
        uint8_t b;
        int16_t sh;
        uint16_t w;
        int32_t i;
        int64_t l;
        float f;
        double d;
    } u;
    SQInteger size;
    switch (type) {
    case 'c':
    case 'b':
        size = 1;
        break;
    case 's':
    case 'w':
        size = 2;
        break;
    case 'i':
    case 'f':
        size = 4;
        break;
    case 'l':
    case 'd':
        size = 8;
        break;
    default:
        return sq_throwerror(v, "invalid format");
    }
    // A short read at the end of a blob or file throws instead of pushing a partial value.
    if (streamRead(s, &u, size) != size)
        return sq_throwerror(v, "io error");
    switch (type) {
    case 'c':
        // 'c' sign-extends and 'b' does not: byte 0xFF pushes -1 under 'c' and 255 under 'b'.
        sq_pushinteger(v, u.c);
        break;
    case 'b':
        sq_pushinteger(v, u.b);
        break;
    case 's':
        sq_pushinteger(v, u.sh);
        break;
    case 'w':
        sq_pushinteger(v, u.w);
        break;
    case 'i':
        sq_pushinteger(v, u.i);
        break;
    case 'l':
        sq_pushinteger(v, (SQInteger)u.l);
        break;
    case 'f':
        sq_pushfloat(v, u.f);
        break;
    default:
        sq_pushfloat(v, (SQFloat)u.d);
        break;
    }
    return 1;
}

// Argument 2 is the value and argument 3 the format code. The value is read both as an integer and
// as a float so each branch has its source ready. Integers are cut to the field width, so
// writen(300, 'b') stores 44 (300 mod 256).
SQInteger stream_writen(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    SQInteger type = iarg(v, 3);
    SQInteger n = iarg(v, 2);
    SQFloat f = farg(v, 2);
    unsigned char buf[8];
    SQInteger size;
    switch (type) {
    case 'c':
    case 'b':
        buf[0] = (unsigned char)n;
        size = 1;
        break;
    case 's':
    case 'w': {
        uint16_t x = (uint16_t)n;
        memcpy(buf, &x, 2);
        size = 2;
        break;
    }
    case 'i': {
        int32_t x = n;
        memcpy(buf, &x, 4);
        size = 4;
        break;
    }
    case 'l': {
        int64_t x = n;
        memcpy(buf, &x, 8);
        size = 8;
        break;
    }
    case 'f':
        memcpy(buf, &f, 4);
        size = 4;
        break;
    case 'd': {
        double d = f;
        memcpy(buf, &d, 8);
        size = 8;
        break;
    }
    default:
        return sq_throwerror(v, "invalid format");
    }
    // A partial or refused write (for example a blob past kMaxBlob) throws "io error".
    if (streamWrite(s, buf, size) != size)
        return sq_throwerror(v, "io error");
    return 0;
}

SQInteger stream_len(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    sq_pushinteger(v, streamLen(s));
    return 1;
}

// The origin is a character code: 'b' for the start (the default when it is omitted), 'c' for the
// current position, 'e' for the end.
SQInteger stream_seek(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    SQInteger off = iarg(v, 2);
    SQInteger origin = sq_gettop(v) > 2 ? iarg(v, 3) : 'b';
    if (origin != 'b' && origin != 'c' && origin != 'e')
        return sq_throwerror(v, "invalid origin");
    // The result is 0, or -1 when the position would leave the stream (which then stays put).
    if (s->isFile) {
        int w = origin == 'c' ? SEEK_CUR : origin == 'e' ? SEEK_END : SEEK_SET;
        sq_pushinteger(v, fseek(s->file, off, w) != 0 ? -1 : 0);
        return 1;
    }
    // Trace for a 10-byte blob: seek(-3, 'e') moves to 7. seek(1, 'e') would give 11, which lies
    // outside, so -1 is pushed and pos is unchanged. A position equal to the size is allowed.
    SQInteger base = origin == 'c' ? s->pos : origin == 'e' ? (SQInteger)s->data.size() : 0;
    SQInteger np = base + off;
    bool inside = np >= 0 && np <= (SQInteger)s->data.size();
    if (inside)
        s->pos = np;
    sq_pushinteger(v, inside ? 0 : -1);
    return 1;
}

SQInteger stream_tell(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    // Blobs report their own pos; files report ftell.
    sq_pushinteger(v, s->isFile ? (SQInteger)ftell(s->file) : s->pos);
    return 1;
}

// A file is tested by reading one character and pushing it back with ungetc, so the position does
// not move. The result is 1 at the end and null otherwise, not a bool.
SQInteger stream_eos(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    bool eos;
    if (s->isFile) {
        int c = fgetc(s->file);
        eos = c == EOF;
        if (!eos)
            ungetc(c, s->file);
    } else {
        eos = s->pos >= (SQInteger)s->data.size();
    }
    if (eos)
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    return 1;
}

SQInteger stream_flush(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    // Blobs have nothing to flush, so the call succeeds and does nothing.
    if (s->isFile)
        fflush(s->file);
    return 0;
}

// Tag-checked, so files and foreign instances give nullptr. It does not throw; each caller picks
// its own error.
Stream *blobAt(HSQUIRRELVM v, SQInteger idx)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &p, &s_blobTag)))
        return nullptr;
    return (Stream *)p;
}

// Reads up to n bytes and wraps what arrived in a new blob pushed as the result. Fewer than n is
// accepted, but zero bytes for a nonzero n throws. readblob(0) returns an empty blob.
SQInteger stream_readblob(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    SQInteger n = iarg(v, 2);
    if (n < 0 || n > kMaxBlob)
        return sq_throwerror(v, "invalid size");
    std::vector<unsigned char> buf((size_t)n);
    SQInteger got = streamRead(s, buf.data(), n);
    if (got <= 0 && n > 0)
        return sq_throwerror(v, "no data left to read");
    // sqstd_createblob leaves the new blob on top of the stack, and that is the value this method
    // returns.
    unsigned char *dst = (unsigned char *)sqstd_createblob(v, got);
    if (got > 0)
        memcpy(dst, buf.data(), (size_t)got);
    return 1;
}

SQInteger stream_writeblob(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    // The source must be a tag-checked blob; its whole contents go in at the stream's current
    // position.
    Stream *b = blobAt(v, 2);
    if (!b)
        return sq_throwerror(v, "invalid parameter");
    // The contents are copied first, so a blob written into itself reads a stable source even if
    // the write resizes its vector.
    std::vector<unsigned char> copy = b->data;
    if (streamWrite(s, copy.data(), (SQInteger)copy.size()) != (SQInteger)copy.size())
        return sq_throwerror(v, "io error");
    sq_pushinteger(v, (SQInteger)copy.size());
    return 1;
}

// Release hook installed by both constructors. A file is closed only when this instance owns it
// and it is still open; the Stream itself is always freed.
SQInteger stream_release(SQUserPointer p, SQInteger)
{
    Stream *s = (Stream *)p;
    if (s->isFile && s->file && s->own)
        fclose(s->file);
    delete s;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// blob

SQInteger blob_constructor(HSQUIRRELVM v)
{
    // The size argument is optional and defaults to 0. New bytes are zero, and the position starts
    // at 0.
    SQInteger size = sq_gettop(v) > 1 ? iarg(v, 2) : 0;
    if (size < 0 || size > kMaxBlob)
        return sq_throwerror(v, "cannot create blob with negative size");
    Stream *s = new Stream{false, std::vector<unsigned char>((size_t)size), 0, nullptr, false};
    sq_setinstanceup(v, 1, s);
    sq_setreleasehook(v, 1, stream_release);
    return 0;
}

SQInteger blob_resize(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    SQInteger n = iarg(v, 2);
    if (n < 0 || n > kMaxBlob)
        return sq_throwerror(v, "resize failed");
    // Intentional: resize sets the storage, not the length; only a shrink shortens the data
    // (and the position). Writes past the end still grow the length.
    if (n < (SQInteger)s->data.size())
        s->data.resize((size_t)n);
    else
        s->data.reserve((size_t)n);
    // After a shrink, the position is pulled back so it never points past the new end.
    if (s->pos > n)
        s->pos = n;
    return 0;
}

// Reverses the bytes inside each complete width-sized group and leaves a trailing partial group
// alone. With swap2 on a 5-byte blob, bytes 0/1 and 2/3 are swapped and byte 4 stays.
SQInteger blobSwap(HSQUIRRELVM v, int width)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    for (size_t i = 0; i + (size_t)width <= s->data.size(); i += (size_t)width)
        for (int a = 0, b = width - 1; a < b; a++, b--)
            std::swap(s->data[i + (size_t)a], s->data[i + (size_t)b]);
    return 0;
}
SQInteger blob_swap2(HSQUIRRELVM v) { return blobSwap(v, 2); }
SQInteger blob_swap4(HSQUIRRELVM v) { return blobSwap(v, 4); }

// Metamethod behind b[i]: pushes the byte at i as 0..255, and only for indices inside the current
// length.
SQInteger blob_get(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    if (sq_gettype(v, 2) != OT_INTEGER)
        return sq_throwerror(v, nullptr); // not a byte index: no such member
    SQInteger i = iarg(v, 2);
    if (i < 0 || i >= (SQInteger)s->data.size())
        return sq_throwerror(v, "index out of range");
    sq_pushinteger(v, s->data[(size_t)i]);
    return 1;
}

// Metamethod behind b[i] = x. It stores the low 8 bits (300 stores 44) and never grows the blob.
// It pushes argument 3 back as the assignment's value.
SQInteger blob_set(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    SQInteger i = iarg(v, 2);
    if (sq_gettype(v, 2) != OT_INTEGER || i < 0 || i >= (SQInteger)s->data.size())
        return sq_throwerror(v, "index out of range");
    s->data[(size_t)i] = (unsigned char)iarg(v, 3);
    sq_push(v, 3);
    return 1;
}

// Drives foreach: a null previous key starts at index 0, each later call yields the next index,
// and null ends the loop. A 3-byte blob yields 0, 1, 2.
SQInteger blob_nexti(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    SQInteger next = sq_gettype(v, 2) == OT_NULL ? 0 : iarg(v, 2) + 1;
    if (next < (SQInteger)s->data.size())
        sq_pushinteger(v, next);
    else
        sq_pushnull(v);
    return 1;
}

SQInteger blob_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "blob", -1);
    return 1;
}

// Metamethod for clone: the new instance gets its own copy of the source bytes, with its position
// reset to 0.
SQInteger blob_cloned(HSQUIRRELVM v)
{
    Stream *src = blobAt(v, 2);
    if (!src)
        return sq_throwerror(v, "invalid blob");
    Stream *s = new Stream{false, src->data, 0, nullptr, false};
    sq_setinstanceup(v, 1, s);
    sq_setreleasehook(v, 1, stream_release);
    return 0;
}

// Pushes the raw bytes as a string of the blob's length, so zero bytes inside it are kept.
SQInteger blob_tostring(HSQUIRRELVM v)
{
    Stream *s = selfStream(v);
    if (!s)
        return SQ_ERROR;
    sq_pushstring(v, (const char *)s->data.data(), (SQInteger)s->data.size());
    return 1;
}

// Stream methods shared by the blob and file classes; tag is the typemask character for this. seek
// is registered with -2, so the origin argument may be left out.
#define STREAM_METHODS(tag)                                                                        \
    {"readn", stream_readn, 2, tag "n"}, {"writen", stream_writen, 3, tag "nn"},                   \
        {"seek", stream_seek, -2, tag "nn"}, {"tell", stream_tell, 1, tag},                        \
        {"len", stream_len, 1, tag}, {"eos", stream_eos, 1, tag}, {"flush", stream_flush, 1, tag}, \
        {"readblob", stream_readblob, 2, tag "n"},                                                 \
    {                                                                                              \
        "writeblob", stream_writeblob, 2, tag "x"                                                  \
    }

// Methods whose names start with an underscore are metamethods called by the VM (indexing,
// foreach, typeof, clone), not by scripts.
const SQRegFunction kBlobMethods[] = {
    {"constructor", blob_constructor, -1, "xn"},
    {"resize", blob_resize, 2, "xn"},
    {"swap2", blob_swap2, 1, "x"},
    {"swap4", blob_swap4, 1, "x"},
    {"_get", blob_get, 2, "x."},
    {"_set", blob_set, 3, "xnn"},
    {"_nexti", blob_nexti, 2, "x."},
    {"_typeof", blob_typeof, 1, "x"},
    {"_cloned", blob_cloned, 2, "xx"},
    {"tostring", blob_tostring, 1, "x"},
    STREAM_METHODS("x"),
    {nullptr, nullptr, 0, nullptr},
};

// Copies four bytes of the float's storage into the integer, reinterpreting the bits rather than
// converting the value.
SQInteger bl_castf2i(HSQUIRRELVM v)
{
    SQFloat f = farg(v, 2);
    SQInteger i;
    memcpy(&i, &f, 4);
    sq_pushinteger(v, i);
    return 1;
}

SQInteger bl_casti2f(HSQUIRRELVM v)
{
    SQInteger i = iarg(v, 2);
    SQFloat f;
    memcpy(&f, &i, 4);
    sq_pushfloat(v, f);
    return 1;
}

// Swaps the two low bytes and sign-extends the 16-bit result: 0x1234 gives 0x3412, and 0x00FF
// gives 0xFF00, pushed as -256.
SQInteger bl_swap2(HSQUIRRELVM v)
{
    uint16_t x = (uint16_t)iarg(v, 2);
    sq_pushinteger(v, (SQInteger)(int16_t)(uint16_t)((x >> 8) | (x << 8)));
    return 1;
}

// Reverses the four low bytes: 0x11223344 gives 0x44332211.
SQInteger bl_swap4(HSQUIRRELVM v)
{
    uint32_t x = (uint32_t)iarg(v, 2);
    sq_pushinteger(v, (SQInteger)__builtin_bswap32(x));
    return 1;
}

// Byte-swaps the float's four-byte storage and pushes the result as a float.
SQInteger bl_swapfloat(HSQUIRRELVM v)
{
    SQFloat f = farg(v, 2);
    uint32_t x;
    memcpy(&x, &f, 4);
    x = __builtin_bswap32(x);
    memcpy(&f, &x, 4);
    sq_pushfloat(v, f);
    return 1;
}

const SQRegFunction kBlobFuncs[] = {
    {"castf2i", bl_castf2i, 2, ".n"},     {"casti2f", bl_casti2f, 2, ".n"},
    {"swap2", bl_swap2, 2, ".n"},         {"swap4", bl_swap4, 2, ".n"},
    {"swapfloat", bl_swapfloat, 2, ".n"}, {nullptr, nullptr, 0, nullptr},
};

HSQOBJECT s_dummy;

// ---------------------------------------------------------------------------------------------
// io

SQSTDPATHRESOLVER s_resolver = nullptr;

// With no resolver set, the path is used unchanged. Otherwise the resolver writes the real path
// into a 4096-byte buffer and may refuse by returning false, which every caller reports as a
// failure. forWriting tells it whether the access can modify the file.
bool resolvePath(const char *path, bool forWriting, std::string *out)
{
    if (!s_resolver) {
        *out = path;
        return true;
    }
    char buf[4096];
    if (!s_resolver(path, forWriting, buf, sizeof buf))
        return false;
    // Forces termination in case the resolver filled the buffer without a NUL.
    buf[sizeof buf - 1] = 0;
    *out = buf;
    return true;
}

// Two forms. file(path[, mode]) opens a FILE the instance owns. file(userpointer[, own]) wraps an
// existing FILE*, which is how sqstd_createfile builds instances.
SQInteger file_constructor(HSQUIRRELVM v)
{
    FILE *f = nullptr;
    bool own = true;
    if (sq_gettype(v, 2) == OT_STRING) {
        const SQChar *path, *mode;
        sq_getstring(v, 2, &path);
        if (SQ_FAILED(sq_getstring(v, 3, &mode)))
            mode = "r";
        std::string m(mode);
        // The mode may contain only the characters r, w, a, b and +, and defaults to "r". An empty
        // mode is rejected.
        if (m.empty() || m.find_first_not_of("rwab+") != std::string::npos)
            return sq_throwerror(v, "invalid file mode");
        // Any of w, a or + counts as writing for the resolver, so "r+" is checked as a write.
        bool writing = m.find_first_of("wa+") != std::string::npos;
        std::string real;
        if (!resolvePath(path, writing, &real))
            return sq_throwerror(v, "cannot open file");
        // Binary mode is always added, so bytes pass through unchanged: "r" becomes "rb".
        if (m.find('b') == std::string::npos)
            m += 'b';
        f = fopen(real.c_str(), m.c_str());
        if (!f)
            return sq_throwerror(v, "cannot open file");
    } else if (sq_gettype(v, 2) == OT_USERPOINTER) {
        SQUserPointer p;
        sq_getuserpointer(v, 2, &p);
        f = (FILE *)p;
        SQBool o = SQFalse;
        if (sq_gettop(v) > 2)
            sq_getbool(v, 3, &o);
        own = o != 0;
    } else {
        return sq_throwerror(v, "wrong parameter");
    }
    Stream *s = new Stream{true, {}, 0, f, own};
    sq_setinstanceup(v, 1, s);
    sq_setreleasehook(v, 1, stream_release);
    return 0;
}

// Tag-checked, so only file instances pass. It closes an owned FILE and then marks the stream
// closed, even when not owned. A second close skips fclose because file is already null, and any
// later stream method throws.
SQInteger file_close(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &s_fileTag)) || !p)
        return sq_throwerror(v, "invalid file");
    Stream *s = (Stream *)p;
    if (s->file && s->own)
        fclose(s->file);
    s->file = nullptr;
    return 0;
}

SQInteger file_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "file", -1);
    return 1;
}

// The constructor is registered with -2, so it needs at least one argument after this.
const SQRegFunction kFileMethods[] = {
    {"constructor", file_constructor, -2, "x"},
    {"close", file_close, 1, "x"},
    {"_typeof", file_typeof, 1, "x"},
    STREAM_METHODS("x"),
    {nullptr, nullptr, 0, nullptr},
};

// Resolves the path for reading and appends the file to out in 64 KiB chunks. out is appended to,
// not cleared.
bool readWholeFile(const char *path, std::string *out)
{
    std::string real;
    if (!resolvePath(path, false, &real))
        return false;
    FILE *f = fopen(real.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    fclose(f);
    // A UTF-8 byte order mark is not part of the source.
    if (out->size() >= 3 && (unsigned char)(*out)[0] == 0xEF && (unsigned char)(*out)[1] == 0xBB &&
        (unsigned char)(*out)[2] == 0xBF)
        out->erase(0, 3);
    return true;
}

// Compiles the file and returns the closure without running it. The optional bool asks the
// compiler to print errors.
SQInteger io_loadfile(HSQUIRRELVM v)
{
    const SQChar *path;
    sq_getstring(v, 2, &path);
    SQBool printerr = SQFalse;
    if (sq_gettop(v) > 2)
        sq_getbool(v, 3, &printerr);
    if (SQ_FAILED(sqstd_loadfile(v, path, printerr)))
        return SQ_ERROR;
    return 1;
}

// Runs the file with argument 1 as its this and returns the script's value.
SQInteger io_dofile(HSQUIRRELVM v)
{
    const SQChar *path;
    sq_getstring(v, 2, &path);
    SQBool printerr = SQFalse;
    if (sq_gettop(v) > 2)
        sq_getbool(v, 3, &printerr);
    sq_push(v, 1); // `this` of the script
    if (SQ_FAILED(sqstd_dofile(v, path, SQTrue, printerr)))
        return SQ_ERROR;
    return 1;
}

SQInteger io_writeclosuretofile(HSQUIRRELVM v)
{
    // Always throws; the function is registered only so scripts get a clear error.
    return sq_throwerror(v, "bytecode serialisation is not supported");
}

const SQRegFunction kIoFuncs[] = {
    {"loadfile", io_loadfile, -2, ".sb"},
    {"dofile", io_dofile, -2, ".sb"},
    {"writeclosuretofile", io_writeclosuretofile, 3, ".sc"},
    {nullptr, nullptr, 0, nullptr},
};

// Creates a class with the given methods as slot `name` of the table at the top.
void makeClass(HSQUIRRELVM v, const char *name, const SQRegFunction *methods, void *tag)
{
    sq_pushstring(v, name, -1);
    sq_newclass(v, SQFalse);
    // The tag goes on the class so its instances carry it; blobAt, file_close and sqstd_getfile
    // depend on it.
    sq_settypetag(v, -1, tag);
    regFuncs(v, methods);
    sq_newslot(v, -3, SQFalse);
}

// ---------------------------------------------------------------------------------------------
// system

SQInteger sys_getenv(HSQUIRRELVM v)
{
    const SQChar *name;
    sq_getstring(v, 2, &name);
    // An unset variable returns no value, so the script sees null.
    const char *val = getenv(name);
    if (!val)
        return 0;
    sq_pushstring(v, val, -1);
    return 1;
}

SQInteger sys_system(HSQUIRRELVM v)
{
    const SQChar *cmd;
    sq_getstring(v, 2, &cmd);
    // Runs the command through the host shell and pushes system's return status unchanged.
    sq_pushinteger(v, system(cmd));
    return 1;
}

SQInteger sys_clock(HSQUIRRELVM v)
{
    // Processor time used by the process, in seconds, as a float.
    sq_pushfloat(v, (SQFloat)clock() / (SQFloat)CLOCKS_PER_SEC);
    return 1;
}

SQInteger sys_time(HSQUIRRELVM v)
{
    // Calendar time in whole seconds from time().
    sq_pushinteger(v, (SQInteger)time(nullptr));
    return 1;
}

SQInteger sys_remove(HSQUIRRELVM v)
{
    const SQChar *path;
    sq_getstring(v, 2, &path);
    std::string real;
    // The path is resolved as a write; a refusal by the resolver and a failed removal throw the
    // same error.
    if (!resolvePath(path, true, &real) || remove(real.c_str()) != 0)
        return sq_throwerror(v, "remove() failed");
    return 0;
}

SQInteger sys_rename(HSQUIRRELVM v)
{
    const SQChar *from, *to;
    sq_getstring(v, 2, &from);
    sq_getstring(v, 3, &to);
    std::string a, b;
    // Both paths are resolved as writes, since rename changes both locations.
    if (!resolvePath(from, true, &a) || !resolvePath(to, true, &b) ||
        rename(a.c_str(), b.c_str()) != 0)
        return sq_throwerror(v, "rename() failed");
    return 0;
}

// Sets an integer field in the table on top of the stack with rawset, which skips metamethods.
void setField(HSQUIRRELVM v, const char *name, SQInteger val)
{
    sq_pushstring(v, name, -1);
    sq_pushinteger(v, val);
    sq_rawset(v, -3);
}

// date([time[, kind]]) defaults to now. Kind 'u' gives UTC and anything else local time. month
// counts from 0, and year is the full year. For example, date(0, 'u') gives year 1970, month 0,
// day 1, wday 4.
SQInteger sys_date(HSQUIRRELVM v)
{
    time_t t = sq_gettop(v) > 1 ? (time_t)iarg(v, 2) : time(nullptr);
    SQInteger fmt = sq_gettop(v) > 2 ? iarg(v, 3) : 'l';
    struct tm tmv;
    if (fmt == 'u')
        gmtime_r(&t, &tmv);
    else
        localtime_r(&t, &tmv);
    sq_newtable(v);
    setField(v, "sec", tmv.tm_sec);
    setField(v, "min", tmv.tm_min);
    setField(v, "hour", tmv.tm_hour);
    setField(v, "day", tmv.tm_mday);
    setField(v, "month", tmv.tm_mon);
    setField(v, "year", tmv.tm_year + 1900);
    setField(v, "wday", tmv.tm_wday);
    setField(v, "yday", tmv.tm_yday);
    return 1;
}

const SQRegFunction kSystemFuncs[] = {
    {"getenv", sys_getenv, 2, ".s"},  {"system", sys_system, 2, ".s"},
    {"clock", sys_clock, 1, nullptr}, {"time", sys_time, 1, nullptr},
    {"date", sys_date, -1, ".nn"},    {"remove", sys_remove, 2, ".s"},
    {"rename", sys_rename, 3, ".ss"}, {nullptr, nullptr, 0, nullptr},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Public entry points

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v)
{
    // Besides the functions, the math table gets the RAND_MAX and PI constants.
    regFuncs(v, kMathFuncs);
    sq_pushstring(v, "RAND_MAX", -1);
    sq_pushinteger(v, RAND_MAX);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "PI", -1);
    sq_pushfloat(v, (SQFloat)3.14159265358979323846);
    sq_newslot(v, -3, SQFalse);
    return SQ_OK;
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v)
{
    // Adds the blob class and its free helper functions to the same table.
    makeClass(v, "blob", kBlobMethods, &s_blobTag);
    regFuncs(v, kBlobFuncs);
    (void)s_dummy;
    return SQ_OK;
}

// Calls the root table's "blob" class with root as this and the size, leaves the new instance on
// the stack and returns a pointer to its bytes. The pointer points into the vector, so it is good
// only until the blob changes size. A negative size becomes 0. On failure the stack top is
// restored.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "blob", -1);
    if (SQ_FAILED(sq_get(v, -2))) {
        sq_settop(v, top);
        sq_throwerror(v, "the blob library is not registered");
        return nullptr;
    }
    // Drops the root table from under the class, so the class is the callee; root and size are
    // then pushed as this and the argument.
    sq_remove(v, -2);
    sq_pushroottable(v);
    sq_pushinteger(v, size < 0 ? 0 : size);
    if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) {
        sq_settop(v, top);
        return nullptr;
    }
    // Removes the class and leaves only the new instance on top.
    sq_remove(v, -2);
    Stream *s = blobAt(v, -1);
    return s ? s->data.data() : nullptr;
}

SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr)
{
    Stream *s = blobAt(v, idx);
    if (!s)
        return sq_throwerror(v, "not a blob");
    *ptr = s->data.data();
    return SQ_OK;
}

// Returns -1 when idx does not hold a blob; this function does not throw.
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx)
{
    Stream *s = blobAt(v, idx);
    return s ? (SQInteger)s->data.size() : -1;
}

// sqstd_createfile finds "file" in the root table, so stdout, stdin and stderr are wrapped only
// when this table is the root table. They are created without ownership, so collecting them never
// closes the process streams.
SQRESULT sqstd_register_iolib(HSQUIRRELVM v)
{
    makeClass(v, "file", kFileMethods, &s_fileTag);
    regFuncs(v, kIoFuncs);
    const char *names[3] = {"stdout", "stdin", "stderr"};
    FILE *files[3] = {stdout, stdin, stderr};
    for (int i = 0; i < 3; i++) {
        sq_pushstring(v, names[i], -1);
        sqstd_createfile(v, files[i], SQFalse);
        sq_newslot(v, -3, SQFalse);
    }
    return SQ_OK;
}

// On success a new file instance is left on top of the stack. With own false, the FILE stays the
// caller's to close.
SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own)
{
    sq_pushroottable(v);
    sq_pushstring(v, "file", -1);
    if (SQ_FAILED(sq_get(v, -2))) {
        sq_pop(v, 1);
        return sq_throwerror(v, "the io library is not registered");
    }
    sq_remove(v, -2);
    sq_pushroottable(v);
    sq_pushuserpointer(v, file);
    sq_pushbool(v, own);
    if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) {
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    sq_remove(v, -2);
    return SQ_OK;
}

// Returns nullptr through file once the instance has been closed.
SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &p, &s_fileTag)) || !p)
        return sq_throwerror(v, "not a file");
    *file = ((Stream *)p)->file;
    return SQ_OK;
}

// Unlike the file constructor, it passes the mode through without adding 'b'. Any of w, a or +
// makes the resolver check a write.
SQFILE sqstd_fopen(const SQChar *path, const SQChar *mode)
{
    std::string real;
    bool writing = strpbrk(mode, "wa+") != nullptr;
    if (!resolvePath(path, writing, &real))
        return nullptr;
    return fopen(real.c_str(), mode);
}
SQInteger sqstd_fread(SQUserPointer buf, SQInteger size, SQInteger count, SQFILE f)
{
    return (SQInteger)fread(buf, (size_t)size, (size_t)count, (FILE *)f);
}
SQInteger sqstd_fwrite(const SQUserPointer buf, SQInteger size, SQInteger count, SQFILE f)
{
    return (SQInteger)fwrite(buf, (size_t)size, (size_t)count, (FILE *)f);
}
SQInteger sqstd_fseek(SQFILE f, SQInteger offset, SQInteger origin)
{
    // Origin codes match stream_seek; any unknown code counts as the start.
    int w = origin == 'c' ? SEEK_CUR : origin == 'e' ? SEEK_END : SEEK_SET;
    return fseek((FILE *)f, offset, w);
}
SQInteger sqstd_ftell(SQFILE f) { return (SQInteger)ftell((FILE *)f); }
SQInteger sqstd_fflush(SQFILE f) { return fflush((FILE *)f); }
SQInteger sqstd_fclose(SQFILE f) { return fclose((FILE *)f); }
SQInteger sqstd_feof(SQFILE f) { return feof((FILE *)f); }

// Leaves the compiled closure on top of the stack, and passes filename as the source name for
// compiler messages.
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror)
{
    std::string text;
    if (!readWholeFile(filename, &text))
        return sq_throwerror(v, "cannot open the file");
    return sq_compilebuffer(v, text.data(), (SQInteger)text.size(), filename, printerror);
}

SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror)
{
    // `this` for the script is on the top of the stack
    if (SQ_FAILED(sqstd_loadfile(v, filename, printerror)))
        return SQ_ERROR;
    // Pushes a copy of the this value, which now sits under the closure, as the call's only
    // argument.
    sq_push(v, -2);
    if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    // Removes the closure. With retval, the return value remains on top, just above the this
    // value.
    sq_remove(v, retval ? -2 : -1);
    return SQ_OK;
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename)
{
    (void)filename;
    return sq_throwerror(v, "bytecode serialisation is not supported");
}

// The resolver is a single process-wide setting shared by every VM.
void sqstd_setpathresolver(SQSTDPATHRESOLVER resolver) { s_resolver = resolver; }

SQRESULT sqstd_register_systemlib(HSQUIRRELVM v)
{
    regFuncs(v, kSystemFuncs);
    return SQ_OK;
}
