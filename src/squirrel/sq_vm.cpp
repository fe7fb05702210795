// The Squirrel interpreter: value operations shared with the API (get, set, arithmetic,
// comparison, conversion to text), calls, generators, threads and the bytecode loop.
//
// Errors never unwind the C stack: every operation returns false with the error object in
// v->lastError, and the loop moves to the innermost `try` of its own frames or returns false to
// its caller.
#include "sq_internal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

const char *typeName(SQObjectType t)
{
    switch (t) {
    case OT_NULL:
        return "null";
    case OT_INTEGER:
        return "integer";
    case OT_FLOAT:
        return "float";
    case OT_BOOL:
        return "bool";
    case OT_STRING:
        return "string";
    case OT_TABLE:
        return "table";
    case OT_ARRAY:
        return "array";
    case OT_USERDATA:
        return "userdata";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        return "function";
    case OT_GENERATOR:
        return "generator";
    case OT_USERPOINTER:
        return "userpointer";
    case OT_THREAD:
        return "thread";
    case OT_FUNCPROTO:
        return "function";
    case OT_CLASS:
        return "class";
    case OT_INSTANCE:
        return "instance";
    case OT_WEAKREF:
        return "weakref";
    case OT_OUTER:
        return "outer";
    default:
        return "unknown";
    }
}

// ---------------------------------------------------------------------------------------------
// Stack and errors

bool vmEnsureStack(SQVM *v, int extra)
{
    // Grows the stack so that `extra` slots above top fit. Capacity doubles from its current size
    // and is capped at kMaxStackSlots; a request past that cap fails without touching the stack.
    // Example: stackCap 256, top 250 and extra 20 give need 270, so ncap becomes 512.
    long need = (long)v->top + extra;
    if (need <= v->stackCap)
        return true;
    if (need > kMaxStackSlots)
        return false;
    int ncap = v->stackCap;
    while (ncap < need)
        ncap *= 2;
    if (ncap > kMaxStackSlots)
        ncap = kMaxStackSlots;
    // realloc may move the block, so every pointer into the old stack is stale afterwards; the
    // interpreter re-derives its register pointer (RELOAD) after anything that can grow the stack.
    Value *ns = (Value *)realloc(v->stack, sizeof(Value) * (size_t)ncap);
    // Slots past the old capacity start as null, so a later read of an unused register sees a
    // valid value.
    for (int i = v->stackCap; i < ncap; i++)
        ns[i] = mkNull();
    v->stack = ns;
    // Open outers point straight at stack slots; each is re-aimed at the same index in the moved
    // block.
    for (SQOuter *o = v->openOuters; o; o = o->nextOpen)
        o->p = &ns[o->idx];
    v->stackCap = ncap;
    return true;
}

// Makes the stack hold at least upTo slots in total, counted from slot 0 rather than from top.
static bool ensureSlots(SQVM *v, int upTo)
{
    if (upTo <= v->stackCap)
        return true;
    int saved = v->top;
    // vmEnsureStack adds its argument to top, so zeroing top for the call turns upTo into an
    // absolute size. Example: with top 120 and upTo 300 the request is for 300 slots, not 420.
    v->top = 0;
    bool ok = vmEnsureStack(v, upTo);
    v->top = saved;
    return ok;
}

// Drops n values but never goes below stackBase, the first slot of the running native's frame.
void vmPop(SQVM *v, int n)
{
    v->top -= n;
    if (v->top < v->stackBase)
        v->top = v->stackBase;
}

// Records err as the pending error and returns false, so callers can write `return vmThrow(...)`.
bool vmThrow(SQVM *v, const Value &err)
{
    v->lastError = err;
    return false;
}

// Same contract as vmThrow with a formatted message; vsnprintf cuts text past 511 bytes, and the
// message becomes a new string in the shared state.
bool vmThrowf(SQVM *v, const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    v->lastError = mkStr(v->ss, buf);
    return false;
}

// Writes a short printable form of o into buf, cut to n bytes: strings as their text, numbers and
// bools by value, null as "null", and every other type as its type name with the object's address.
void vmFormatValue(const Value &o, char *buf, size_t n)
{
    switch (o._type) {
    case OT_STRING:
        snprintf(buf, n, "%s", o._unVal.pString->data);
        break;
    case OT_INTEGER:
        snprintf(buf, n, "%d", o._unVal.nInteger);
        break;
    case OT_FLOAT:
        snprintf(buf, n, "%g", (double)o._unVal.fFloat);
        break;
    case OT_BOOL:
        snprintf(buf, n, "%s", o._unVal.nInteger ? "true" : "false");
        break;
    case OT_NULL:
        snprintf(buf, n, "null");
        break;
    default:
        snprintf(buf, n, "(%s : %p)", typeName(o._type), (void *)o._unVal.pRefCounted);
        break;
    }
}

// Text for a comparison error: numbers and strings by value, everything else by type name only, so
// no addresses appear in the message.
static void compareOperandText(const Value &o, char *buf, size_t n)
{
    if (o._type == OT_STRING || o._type == OT_INTEGER || o._type == OT_FLOAT)
        vmFormatValue(o, buf, n);
    else
        snprintf(buf, n, "%s", typeName(o._type));
}

// Raises the standard missing-slot error, quoting the key as vmFormatValue renders it (up to 199
// bytes).
static bool missingIndex(SQVM *v, const Value &key)
{
    char buf[200];
    vmFormatValue(key, buf, sizeof buf);
    return vmThrowf(v, "the index '%s' does not exist", buf);
}

// Slots may hold weak references; the read paths return weakTarget of the reference instead of the
// reference itself.
static inline Value deref(const Value &v)
{
    if (v._type == OT_WEAKREF)
        return weakTarget(v._unVal.pWeakRef);
    return v;
}

// The interned name of a metamethod as a string value.
Value vmMetaName(SQVM *v, MetaMethod m) { return mkObj(OT_STRING, v->ss->metaNames[m]); }

// Metamethods run without the error handler: an error they raise reaches it once, from the
// operation that invoked them.
static bool callMeta(SQVM *v, const Value &mm, const Value &self, const Value *args, int nargs,
                     Value *ret)
{
    // The previous flag is put back whether the call succeeds or fails.
    bool savedRaise = v->raiseError;
    v->raiseError = false;
    bool ok = vmCallValue(v, mm, self, args, nargs, ret);
    v->raiseError = savedRaise;
    return ok;
}

// Only tables and userdata carry a delegate; every other type yields nullptr.
static SQTable *delegateOf(SQVM *v, const Value &o)
{
    switch (o._type) {
    case OT_TABLE:
        return o._unVal.pTable->delegate;
    case OT_USERDATA:
        return o._unVal.pUserData->delegate;
    default:
        return nullptr;
    }
    (void)v;
}

// Looks a metamethod up: in the class of an instance, in the delegate chain of a table or
// userdata.
bool vmGetMeta(SQVM *v, const Value &o, MetaMethod m, Value *out)
{
    if (o._type == OT_INSTANCE) {
        // Instances read a per-class array indexed by MetaMethod, which vmClassNewMember fills
        // when a member named like a metamethod is added; a null entry means the class has none.
        const Value &mm = o._unVal.pInstance->cls->metas[m];
        if (mm._type == OT_NULL)
            return false;
        *out = mm;
        return true;
    }
    // Only the direct delegate counts: a delegate's own delegate serves lookups, not operators.
    if (SQTable *d = delegateOf(v, o)) {
        // The lookup uses the interned name, so it finds the slot only under that exact string
        // object's key.
        if (HVal *p = tableFindStr(d, v->ss->metaNames[m])) {
            *out = *p;
            return true;
        }
    }
    return false;
}

// Calls fn with self as `this` and the arguments laid out after it on top of the stack; the callee
// sees nargs + 1 parameters because `this` counts as one. At most 8 arguments are passed on; any
// beyond that are dropped.
bool vmCallValue(SQVM *v, const Value &fn, const Value &self, const Value *args, int nargs,
                 Value *ret)
{
    // Arguments, fn and self are copied before the stack may be reallocated, since any of them may
    // refer to a stack slot.
    Value tmp[8];
    if (nargs > 8)
        nargs = 8;
    for (int i = 0; i < nargs; i++)
        tmp[i] = args[i];
    Value f = fn, s = self;
    if (!vmEnsureStack(v, nargs + 2))
        return vmThrowf(v, "stack overflow");
    int idx = v->top;
    v->stack[v->top++] = f;
    v->stack[v->top++] = s;
    for (int i = 0; i < nargs; i++)
        v->stack[v->top++] = tmp[i];
    // The current raiseError setting is passed on, so errors reach the handler only when the
    // surrounding context asks for it.
    bool ok = vmCall(v, idx, nargs + 1, ret, v->raiseError);
    // Whatever the call left above idx is discarded; the result comes back only through ret.
    v->top = idx;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Conversions

bool vmToString(SQVM *v, const Value &o, Value *out)
{
    // Values converted without _tostring produce at most 63 characters.
    char buf[64];
    switch (o._type) {
    case OT_STRING:
        *out = o;
        return true;
    // Only these three types can carry _tostring; a non-string result is converted again, so a
    // _tostring returning 42 yields "42".
    case OT_INSTANCE:
    case OT_TABLE:
    case OT_USERDATA: {
        Value mm;
        if (vmGetMeta(v, o, MT_TOSTRING, &mm)) {
            Value r;
            if (!callMeta(v, mm, o, nullptr, 0, &r))
                return false;
            if (r._type != OT_STRING)
                return vmToString(v, r, out);
            *out = r;
            return true;
        }
        break;
    }
    default:
        break;
    }
    // Everything else without _tostring, arrays and closures included, uses the vmFormatValue
    // form, e.g. an array shows as its type name and address.
    vmFormatValue(o, buf, sizeof buf);
    *out = mkStr(v->ss, buf);
    return true;
}

// A _typeof metamethod on an instance, table or userdata replaces the type name, and its result is
// passed back without a type check; all other values give the typeName text.
bool vmTypeOf(SQVM *v, const Value &o, Value *out)
{
    Value mm;
    if ((o._type == OT_INSTANCE || o._type == OT_TABLE || o._type == OT_USERDATA) &&
        vmGetMeta(v, o, MT_TYPEOF, &mm))
        return callMeta(v, mm, o, nullptr, 0, out);
    *out = mkStr(v->ss, typeName(o._type));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic and comparison

static char opChar(int op)
{
    // Character used in arithmetic error messages; any op other than the five listed shows as '?'.
    switch (op) {
    case OP_ADD:
        return '+';
    case OP_SUB:
        return '-';
    case OP_MUL:
        return '*';
    case OP_DIV:
        return '/';
    case OP_MOD:
        return '%';
    default:
        return '?';
    }
}

// Joins the text forms of a and b, each via vmToString so _tostring runs, into a new string, or
// reuses one operand when the other is empty.
static bool concat(SQVM *v, const Value &a, const Value &b, Value *out)
{
    Value sa, sb;
    if (!vmToString(v, a, &sa))
        return false;
    // keep holds a's text while b's conversion runs, which may call script code.
    Value keep = sa;
    if (!vmToString(v, b, &sb))
        return false;
    SQString *x = keep._unVal.pString, *y = sb._unVal.pString;
    SQInteger n = x->len + y->len;
    // The n < 0 test catches the sum of the two lengths wrapping past the integer range.
    if (n > kMaxStringLen || n < 0)
        return vmThrowf(v, "string too long");
    // With one side empty the other string is returned as it is, without allocating: "abc" + ""
    // yields the same string object.
    if (y->len == 0) {
        *out = keep;
        return true;
    }
    if (x->len == 0) {
        *out = sb;
        return true;
    }
    *out = mkObj(OT_STRING, strConcat(v->ss, x, y));
    return true;
}

// Applies a binary arithmetic or bitwise op. Order of attempts: both integers, then the bitwise
// type error, then concatenation for +, then float arithmetic for any int/float mix, then the left
// operand's metamethod, and last a type error.
static bool arith(SQVM *v, int op, Value *out, const Value &a, const Value &b)
{
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
        // Integer results are computed on uint32_t so overflow wraps instead of being undefined:
        // 2147483647 + 1 yields -2147483648.
        uint32_t x = (uint32_t)a._unVal.nInteger, y = (uint32_t)b._unVal.nInteger;
        SQInteger ix = a._unVal.nInteger, iy = b._unVal.nInteger;
        switch (op) {
        case OP_ADD:
            *out = mkInt((SQInteger)(x + y));
            return true;
        case OP_SUB:
            *out = mkInt((SQInteger)(x - y));
            return true;
        case OP_MUL:
            *out = mkInt((SQInteger)(x * y));
            return true;
        case OP_DIV:
            if (iy == 0)
                return vmThrowf(v, "division by zero");
            *out = mkInt(iy == -1 ? (SQInteger)(0u - x) : ix / iy);
            return true;
        case OP_MOD:
            if (iy == 0)
                return vmThrowf(v, "modulo by zero");
            *out = mkInt(iy == -1 ? 0 : ix % iy);
            return true;
        case OP_BAND:
            *out = mkInt((SQInteger)(x & y));
            return true;
        case OP_BOR:
            *out = mkInt((SQInteger)(x | y));
            return true;
        case OP_BXOR:
            *out = mkInt((SQInteger)(x ^ y));
            return true;
        case OP_SHL:
            *out = mkInt((SQInteger)(x << (y & 31)));
            return true;
        // SHR shifts the signed value, so on two's-complement targets the sign is kept (-8 >> 1 is
        // -4), while USHR shifts the unsigned bits (-8 >>> 1 is 2147483644).
        case OP_SHR:
            *out = mkInt(ix >> (y & 31));
            return true;
        case OP_USHR:
            *out = mkInt((SQInteger)(x >> (y & 31)));
            return true;
        default:
            break;
        }
    }
    // Bitwise ops that get here have a non-integer operand and fail at once, without float or
    // metamethod fallbacks; the range test relies on OP_BAND..OP_USHR being contiguous.
    if (op >= OP_BAND && op <= OP_USHR)
        return vmThrowf(v, "bitwise op between '%s' and '%s'", typeName(a._type),
                        typeName(b._type));
    // Addition with a string on either side is concatenation: "a" + 1 yields "a1" and 1 + "a"
    // yields "1a".
    if (op == OP_ADD && (a._type == OT_STRING || b._type == OT_STRING))
        return concat(v, a, b, out);
    // Any remaining int/float mix is computed in SQFloat: 1 + 2.5 yields 3.5. Float division has
    // no zero check, unlike the integer path.
    if (isNumber(a) && isNumber(b)) {
        SQFloat x = toFloat(a), y = toFloat(b);
        switch (op) {
        case OP_ADD:
            *out = mkFloat(x + y);
            return true;
        case OP_SUB:
            *out = mkFloat(x - y);
            return true;
        case OP_MUL:
            *out = mkFloat(x * y);
            return true;
        case OP_DIV:
            *out = mkFloat(x / y);
            return true;
        case OP_MOD:
            *out = mkFloat(fmodf(x, y));
            return true;
        default:
            break;
        }
    }
    // Only the left operand's metamethod is consulted, so 1 + obj fails even when obj has _add.
    // Any op other than ADD, SUB, MUL and DIV maps to MT_MOD; bitwise ops never get this far.
    if (a._type == OT_INSTANCE || a._type == OT_TABLE || a._type == OT_USERDATA) {
        MetaMethod m = op == OP_ADD   ? MT_ADD
                       : op == OP_SUB ? MT_SUB
                       : op == OP_MUL ? MT_MUL
                       : op == OP_DIV ? MT_DIV
                                      : MT_MOD;
        Value mm;
        if (vmGetMeta(v, a, m, &mm))
            return callMeta(v, mm, a, &b, 1, out);
    }
    return vmThrowf(v, "arith op %c on between '%s' and '%s'", opChar(op), typeName(a._type),
                    typeName(b._type));
}

// Equality without metamethods that never fails. Same-type values compare by content for null,
// integers, bools and floats, and by object identity for every other type; an integer and a float
// compare as floats (1 == 1.0 is true); any other type mix is unequal.
bool vmEqual(const Value &a, const Value &b)
{
    if (a._type == b._type) {
        switch (a._type) {
        case OT_NULL:
            return true;
        case OT_INTEGER:
        case OT_BOOL:
            return a._unVal.nInteger == b._unVal.nInteger;
        case OT_FLOAT:
            return a._unVal.fFloat == b._unVal.fFloat;
        default:
            return a._unVal.pRefCounted == b._unVal.pRefCounted;
        }
    }
    if (isNumber(a) && isNumber(b))
        return toFloat(a) == toFloat(b);
    return false;
}

// Three-way comparison that stores -1, 0 or 1 in *result, or fails with an error when the operands
// have no order.
bool vmCompare(SQVM *v, const Value &a, const Value &b, int *result)
{
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
        *result =
            a._unVal.nInteger < b._unVal.nInteger ? -1 : a._unVal.nInteger > b._unVal.nInteger;
        return true;
    }
    if (isNumber(a) && isNumber(b)) {
        SQFloat x = toFloat(a), y = toFloat(b);
        *result = x < y ? -1 : x > y ? 1 : 0;
        return true;
    }
    // Strings compare bytewise over the shorter length, then by length: "ab" < "abc" < "abd".
    if (a._type == OT_STRING && b._type == OT_STRING) {
        SQString *x = a._unVal.pString, *y = b._unVal.pString;
        SQInteger n = x->len < y->len ? x->len : y->len;
        int c = memcmp(x->data, y->data, (size_t)n);
        if (c == 0)
            c = x->len < y->len ? -1 : x->len > y->len;
        *result = c < 0 ? -1 : c > 0;
        return true;
    }
    // _cmp is looked up only on the left operand; its numeric result is reduced to its sign, so
    // -42 becomes -1.
    if (a._type == OT_INSTANCE || a._type == OT_TABLE || a._type == OT_USERDATA) {
        Value mm;
        if (vmGetMeta(v, a, MT_CMP, &mm)) {
            Value r;
            if (!callMeta(v, mm, a, &b, 1, &r))
                return false;
            if (!isNumber(r))
                return vmThrowf(v, "_cmp must return an integer");
            SQInteger ri = toInt(r);
            *result = ri < 0 ? -1 : ri > 0;
            return true;
        }
    }
    // Two nulls compare equal and false sorts before true; a null/bool pair, like other unrelated
    // types, is an error.
    if (a._type == b._type && (a._type == OT_NULL || a._type == OT_BOOL)) {
        SQInteger x = a._unVal.nInteger, y = b._unVal.nInteger;
        *result = x < y ? -1 : x > y;
        return true;
    }
    // Numbers and strings are named by value, other operands by type.
    char x[64], y[64];
    compareOperandText(a, x, sizeof x);
    compareOperandText(b, y, sizeof y);
    // Each operand's text is cut to 50 characters in the message.
    return vmThrowf(v, "comparison between '%.50s' and '%.50s'", x, y);
}

// Turns a CMP_ kind into a boolean. EQ and NE use vmEqual and cannot fail; the ordering kinds go
// through vmCompare, which may run _cmp or throw. Any kind past the first five is treated as GE.
static bool compareOp(SQVM *v, int kind, const Value &a, const Value &b, bool *res)
{
    if (kind == CMP_EQ) {
        *res = vmEqual(a, b);
        return true;
    }
    if (kind == CMP_NE) {
        *res = !vmEqual(a, b);
        return true;
    }
    int c;
    if (!vmCompare(v, a, b, &c))
        return false;
    switch (kind) {
    case CMP_LT:
        *res = c < 0;
        break;
    case CMP_LE:
        *res = c <= 0;
        break;
    case CMP_GT:
        *res = c > 0;
        break;
    default:
        *res = c >= 0;
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Slots

static bool classMember(SQClass *c, const Value &key, Value *out)
{
    // members maps each member name to an encoded integer: bit 0 set marks a field (index into
    // fieldDefaults, or an instance's fields), clear marks a method or static (index into
    // methods); the index is the value shifted right once. Example: 5 is field 2, 4 is method 2.
    // On a class, a field yields its default value.
    HVal *m = tableFind(c->members, key);
    if (!m)
        return false;
    int idx = m->_unVal.nInteger;
    *out = deref((idx & 1) ? c->fieldDefaults[(size_t)(idx >> 1)] : c->methods[(size_t)(idx >> 1)]);
    return true;
}

// Runs a _get metamethod and sorts its outcome into found, missing or error.
static GetResult callGetMeta(SQVM *v, const Value &mm, const Value &self, const Value &key,
                             Value *out)
{
    // The earlier error is kept so that a `throw null` from _get, meaning the slot is absent,
    // leaves lastError as it was.
    Value saved = v->lastError;
    if (callMeta(v, mm, self, &key, 1, out))
        return kGetOk;
    if (v->lastError._type == OT_NULL) { // `throw null` means "no such slot"
        v->lastError = saved;
        return kGetMissing;
    }
    return kGetError;
}

// Looks key up in the shared built-in delegate table for one kind of value; a kind with no table
// installed reports missing.
static GetResult defaultDelegateGet(SQVM *v, DelegateKind k, const Value &key, Value *out)
{
    SQTable *d = v->ss->delegates[k];
    if (d) {
        if (HVal *p = tableFind(d, key)) {
            *out = *p;
            return kGetOk;
        }
    }
    return kGetMissing;
}

// A table's or userdata's missing slot: a full lookup in the delegate (its own delegates,
// metamethods and the table default delegate included), then the object's _get, and for
// tables the table default delegate.
static GetResult delegateGet(SQVM *v, const Value &obj, SQTable *d, const Value &key, Value *out)
{
    // The lookup is not raw, so the delegate's own slots, its delegate chain and its metamethods
    // are all consulted before the original object's _get.
    GetResult r = vmGet(v, mkObj(OT_TABLE, d), key, out, false);
    if (r != kGetMissing)
        return r;
    if (HVal *mm = tableFindStr(d, v->ss->metaNames[MT_GET])) {
        // The _get found in the delegate runs with the original object as `this`, not the
        // delegate.
        r = callGetMeta(v, *mm, obj, key, out);
        if (r != kGetMissing)
            return r;
    }
    return obj._type == OT_TABLE ? defaultDelegateGet(v, DL_TABLE, key, out) : kGetMissing;
}

// Reads obj[key] into out. raw limits the lookup to the object's own storage, skipping delegates,
// metamethods and default delegates. kGetError means lastError holds a raised error; kGetMissing
// means no value and no error.
GetResult vmGet(SQVM *v, const Value &obj, const Value &key, Value *out, bool raw)
{
    switch (obj._type) {
    case OT_TABLE: {
        SQTable *t = obj._unVal.pTable;
        if (HVal *p = tableFind(t, key)) {
            *out = deref(*p);
            return kGetOk;
        }
        if (raw)
            return kGetMissing;
        if (t->delegate)
            return delegateGet(v, obj, t->delegate, key, out);
        return defaultDelegateGet(v, DL_TABLE, key, out);
    }
    case OT_ARRAY: {
        if (isNumber(key)) {
            SQArray *a = obj._unVal.pArray;
            // Any number indexes an array after toInt; an index outside 0..size-1 is missing and
            // never falls through to the array default delegate.
            SQInteger i = toInt(key);
            if (i >= 0 && (size_t)i < a->v.size()) {
                *out = deref(a->v[(size_t)i]);
                return kGetOk;
            }
            return kGetMissing;
        }
        return raw ? kGetMissing : defaultDelegateGet(v, DL_ARRAY, key, out);
    }
    case OT_STRING: {
        if (isNumber(key)) {
            SQString *s = obj._unVal.pString;
            SQInteger i = toInt(key);
            if (i >= 0 && i < s->len) {
                *out = mkInt((SQInteger)(signed char)s->data[i]);
                return kGetOk;
            }
            return kGetMissing;
        }
        return raw ? kGetMissing : defaultDelegateGet(v, DL_STRING, key, out);
    }
    case OT_INSTANCE: {
        SQInstance *in = obj._unVal.pInstance;
        // Fields are read from the instance, methods and statics from the class, using the members
        // encoding.
        if (HVal *m = tableFind(in->cls->members, key)) {
            int idx = m->_unVal.nInteger;
            *out = deref((idx & 1) ? in->fields[(size_t)(idx >> 1)]
                                   : in->cls->methods[(size_t)(idx >> 1)]);
            return kGetOk;
        }
        if (raw)
            return kGetMissing;
        const Value &mm = in->cls->metas[MT_GET];
        if (mm._type != OT_NULL) {
            GetResult r = callGetMeta(v, mm, obj, key, out);
            if (r != kGetMissing)
                return r;
        }
        // A _get result comes before the instance default delegate; only a missing result reaches
        // it.
        return defaultDelegateGet(v, DL_INSTANCE, key, out);
    }
    case OT_CLASS:
        // A class yields the default values of its fields, not any instance's values.
        if (classMember(obj._unVal.pClass, key, out))
            return kGetOk;
        return raw ? kGetMissing : defaultDelegateGet(v, DL_CLASS, key, out);
    case OT_USERDATA: {
        // Userdata with no delegate has no readable slots at all.
        SQTable *d = obj._unVal.pUserData->delegate;
        if (raw || !d)
            return kGetMissing;
        return delegateGet(v, obj, d, key, out);
    }
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL:
        return raw ? kGetMissing : defaultDelegateGet(v, DL_NUMBER, key, out);
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        return raw ? kGetMissing : defaultDelegateGet(v, DL_CLOSURE, key, out);
    case OT_GENERATOR:
        return raw ? kGetMissing : defaultDelegateGet(v, DL_GENERATOR, key, out);
    case OT_THREAD:
        return raw ? kGetMissing : defaultDelegateGet(v, DL_THREAD, key, out);
    case OT_WEAKREF:
        return raw ? kGetMissing : defaultDelegateGet(v, DL_WEAKREF, key, out);
    default:
        return kGetMissing;
    }
}

// null is the only key refused when slots are created.
static bool checkKey(SQVM *v, const Value &key)
{
    if (key._type == OT_NULL)
        return vmThrowf(v, "null cannot be used as index");
    return true;
}

// Outcome of a _set attempt, mirroring GetResult.
enum SetResult { kSetOk, kSetMissing, kSetError };

// Runs _set(key, val); a `throw null` inside it means the slot is absent and restores the earlier
// error, while any other failure is an error.
static SetResult callSetMeta(SQVM *v, const Value &mm, const Value &self, const Value &key,
                             const Value &val)
{
    Value saved = v->lastError;
    Value args[2] = {key, val}, r;
    if (callMeta(v, mm, self, args, 2, &r))
        return kSetOk;
    if (v->lastError._type != OT_NULL)
        return kSetError;
    v->lastError = saved; // `throw null` means "no such slot"
    return kSetMissing;
}

// Assignment to a table slot that is absent: a slot of that name along the delegate chain is
// assigned where it lives; otherwise the delegate's _set runs (`throw null` there means "no
// such slot").
static SetResult delegateSet(SQVM *v, const Value &obj, SQTable *d, const Value &key,
                             const Value &val)
{
    // An existing slot in the delegate itself is overwritten there, not copied into the table
    // being assigned.
    if (HVal *p = tableFind(d, key)) {
        *p = val;
        return kSetOk;
    }
    if (d->delegate) {
        // Going up the chain, this delegate becomes the `this` of any _set found at the next
        // level.
        SetResult r = delegateSet(v, mkObj(OT_TABLE, d), d->delegate, key, val);
        if (r != kSetMissing)
            return r;
    }
    // _set is taken only from this delegate's own slots.
    if (HVal *mm = tableFindStr(d, v->ss->metaNames[MT_SET]))
        return callSetMeta(v, *mm, obj, key, val);
    return kSetMissing;
}

// Assigns obj[key] = val. In general it only changes existing slots; creating one is vmNewSlot's
// job, except that a raw assignment to a table or class adds the member. Failure leaves an error
// in lastError.
bool vmSet(SQVM *v, const Value &obj, const Value &key, const Value &val, bool raw)
{
    switch (obj._type) {
    case OT_TABLE: {
        SQTable *t = obj._unVal.pTable;
        if (HVal *p = tableFind(t, key)) {
            *p = val;
            return true;
        }
        // A raw assignment of a missing key creates it, skipping delegates.
        if (raw) {
            if (!checkKey(v, key))
                return false;
            tableSet(v->ss, t, key, val);
            return true;
        }
        if (t->delegate) {
            SetResult r = delegateSet(v, obj, t->delegate, key, val);
            if (r != kSetMissing)
                return r == kSetOk;
        }
        // A non-raw assignment to an absent key that no delegate takes is an error, e.g. t.x = 1
        // on an empty table without delegate fails.
        return missingIndex(v, key);
    }
    case OT_ARRAY: {
        if (!isNumber(key))
            return vmThrowf(v, "indexing array with %s", typeName(key._type));
        SQArray *a = obj._unVal.pArray;
        SQInteger i = toInt(key);
        // Arrays never grow by assignment; a write outside 0..size-1 fails.
        if (i < 0 || (size_t)i >= a->v.size())
            return missingIndex(v, key);
        a->v[(size_t)i] = val;
        return true;
    }
    case OT_INSTANCE: {
        SQInstance *in = obj._unVal.pInstance;
        // Methods and statics belong to the class: through an instance only fields change.
        HVal *m = tableFind(in->cls->members, key);
        if (m && (m->_unVal.nInteger & 1)) {
            in->fields[(size_t)(m->_unVal.nInteger >> 1)] = val;
            return true;
        }
        // Methods, statics and unknown names all go to _set when the class defines it, and fail
        // otherwise.
        const Value &mm = in->cls->metas[MT_SET];
        if (!raw && mm._type != OT_NULL) {
            SetResult r = callSetMeta(v, mm, obj, key, val);
            if (r != kSetMissing)
                return r == kSetOk;
        }
        return missingIndex(v, key);
    }
    case OT_CLASS:
        // Classes change only through `<-` (or rawset), which obeys the instantiation lock.
        if (raw)
            return vmClassNewMember(v, obj._unVal.pClass, key, val, mkNull(), false, true);
        return vmThrowf(v, "trying to set 'class'");
    case OT_USERDATA: {
        Value mm;
        // Userdata keeps no slots of its own; only a _set found through its delegate can accept
        // the write.
        if (!raw && vmGetMeta(v, obj, MT_SET, &mm)) {
            SetResult r = callSetMeta(v, mm, obj, key, val);
            if (r != kSetMissing)
                return r == kSetOk;
        }
        return missingIndex(v, key);
    }
    default:
        // Numbers, strings, closures and the remaining types cannot be assigned into.
        return vmThrowf(v, "trying to set '%s'", typeName(obj._type));
    }
}

// Finds which metamethod a member name stands for by comparing pointers with the interned names,
// so only interned key strings match; MT_COUNT means none.
static MetaMethod metaForName(SQShared *ss, const Value &key)
{
    if (key._type != OT_STRING)
        return MT_COUNT;
    for (int i = 0; i < MT_COUNT; i++)
        if (ss->metaNames[i] == key._unVal.pString)
            return (MetaMethod)i;
    return MT_COUNT;
}

// Adds or replaces a class member. Without raw, a _newmember metamethod receives (key, val, attrs,
// isStatic) and takes over entirely. Otherwise methods and statics go into methods and fields into
// fieldDefaults, with the encoded index recorded in members.
bool vmClassNewMember(SQVM *v, SQClass *c, const Value &key, const Value &val, const Value &attrs,
                      bool isStatic, bool raw)
{
    if (!checkKey(v, key))
        return false;
    if (!raw && c->metas[MT_NEWMEMBER]._type != OT_NULL) {
        Value args[4] = {key, val, attrs, mkBool(isStatic)}, r;
        return callMeta(v, c->metas[MT_NEWMEMBER], mkObj(OT_CLASS, c), args, 4, &r);
    }
    // Any closure or native closure is stored as a method even when not declared static; a static
    // of any type is stored there too.
    bool isMethod = isStatic || val._type == OT_CLOSURE || val._type == OT_NATIVECLOSURE;
    // Instances share the class's methods and statics; only the field layout is frozen.
    if (c->locked && !isMethod)
        return vmThrowf(v, "trying to modify a class that has already been instantiated");
    HVal *m = tableFind(c->members, key);
    if (isMethod) {
        size_t idx;
        // Redefining a member of the same kind reuses its index, so existing instances keep their
        // layout.
        if (m && !(m->_unVal.nInteger & 1)) {
            idx = (size_t)(m->_unVal.nInteger >> 1);
            c->methods[idx] = val;
            c->methodAttrs[idx] = attrs;
        } else {
            // A new method is appended and recorded with bit 0 clear: the third method gets index
            // 2, stored as 4.
            idx = c->methods.size();
            c->methods.push_back(val);
            c->methodAttrs.push_back(attrs);
            tableSet(v->ss, c->members, key, mkInt((SQInteger)(idx << 1)));
        }
        // The first class a closure is added to becomes its owner, which OP_GETBASE uses to find
        // the base class; adding it to a second class keeps the first owner.
        if (val._type == OT_CLOSURE && !val._unVal.pClosure->owner)
            val._unVal.pClosure->owner = c;
        // A method named like a metamethod or the constructor also fills the class's direct entry
        // for it.
        MetaMethod mt = metaForName(v->ss, key);
        if (mt != MT_COUNT)
            c->metas[mt] = val;
        if (key._type == OT_STRING && key._unVal.pString == v->ss->sConstructor)
            c->ctor = val;
    } else {
        if (m && (m->_unVal.nInteger & 1)) {
            size_t idx = (size_t)(m->_unVal.nInteger >> 1);
            c->fieldDefaults[idx] = val;
            c->fieldAttrs[idx] = attrs;
        } else {
            size_t idx = c->fieldDefaults.size();
            c->fieldDefaults.push_back(val);
            c->fieldAttrs.push_back(attrs);
            // A new field's index is recorded with bit 0 set: the third field gets index 2, stored
            // as 5.
            tableSet(v->ss, c->members, key, mkInt((SQInteger)((idx << 1) | 1)));
        }
    }
    return true;
}

// Implements `<-`: creates a slot or overwrites an existing one. Tables accept any non-null key,
// classes add a member, instances need _newslot, and all other types fail.
bool vmNewSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, bool isStatic)
{
    switch (obj._type) {
    case OT_TABLE: {
        if (!checkKey(v, key))
            return false;
        SQTable *t = obj._unVal.pTable;
        Value mm;
        // _newslot is consulted only when the table has a delegate and lacks the key; replacing an
        // existing slot never calls it.
        if (t->delegate && !tableFind(t, key) && vmGetMeta(v, obj, MT_NEWSLOT, &mm)) {
            Value args[2] = {key, val}, r;
            return callMeta(v, mm, obj, args, 2, &r);
        }
        tableSet(v->ss, t, key, val);
        return true;
    }
    case OT_CLASS:
        // _newmember sees only the members a class body declares.
        return vmClassNewMember(v, obj._unVal.pClass, key, val, mkNull(), isStatic, true);
    case OT_INSTANCE: {
        const Value &mm = obj._unVal.pInstance->cls->metas[MT_NEWSLOT];
        if (mm._type != OT_NULL) {
            Value args[2] = {key, val}, r;
            return callMeta(v, mm, obj, args, 2, &r);
        }
        return vmThrowf(v, "class instances do not support the new slot operator");
    }
    default:
        return vmThrowf(v, "indexing %s with %s", typeName(obj._type), typeName(key._type));
    }
}

// Removes obj[key] and returns the removed value in old. For tables, instances and userdata a
// _delslot metamethod takes over unless raw; without one, only a table's existing key can be
// removed.
bool vmDelete(SQVM *v, const Value &obj, const Value &key, Value *old, bool raw)
{
    if (obj._type == OT_TABLE) {
        SQTable *t = obj._unVal.pTable;
        // _delslot decides for every key, present or not.
        Value mm;
        if (!raw && vmGetMeta(v, obj, MT_DELSLOT, &mm))
            return callMeta(v, mm, obj, &key, 1, old);
        if (HVal *p = tableFind(t, key)) {
            *old = *p;
            tableRemove(t, key);
            return true;
        }
        return missingIndex(v, key);
    }
    // Instances and userdata without _delslot fall through to the error.
    if (obj._type == OT_INSTANCE || obj._type == OT_USERDATA) {
        Value mm;
        if (!raw && vmGetMeta(v, obj, MT_DELSLOT, &mm))
            return callMeta(v, mm, obj, &key, 1, old);
    }
    return vmThrowf(v, "cannot delete a slot from %s", typeName(obj._type));
}

// Creating an instance cannot fail here; the instance comes from instanceNew with its class.
bool vmCreateInstance(SQVM *v, SQClass *cls, Value *out)
{
    *out = mkObj(OT_INSTANCE, instanceNew(v->ss, cls));
    return true;
}

// Shallow copy: tables and arrays copy their slots, instances copy their field values and share
// the class, and nested objects are shared rather than cloned. After a table or instance copy,
// _cloned runs on the copy with the original as argument, and its failure fails the clone.
bool vmClone(SQVM *v, const Value &o, Value *out)
{
    switch (o._type) {
    case OT_TABLE: {
        SQTable *t = tableClone(v->ss, o._unVal.pTable);
        *out = mkObj(OT_TABLE, t);
        Value mm;
        if (vmGetMeta(v, *out, MT_CLONED, &mm)) {
            Value r, keep = *out;
            // The copy sits on the stack while _cloned runs, so the VM's stack keeps it reachable.
            vmPush(v, keep);
            bool ok = callMeta(v, mm, keep, &o, 1, &r);
            vmPop(v, 1);
            *out = keep;
            return ok;
        }
        return true;
    }
    case OT_ARRAY: {
        SQArray *a = arrayNew(v->ss, 0);
        a->v = o._unVal.pArray->v;
        *out = mkObj(OT_ARRAY, a);
        return true;
    }
    case OT_INSTANCE: {
        SQInstance *src = o._unVal.pInstance;
        SQInstance *in = instanceNew(v->ss, src->cls);
        in->fields = src->fields;
        *out = mkObj(OT_INSTANCE, in);
        const Value &mm = src->cls->metas[MT_CLONED];
        if (mm._type != OT_NULL) {
            Value r, keep = *out;
            vmPush(v, keep);
            bool ok = callMeta(v, mm, keep, &o, 1, &r);
            vmPop(v, 1);
            *out = keep;
            return ok;
        }
        return true;
    }
    default:
        // Any other type, strings and closures included, cannot be cloned.
        return vmThrowf(v, "cloning a %s", typeName(o._type));
    }
}

// True when inst's class is cls or any class on its base chain; a pair that is not an instance and
// a class gives false.
bool vmInstanceOf(const Value &inst, const Value &cls)
{
    if (inst._type != OT_INSTANCE || cls._type != OT_CLASS)
        return false;
    for (SQClass *c = inst._unVal.pInstance->cls; c; c = c->base)
        if (c == cls._unVal.pClass)
            return true;
    return false;
}

// `key in obj` is a raw lookup: delegates, default delegates and _get are ignored, so "len" in [1]
// is false while 0 in [1] is true. Strings and arrays test an index.
static bool inOp(SQVM *v, const Value &key, const Value &obj, bool *res)
{
    Value out;
    GetResult r;
    switch (obj._type) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_INSTANCE:
    case OT_CLASS:
    case OT_STRING:
    case OT_USERDATA:
        r = vmGet(v, obj, key, &out, true);
        if (r == kGetError)
            return false;
        *res = r == kGetOk;
        return true;
    default:
        return vmThrowf(v, "cannot apply 'in' to a %s", typeName(obj._type));
    }
}

// ---------------------------------------------------------------------------------------------
// Outers

static SQOuter *findOuter(SQVM *v, int idx)
{
    // The open list is sorted by descending stack index, so the walk stops at the first entry not
    // above idx; one outer per slot lets every closure over a local share it. Example: open outers
    // at 7, 4, 1 and idx 5 insert a new outer between 7 and 4.
    SQOuter **pp = &v->openOuters;
    while (*pp && (*pp)->idx > idx)
        pp = &(*pp)->nextOpen;
    if (*pp && (*pp)->idx == idx)
        return *pp;
    SQOuter *o = outerNew(v->ss);
    o->idx = idx;
    o->p = &v->stack[idx];
    o->owner = v;
    o->nextOpen = *pp;
    *pp = o;
    return o;
}

// Closes every open outer at stack index level or above; the sort order puts them all at the head
// of the list.
void vmCloseOuters(SQVM *v, int level)
{
    while (v->openOuters && v->openOuters->idx >= level) {
        SQOuter *o = v->openOuters;
        // close() runs first, then the outer is detached from this VM and its open list.
        o->close();
        o->owner = nullptr;
        v->openOuters = o->nextOpen;
        o->nextOpen = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Calls

enum ExecStatus { kExecError = 0, kExecOk = 1, kExecSuspended = 2 };

// Declared ahead because callStatus runs a nested interpreter for closure calls.
static int execute(SQVM *v, int entryFrame, Value *ret);

// A script hook or a native hook turns reporting on; hookActive caches that so the hot paths test
// one flag. A null hook with no native hook turns it off.
void vmSetDebugHook(SQVM *v, const Value &hook, SQDEBUGHOOK nativeHook)
{
    v->debugHook = hook;
    v->nativeDebugHook = nativeHook;
    v->hookActive = hook._type != OT_NULL || nativeHook;
}

// Line of instruction `at` of p, as far as the line table knows it.
static int lineAt(const SQFunctionProto *p, int at)
{
    // Negative positions count as the first instruction; positions past the line table fall back
    // to the function's first line.
    if (at < 0)
        at = 0;
    return (size_t)at < p->lines.size() ? p->lines[(size_t)at] : p->firstLine;
}

// Line reported when a function is entered: its first line mark, or where its body starts.
static int entryLine(const SQFunctionProto *p)
{
    // Uses the d operand of an OP_LINE at the very start of the code, if there is one.
    if (!p->code.empty() && p->code[0].op == OP_LINE)
        return p->code[0].d;
    return p->firstLine;
}

// Reports an event of the script frame on top to the debug hook. The hook runs unreported (and
// so does everything it calls); whatever it does to the stack top or the last error is undone,
// and its own errors are ignored.
void vmDebugHookEvent(SQVM *v, int type, int line)
{
    // Only script frames are reported; native frames and an empty frame stack are ignored.
    if (!v->hookActive || v->frames.empty() || !v->frames.back().cl)
        return;
    const SQFunctionProto *p = v->frames.back().cl->proto;
    // Clearing hookActive while the hook runs keeps its own calls and instructions from being
    // reported.
    v->hookActive = false;
    const int savedTop = v->top;
    const Value savedError = v->lastError;
    const bool savedNotified = v->errorNotified;
    // A native hook takes precedence when both are set.
    if (v->nativeDebugHook) {
        v->nativeDebugHook(v, type, p->source ? p->source->data : nullptr, line,
                           p->name ? p->name->data : nullptr);
    } else {
        // The script hook receives (type, source, line, function name) with the root table as
        // `this`; a missing source or name is passed as null.
        Value args[4] = {mkInt(type), p->source ? mkObj(OT_STRING, p->source) : mkNull(),
                         mkInt(line), p->name ? mkObj(OT_STRING, p->name) : mkNull()};
        Value hook = v->debugHook, r;
        bool savedRaise = v->raiseError;
        v->raiseError = false;
        vmCallValue(v, hook, v->root, args, 4, &r);
        v->raiseError = savedRaise;
    }
    v->top = savedTop;
    v->lastError = savedError;
    v->errorNotified = savedNotified;
    // Recomputed rather than restored, so a hook that changes the hook setting takes effect.
    v->hookActive = v->debugHook._type != OT_NULL || v->nativeDebugHook;
}

// True when one more entry of the interpreter or of a native function, counted over every
// thread on the C stack, would pass the limit.
static inline bool nativeDepthFull(const SQVM *v)
{
    // outerNativeDepth carries the depths of the threads that woke this one, so nesting across
    // threads shares one limit.
    return v->nativeDepth + v->ss->outerNativeDepth >= kMaxNativeDepth;
}

// Sets up a frame for `cl` whose `this` is stack[base], followed by nargs - 1 arguments.
static bool enterClosure(SQVM *v, SQClosure *cl, int base, int nargs, int retIdx, bool boundary)
{
    SQFunctionProto *p = cl->proto;
    // frameAllowance raises the frame limit while the error handler runs.
    if ((int)v->frames.size() >= kMaxFrames + v->frameAllowance)
        return vmThrowf(v, "stack overflow");
    // Eight slots of margin are kept above the callee's registers.
    if (!ensureSlots(v, base + p->maxStack + 8))
        return vmThrowf(v, "stack overflow");
    Value *s = v->stack + base;
    int np = p->nparams;
    // nparams counts `this`. Missing trailing arguments take defaults: with nparams 4 and
    // ndefaults 2, firstDefault is 2, so a call with nargs 3 sets s[3] from defaults[1], and a
    // call with nargs 1 fails.
    if (nargs < np) {
        int firstDefault = np - p->ndefaults;
        if (nargs < firstDefault) {
            // Counts include `this`, as the reference interpreter reports them.
            if (p->varargs)
                return vmThrowf(v, "wrong number of parameters (%d passed, at least %d required)",
                                nargs, np);
            return vmThrowf(v, "wrong number of parameters (%d passed, %d required)", nargs, np);
        }
        for (int i = nargs; i < np; i++)
            s[i] = cl->defaults[(size_t)(i - firstDefault)];
    } else if (nargs > np && !p->varargs) {
        return vmThrowf(v, "wrong number of parameters (%d passed, %d required)", nargs, np);
    }
    int from = np;
    // Surplus arguments go into a fresh array placed in the first register after the parameters:
    // nparams 2 and nargs 5 copy s[2..4] into a 3-element array, which then replaces s[2]. A
    // varargs call with no surplus gets an empty array.
    if (p->varargs) {
        int extra = nargs > np ? nargs - np : 0;
        SQArray *va = arrayNew(v->ss, extra);
        for (int i = 0; i < extra; i++)
            va->v[(size_t)i] = s[np + i];
        s[np] = mkObj(OT_ARRAY, va);
        from = np + 1;
    }
    // Registers past the parameters start null, so nothing from an earlier call stays visible or
    // alive in them.
    for (int i = from; i < p->maxStack; i++)
        s[i] = mkNull();
    // A bound environment replaces the `this` the caller passed.
    if (cl->env._type != OT_NULL)
        s[0] = deref(cl->env);
    Frame f;
    f.cl = cl;
    f.nc = nullptr;
    f.pc = p->code.data();
    f.base = base;
    // retIdx names the caller's register for the result; a boundary frame (retIdx -1) returns from
    // execute instead.
    f.retIdx = retIdx;
    f.prevStackBase = v->stackBase;
    f.boundary = boundary;
    f.gen = nullptr;
    f.k = HVal::view(p->consts.data());
    f.top = base + p->maxStack;
    v->frames.push_back(f);
    // The frame owns its registers up to base + maxStack.
    v->top = base + p->maxStack;
    if (v->hookActive)
        vmDebugHookEvent(v, 'c', entryLine(p));
    return true;
}

// Helpers of the interpreter that touch counted slots, kept out of its loop.
__attribute__((noinline)) static void arrayAppend(SQShared *ss, SQArray *a, const Value &x)
{
    // gcAccount charges the new element's size to the shared allocation accounting.
    a->v.push_back(x);
    gcAccount(ss, sizeof(Value));
}

// Writes through an outer; used by OP_SETUPVAL.
__attribute__((noinline)) static void outerSet(SQOuter *o, const Value &x) { o->set(x); }

// The caller's registers above a finished call keep nothing of it alive.
__attribute__((noinline)) static void clearSlots(SQVM *v, int from, int to)
{
    for (int s = from; s < to; s++)
        v->stack[s] = mkNull();
}

// Builds a closure for nested prototype protoIdx of cl. Each upvalue either captures a register of
// the current frame through a shared open outer or reuses one of cl's own outers; default
// parameter values come from consecutive registers starting at defaults.
__attribute__((noinline)) static SQClosure *makeClosure(SQVM *v, SQClosure *cl, int protoIdx,
                                                        int base, const Value *defaults)
{
    SQFunctionProto *p = cl->proto->protos[(size_t)protoIdx];
    SQClosure *c = closureNew(v->ss, p);
    c->outers.resize(p->upvals.size());
    for (size_t u = 0; u < p->upvals.size(); u++) {
        const UpvalDesc &d = p->upvals[u];
        c->outers[u] = d.inStack ? findOuter(v, base + d.idx) : cl->outers[d.idx].get();
    }
    for (int n = 0; n < p->ndefaults; n++)
        c->defaults.push_back(defaults[n]);
    return c;
}

// Binds the arguments exactly as a call would (defaults, varargs, env), snapshots the frame's
// registers into a new generator and removes the frame without running any of the body; the body
// first runs on the first resume.
static bool makeGenerator(SQVM *v, SQClosure *cl, int base, int nargs, Value *out)
{
    int savedTop = v->top;
    if (!enterClosure(v, cl, base, nargs, -1, true))
        return false;
    SQGenerator *g = generatorNew(v->ss, cl);
    g->regs.assign(v->stack + base, v->stack + base + cl->proto->maxStack);
    if (v->hookActive) {
        // Storing the generator in the frame ties it to the stack while the hook runs.
        v->frames.back().gen = g; // holds it while the hook runs
        vmDebugHookEvent(v, 'r', entryLine(cl->proto));
    }
    v->frames.pop_back();
    v->top = savedTop;
    *out = mkObj(OT_GENERATOR, g);
    return true;
}

// Calls a native function; returns 0 on success, SQ_ERROR or SQ_SUSPEND_FLAG.
static int callNative(SQVM *v, SQNativeClosure *nc, int base, int nargs, Value *ret)
{
    // Fails with a stack overflow when the interpreter/native nesting or the frame count is at its
    // limit.
    if (nativeDepthFull(v) || (int)v->frames.size() >= kMaxFrames + v->frameAllowance) {
        vmThrowf(v, "stack overflow");
        return SQ_ERROR;
    }
    // Parameter checking runs only when the native declared a count or a type mask.
    if ((nc->nparamscheck != 0 || !nc->typecheck.empty()) && !nativeCheckParams(v, nc, base, nargs))
        return SQ_ERROR;
    int nouters = (int)nc->outers.size();
    // A native gets at least 32 free slots above its arguments and outers to push into.
    if (!ensureSlots(v, base + nargs + nouters + 32)) {
        vmThrowf(v, "stack overflow");
        return SQ_ERROR;
    }
    // The native's captured values sit right after its arguments, where it reads them as further
    // stack entries.
    for (int i = 0; i < nouters; i++)
        v->stack[base + nargs + i] = nc->outers[(size_t)i];
    if (nc->env._type != OT_NULL)
        v->stack[base] = deref(nc->env);
    Frame f;
    f.cl = nullptr;
    f.nc = nc;
    f.pc = nullptr;
    f.base = base;
    f.retIdx = -1;
    f.prevStackBase = v->stackBase;
    f.boundary = true;
    f.gen = nullptr;
    f.k = nullptr;
    f.top = 0;
    v->frames.push_back(f);
    int oldBase = v->stackBase;
    // stackBase marks the native's first slot, where it finds `this`; vmPop will not go below it.
    v->stackBase = base;
    v->top = base + nargs + nouters;
    v->nativeDepth++;
    rcSettle(v->ss); // what the script let go of ends before the native can see it
    SQInteger r = nc->fn(v);
    v->nativeDepth--;
    v->frames.pop_back();
    v->stackBase = oldBase;
    // The native's frame is already gone; the caller decides whether a suspend is allowed here.
    if (r == SQ_SUSPEND_FLAG) {
        // A native that pushed a value before suspending hands it to whoever resumed the thread.
        if (v->top > base + nargs + nouters)
            v->suspendValue = v->stack[v->top - 1];
        return SQ_SUSPEND_FLAG;
    }
    // A negative return is an error with lastError set by the native; a positive return takes the
    // value on top of the stack, and 0 gives null.
    if (r < 0)
        return SQ_ERROR;
    *ret = (r > 0 && v->top > base) ? v->stack[v->top - 1] : mkNull();
    for (int s = base + nargs; s < v->top; s++)
        v->stack[s] = mkNull(); // what the native pushed
    return 0;
}

// Calls anything callable that is not a closure or native closure: classes and objects with
// a _call metamethod.
static bool callOther(SQVM *v, const Value &fn, int base, int nargs, Value *ret)
{
    // Calling a class makes an instance and runs the constructor with it as `this` and the call's
    // arguments after it; the constructor's return value is ignored and the call yields the
    // instance, or fails if the constructor fails.
    if (fn._type == OT_CLASS) {
        SQClass *c = fn._unVal.pClass;
        Value inst;
        vmCreateInstance(v, c, &inst);
        if (c->ctor._type == OT_NULL) {
            *ret = inst;
            return true;
        }
        if (!vmEnsureStack(v, nargs + 2))
            return vmThrowf(v, "stack overflow");
        int idx = v->top;
        v->stack[v->top++] = c->ctor;
        v->stack[v->top++] = inst;
        // i starts at 1 because stack[base] is the caller's `this`, which the instance replaces.
        for (int i = 1; i < nargs; i++)
            v->stack[v->top++] = v->stack[base + i];
        Value r;
        bool ok = vmCall(v, idx, nargs, &r, v->raiseError);
        v->top = idx;
        *ret = inst;
        return ok;
    }
    Value mm;
    // _call receives the object as `this` followed by all of the call's parameters, the original
    // `this` included, so nargs + 1 values are passed.
    if ((fn._type == OT_INSTANCE || fn._type == OT_TABLE || fn._type == OT_USERDATA) &&
        vmGetMeta(v, fn, MT_CALL, &mm)) {
        if (!vmEnsureStack(v, nargs + 2))
            return vmThrowf(v, "stack overflow");
        int idx = v->top;
        Value self = fn;
        v->stack[v->top++] = mm;
        v->stack[v->top++] = self;
        for (int i = 0; i < nargs; i++)
            v->stack[v->top++] = v->stack[base + i];
        bool ok = vmCall(v, idx, nargs + 1, ret, v->raiseError);
        v->top = idx;
        return ok;
    }
    return vmThrowf(v, "attempt to call '%s'", typeName(fn._type));
}

// Resets the countdown and asks the interrupt hook. Once interrupting is set every later check
// fails, handleError ignores script traps and the error handler is skipped, so the interrupt
// travels out to the host.
bool vmInterruptCheck(SQVM *v)
{
    SQShared *ss = v->ss;
    ss->interruptCountdown = kInterruptInterval;
    if (!ss->interrupting && !(ss->interruptHook && ss->interruptHook(v)))
        return true;
    ss->interrupting = true;
    vmThrowf(v, "interrupted");
    return false;
}

// Notifies the error handler once per error: errorNotified blocks repeats as the error passes up
// through nested calls. Nothing runs when raiseError is off, during an interrupt, or when the
// handler is not a closure; the error being handled stays in lastError afterwards.
void vmCallErrorHandler(SQVM *v)
{
    if (v->errorNotified || !v->raiseError || v->ss->interrupting)
        return;
    v->errorNotified = true;
    if (v->errorHandler._type != OT_CLOSURE && v->errorHandler._type != OT_NATIVECLOSURE)
        return;
    Value err = v->lastError;
    bool savedRaise = v->raiseError;
    v->raiseError = false;
    // An error raised at a nesting limit must still reach the handler, which needs a few levels
    // of its own; the limits are restored afterwards.
    int savedDepth = v->nativeDepth;
    // The handler is guaranteed kErrorHandlerDepth levels of nesting: a depth at the limit is
    // lowered to kMaxNativeDepth - kErrorHandlerDepth for the call.
    if (v->nativeDepth > kMaxNativeDepth - kErrorHandlerDepth)
        v->nativeDepth = kMaxNativeDepth - kErrorHandlerDepth;
    v->frameAllowance = kErrorHandlerFrames;
    Value r;
    vmCallValue(v, v->errorHandler, v->root, &err, 1, &r);
    v->frameAllowance = 0;
    v->nativeDepth = savedDepth;
    v->raiseError = savedRaise;
    v->lastError = err;
}

// Runs the callee at stack[funcIdx] with its nargs parameters after it and returns an ExecStatus.
// A closure runs in a new execute whose entry frame is the one just pushed; a native that suspends
// here is refused.
static int callStatus(SQVM *v, int funcIdx, int nargs, Value *ret)
{
    Value fn = v->stack[funcIdx];
    int base = funcIdx + 1;
    switch (fn._type) {
    case OT_CLOSURE: {
        SQClosure *cl = fn._unVal.pClosure;
        // Calling a generator function creates the generator instead of running the body.
        if (cl->proto->generator)
            return makeGenerator(v, cl, base, nargs, ret) ? kExecOk : kExecError;
        if (!enterClosure(v, cl, base, nargs, -1, true))
            return kExecError;
        return execute(v, (int)v->frames.size() - 1, ret);
    }
    case OT_NATIVECLOSURE: {
        int r = callNative(v, fn._unVal.pNativeClosure, base, nargs, ret);
        if (r == SQ_SUSPEND_FLAG) {
            vmThrowf(v, "cannot suspend through native calls/metamethods");
            return kExecError;
        }
        return r == 0 ? kExecOk : kExecError;
    }
    default:
        return callOther(v, fn, base, nargs, ret) ? kExecOk : kExecError;
    }
}

// Entry for calls from C: sets the raise-error mode for this call, restores top afterwards and
// calls the error handler when no script trap is left to catch the error.
bool vmCall(SQVM *v, int funcIdx, int nargs, Value *ret, bool raiseError)
{
    bool savedRaise = v->raiseError;
    // A call from outside any frame starts a new error report, clearing the flag left by earlier
    // calls.
    if (v->nativeDepth == 0 && v->frames.empty())
        v->errorNotified = false;
    v->raiseError = raiseError;
    int savedTop = v->top;
    int st = callStatus(v, funcIdx, nargs, ret);
    // Top is not restored because the suspended frames remain on the stack.
    if (st == kExecSuspended) {
        // A host call suspended: the frames stay on the stack until sq_wakeupvm.
        v->state = SQ_VMSTATE_SUSPENDED;
        *ret = v->suspendValue;
        v->suspendValue = mkNull();
        v->raiseError = savedRaise;
        return true;
    }
    v->top = savedTop;
    // With traps remaining, an enclosing script `try` will receive the error, so the handler is
    // not called here.
    if (st != kExecOk && raiseError && v->traps.empty())
        vmCallErrorHandler(v);
    v->raiseError = savedRaise;
    return st == kExecOk;
}

// Runs a suspended generator until its next yield or its return, placing its saved registers in a
// fresh frame above the current top and re-attaching its saved traps to that frame. After a yield
// it stays suspended with out holding the yielded value; a return or an error leaves it dead.
bool vmResumeGenerator(SQVM *v, SQGenerator *g, Value *out)
{
    if (g->state == kGenDead)
        return vmThrowf(v, "resuming dead generator");
    if (g->state == kGenRunning)
        return vmThrowf(v, "resuming active generator");
    if ((int)v->frames.size() >= kMaxFrames || nativeDepthFull(v))
        return vmThrowf(v, "stack overflow");
    int savedTop = v->top;
    int base = v->top + 1;
    SQFunctionProto *p = g->closure->proto;
    if (!ensureSlots(v, base + p->maxStack + 8))
        return vmThrowf(v, "stack overflow");
    // The slot below base stands in the position of an ordinary call's function slot.
    v->stack[base - 1] = mkNull();
    for (size_t i = 0; i < g->regs.size(); i++)
        v->stack[base + (int)i] = g->regs[i];
    g->regs.clear();
    Frame f;
    f.cl = g->closure;
    f.nc = nullptr;
    // Execution continues after the yield that suspended it, or at the start for a new generator.
    f.pc = p->code.data() + g->pc;
    f.base = base;
    f.retIdx = -1;
    f.prevStackBase = v->stackBase;
    f.boundary = true;
    f.gen = g;
    f.k = HVal::view(p->consts.data());
    f.top = base + p->maxStack;
    v->frames.push_back(f);
    int fi = (int)v->frames.size() - 1;
    for (const SavedTrap &t : g->traps)
        v->traps.push_back({fi, t.catchPc, t.target});
    g->traps.clear();
    v->top = base + p->maxStack;
    g->state = kGenRunning;
    if (v->hookActive)
        vmDebugHookEvent(v, 'c', lineAt(p, g->pc));
    int st = execute(v, fi, out);
    v->top = savedTop;
    // A generator cannot suspend the thread from inside; the attempt kills it and fails.
    if (st == kExecSuspended) {
        g->state = kGenDead;
        return vmThrowf(v, "cannot suspend through native calls/metamethods");
    }
    return st == kExecOk;
}

// Goes on with a call from the host that suspended, from its outermost frame, until it returns
// or suspends again; at the end the stack is left as the call would have left it.
bool vmResumeHostCall(SQVM *v, const Value &wakeval, bool raiseError, Value *ret)
{
    // The suspended frames start at frame 0, and suspendTarget must name a slot inside the stack.
    if (v->frames.empty() || v->suspendTarget < 0 || v->suspendTarget >= v->stackCap)
        return vmThrowf(v, "cannot resume a vm that is not running any code");
    // The wake value becomes the result of the native call that suspended.
    v->stack[v->suspendTarget] = wakeval;
    const bool savedRaise = v->raiseError;
    v->raiseError = raiseError;
    v->errorNotified = false;
    v->state = SQ_VMSTATE_IDLE;
    int st = execute(v, 0, ret);
    v->raiseError = savedRaise;
    if (st == kExecSuspended) {
        v->state = SQ_VMSTATE_SUSPENDED;
        *ret = v->suspendValue;
        v->suspendValue = mkNull();
        return true;
    }
    // hostCallTop is the top saved when the host call began; -1 marks that no host call is
    // pending.
    v->top = v->hostCallTop;
    v->hostCallTop = -1;
    return st == kExecOk;
}

// Runs thread `t` (called with its function and arguments on its stack, or woken up after a
// suspend) until it returns or suspends. A null caller is the host waking a thread that a
// script started: errors then stay with the thread, and reach its handler when raiseError.
bool vmWakeupThread(SQVM *caller, SQVM *t, const Value &wakeval, int nargs, Value *ret,
                    bool raiseError)
{
    // Errors about the wakeup itself go to the caller, or to the main VM when the host wakes the
    // thread.
    SQVM *depthOwner = caller ? caller : t->ss->mainVM;
    if (t == caller || t->state == SQ_VMSTATE_RUNNING)
        return vmThrowf(depthOwner, "cannot wakeup a running thread");
    if (nativeDepthFull(depthOwner))
        return vmThrowf(depthOwner, "stack overflow");
    int st;
    // With a script caller the thread raises no handler of its own (errorNotified already set),
    // and a failure is copied to the caller instead.
    t->raiseError = caller ? false : raiseError;
    t->errorNotified = caller != nullptr;
    const int savedOuter = t->ss->outerNativeDepth;
    // The waking VM's depth is added so the thread's nested interpreters count toward the shared
    // limit.
    if (depthOwner != t)
        t->ss->outerNativeDepth += depthOwner->nativeDepth;
    // An idle thread calls the function at stack[0] with the arguments after it.
    if (t->state == SQ_VMSTATE_IDLE) {
        t->state = SQ_VMSTATE_RUNNING;
        t->nativeDepth = 0;
        st = callStatus(t, 0, nargs, ret);
    } else {
        // A suspended thread receives wakeval in the register of the call that suspended it, then
        // continues from frame 0.
        if (t->suspendTarget >= 0 && t->suspendTarget < t->stackCap)
            t->stack[t->suspendTarget] = wakeval;
        t->state = SQ_VMSTATE_RUNNING;
        st = execute(t, 0, ret);
    }
    t->ss->outerNativeDepth = savedOuter;
    t->resumeThrow = false; // not consumed when the thread had nothing left to run
    if (st == kExecSuspended) {
        t->state = SQ_VMSTATE_SUSPENDED;
        *ret = t->suspendValue;
        t->suspendValue = mkNull();
        return true;
    }
    // A thread that returned or failed is reset to an empty idle state; its open outers are closed
    // so closures over its locals keep their values.
    t->state = SQ_VMSTATE_IDLE;
    t->hostCallTop = -1;
    t->frames.clear();
    t->traps.clear();
    vmCloseOuters(t, 0);
    t->top = 0;
    t->stackBase = 0;
    if (st == kExecError) {
        if (caller)
            caller->lastError = t->lastError;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Iteration

bool vmIterate(SQVM *v, const Value &obj, Value *iter, Value *key, Value *val, bool *err)
{
    *err = false;
    // Returns true with the next key and value, or false at the end; on false, *err tells an error
    // (in lastError) from a normal end. *iter carries the position between calls and starts as a
    // non-integer value.
    switch (obj._type) {
    case OT_ARRAY: {
        SQArray *a = obj._unVal.pArray;
        // Arrays and strings keep the next index in iter: after element 2 it holds 3.
        SQInteger i = iter->_type == OT_INTEGER ? iter->_unVal.nInteger : 0;
        if (i < 0 || (size_t)i >= a->v.size())
            return false;
        *key = mkInt(i);
        *val = deref(a->v[(size_t)i]);
        *iter = mkInt(i + 1);
        return true;
    }
    case OT_TABLE: {
        // Tables and class members keep the position tableNext returns, starting from -1.
        int i = iter->_type == OT_INTEGER ? iter->_unVal.nInteger : -1;
        int n = tableNext(obj._unVal.pTable, i, key, val);
        if (n < 0)
            return false;
        *val = deref(*val);
        *iter = mkInt(n);
        return true;
    }
    case OT_STRING: {
        SQString *s = obj._unVal.pString;
        SQInteger i = iter->_type == OT_INTEGER ? iter->_unVal.nInteger : 0;
        if (i < 0 || i >= s->len)
            return false;
        *key = mkInt(i);
        *val = mkInt((SQInteger)(signed char)s->data[i]);
        *iter = mkInt(i + 1);
        return true;
    }
    case OT_CLASS: {
        SQClass *c = obj._unVal.pClass;
        int i = iter->_type == OT_INTEGER ? iter->_unVal.nInteger : -1;
        Value k, m;
        int n = tableNext(c->members, i, &k, &m);
        if (n < 0)
            return false;
        *key = k;
        // A class member's value is its method or its field default.
        classMember(c, k, val);
        *iter = mkInt(n);
        return true;
    }
    case OT_INSTANCE:
    case OT_USERDATA: {
        Value mm;
        // _nexti receives the previous key (the initial iter value at the start) and returns the
        // next key, or null to stop; the value is then read with a full get, so a key nothing
        // resolves is an error.
        if (vmGetMeta(v, obj, MT_NEXTI, &mm)) {
            Value prev = *iter, nk;
            if (!callMeta(v, mm, obj, &prev, 1, &nk)) {
                *err = true;
                return false;
            }
            if (nk._type == OT_NULL)
                return false;
            Value keep = nk;
            GetResult r = vmGet(v, obj, keep, val, false);
            if (r != kGetOk) {
                if (r == kGetMissing)
                    missingIndex(v, keep);
                *err = true;
                return false;
            }
            *key = keep;
            *iter = keep;
            return true;
        }
        // Userdata without _nexti cannot be iterated.
        if (obj._type == OT_USERDATA)
            break;
        // Instances without _nexti walk their class members, reading fields from the instance.
        SQInstance *in = obj._unVal.pInstance;
        int i = iter->_type == OT_INTEGER ? iter->_unVal.nInteger : -1;
        Value k, m;
        int n = tableNext(in->cls->members, i, &k, &m);
        if (n < 0)
            return false;
        *key = k;
        int idx = m._unVal.nInteger;
        *val = deref((idx & 1) ? in->fields[(size_t)(idx >> 1)]
                               : in->cls->methods[(size_t)(idx >> 1)]);
        *iter = mkInt(n);
        return true;
    }
    case OT_GENERATOR: {
        SQGenerator *g = obj._unVal.pGenerator;
        if (g->state == kGenDead)
            return false;
        // Generators give values keyed 0, 1, 2 and so on, one resume per step; a resume that ends
        // the generator by returning finishes the loop and its return value is dropped.
        SQInteger i = iter->_type == OT_INTEGER ? iter->_unVal.nInteger : 0;
        Value r;
        if (!vmResumeGenerator(v, g, &r)) {
            *err = true;
            return false;
        }
        if (g->state == kGenDead)
            return false;
        *key = mkInt(i);
        *val = r;
        *iter = mkInt(i + 1);
        return true;
    }
    default:
        break;
    }
    *err = true;
    vmThrowf(v, "cannot iterate %s", typeName(obj._type));
    return false;
}

// ---------------------------------------------------------------------------------------------
// The interpreter loop

// Moves control to the innermost trap of the frames this loop runs; false when there is none
// (the frames are then unwound).
// A script frame left by an error returns, as far as the debug hook is concerned.
static void reportUnwind(SQVM *v)
{
    // Reports an 'r' event for a script frame that an error leaves; top is set to the frame's end
    // so whatever the hook pushes lands above its registers.
    Frame &f = v->frames.back();
    if (!v->hookActive || !f.cl)
        return;
    const SQFunctionProto *p = f.cl->proto;
    v->top = f.top;
    // pc already points past the failed instruction, so the event uses the one before it.
    vmDebugHookEvent(v, 'r', lineAt(p, (int)(f.pc - p->code.data()) - 1));
}

// Handles the error in lastError for an execute entered at entryFrame. If the innermost trap
// belongs to one of its frames, the frames above the trap's are unwound and control goes to the
// catch with the error in the trap's register, returning true. Otherwise every frame from
// entryFrame up is unwound with its traps and false tells execute to return the error.
static bool handleError(SQVM *v, int entryFrame)
{
    // During an interrupt traps are ignored so the error reaches the host.
    if (!v->ss->interrupting && !v->traps.empty() && v->traps.back().frame >= entryFrame) {
        Trap t = v->traps.back();
        v->traps.pop_back();
        while ((int)v->frames.size() - 1 > t.frame) {
            reportUnwind(v);
            Frame &f = v->frames.back();
            vmCloseOuters(v, f.base);
            // A generator whose frame an error unwinds is dead.
            if (f.gen)
                f.gen->state = kGenDead;
            v->frames.pop_back();
        }
        Frame &f = v->frames.back();
        f.pc = f.cl->proto->code.data() + t.catchPc;
        v->top = f.base + f.cl->proto->maxStack;
        v->stack[f.base + t.target] = v->lastError;
        // The error has been caught, so a later error may be reported to the handler again.
        v->errorNotified = false;
        return true;
    }
    // While traps of outer interpreters remain, one of them will catch the error, so the handler
    // waits.
    if (v->traps.empty())
        vmCallErrorHandler(v);
    while ((int)v->frames.size() > entryFrame) {
        reportUnwind(v);
        Frame &f = v->frames.back();
        vmCloseOuters(v, f.base);
        if (f.gen)
            f.gen->state = kGenDead;
        while (!v->traps.empty() && v->traps.back().frame >= (int)v->frames.size() - 1)
            v->traps.pop_back();
        v->frames.pop_back();
    }
    return false;
}

// Resolves a free name: first `this` with a full get, then the root table by raw lookup (a root
// that is not a table gets a full get); absent in both is an error.
static bool opGetEnv(SQVM *v, const Value &self, const Value &key, Value *out)
{
    GetResult r = vmGet(v, self, key, out, false);
    if (r == kGetOk)
        return true;
    if (r == kGetError)
        return false;
    if (v->root._type == OT_TABLE) {
        if (HVal *p = tableFind(v->root._unVal.pTable, key)) {
            *out = deref(*p);
            return true;
        }
    } else {
        r = vmGet(v, v->root, key, out, false);
        if (r == kGetOk)
            return true;
        if (r == kGetError)
            return false;
    }
    return missingIndex(v, key);
}

// Assigns a free name: an existing slot of a table or instance `this` wins, then an existing root
// slot; otherwise the assignment goes to `this`, which for a table fails unless a delegate takes
// it.
static bool opSetEnv(SQVM *v, const Value &self, const Value &key, const Value &val)
{
    Value tmp;
    if ((self._type == OT_TABLE || self._type == OT_INSTANCE) &&
        vmGet(v, self, key, &tmp, true) == kGetOk)
        return vmSet(v, self, key, val, false);
    if (v->root._type == OT_TABLE) {
        if (HVal *p = tableFind(v->root._unVal.pTable, key)) {
            *p = val;
            return true;
        }
    }
    return vmSet(v, self, key, val, false);
}

// Turns a missing slot into the standard error; kGetError passes the already raised error through.
static bool opGet(SQVM *v, const Value &obj, const Value &key, Value *out)
{
    GetResult r = vmGet(v, obj, key, out, false);
    if (r == kGetOk)
        return true;
    if (r == kGetMissing) {
        if (obj._type == OT_NULL)
            return missingIndex(v, key);
        return missingIndex(v, key);
    }
    return false;
}

// Creates a class with an optional base, which must be a class. When the base has _inherited it
// runs with the new class as `this` and attrs as argument, and its failure fails the class
// statement.
static bool opClass(SQVM *v, const Value *baseVal, const Value &attrs, Value *out)
{
    SQClass *base = nullptr;
    if (baseVal) {
        if (baseVal->_type != OT_CLASS)
            return vmThrowf(v, "trying to inherit from a %s", typeName(baseVal->_type));
        base = baseVal->_unVal.pClass;
    }
    SQClass *c = classNew(v->ss, base);
    c->attrs = attrs;
    *out = mkObj(OT_CLASS, c);
    if (base && base->metas[MT_INHERITED]._type != OT_NULL) {
        Value keep = *out, r;
        vmPush(v, keep);
        bool ok = callMeta(v, base->metas[MT_INHERITED], keep, &attrs, 1, &r);
        vmPop(v, 1);
        *out = keep;
        return ok;
    }
    return true;
}

// Operand b is the constant K[b] when bit 0 of k is set, register R[b] otherwise.
#define RK_B(i) (((i).k & 1) ? K[(i).b] : R[(i).b])
// Operand c is a constant when bit 1 of k is set.
#define RK_C(i) (((i).k & 2) ? K[(i).c] : R[(i).c])

// Runs script frames from entryFrame up until the entry frame returns or yields, the thread
// suspends, or an error escapes these frames. Calls between script closures push frames in this
// same loop; natives, metamethods and generator resumes nest a new execute. Every exit decrements
// nativeDepth once.
static int execute(SQVM *v, int entryFrame, Value *ret)
{
    // At the nesting limit the error unwinds the frames down to entryFrame before returning.
    if (nativeDepthFull(v)) {
        vmThrowf(v, "stack overflow");
        handleError(v, entryFrame);
        return kExecError;
    }
    v->nativeDepth++;
    SQShared *ss = v->ss;
    SQClosure *cl;
    const Instr *pc;
    const Instr *code;
    const Value *K;
    Value *R;
    int base;

// Caches the top frame's closure, pc, constants and registers; needed after any change of frame.
#define LOAD_FRAME()                                                                               \
    do {                                                                                           \
        Frame &f_ = v->frames.back();                                                              \
        cl = f_.cl;                                                                                \
        pc = f_.pc;                                                                                \
        code = cl->proto->code.data();                                                             \
        K = f_.k;                                                                                  \
        base = f_.base;                                                                            \
        R = v->stack + base;                                                                       \
        v->top = f_.top;                                                                           \
    } while (0)
// Stores pc in the frame before anything that can fail, call out or report, so errors, traps, the
// hook and resumption see the right position.
#define SAVE_PC() (v->frames.back().pc = pc)
// Re-derives R after anything that may have reallocated the stack; a stale R would point into the
// old block.
#define RELOAD() (R = v->stack + base)
#define THROW()                                                                                    \
    do {                                                                                           \
        SAVE_PC();                                                                                 \
        goto on_error;                                                                             \
    } while (0)
// Backward jumps and calls count down to the next question to the interrupt hook.
#define CHECK_INTERRUPT()                                                                          \
    do {                                                                                           \
        if (--ss->interruptCountdown <= 0) {                                                       \
            SAVE_PC();                                                                             \
            if (!vmInterruptCheck(v))                                                              \
                goto on_error;                                                                     \
            RELOAD();                                                                              \
        }                                                                                          \
    } while (0)

    // Every instruction's body below starts at the label L_<opcode>. The list is in OpCode's
    // order, which the computed-goto table relies on.
    // clang-format off
#define VM_OPCODES(X)                                                                              \
    X(OP_LOADK) X(OP_LOADINT) X(OP_LOADNULL) X(OP_LOADBOOL) X(OP_LOADROOT) X(OP_LOADCONST)         \
    X(OP_MOVE) X(OP_GETUPVAL) X(OP_SETUPVAL) X(OP_GETENV) X(OP_SETENV) X(OP_GET) X(OP_SET)         \
    X(OP_NEWSLOT) X(OP_DELETE) X(OP_PREPCALL) X(OP_CALL) X(OP_RETURN) X(OP_NEWTABLE)               \
    X(OP_NEWARRAY) X(OP_APPEND) X(OP_CLOSURE) X(OP_CLASS) X(OP_NEWMEMBER) X(OP_ADD) X(OP_SUB)      \
    X(OP_MUL) X(OP_DIV) X(OP_MOD) X(OP_BAND) X(OP_BOR) X(OP_BXOR) X(OP_SHL) X(OP_SHR)              \
    X(OP_USHR) X(OP_EQ) X(OP_NE) X(OP_LT) X(OP_LE) X(OP_GT) X(OP_GE) X(OP_CMP3) X(OP_JCMP)         \
    X(OP_UNM) X(OP_NOT) X(OP_BNOT) X(OP_INC) X(OP_JMP) X(OP_JMPF) X(OP_JMPT) X(OP_TYPEOF)          \
    X(OP_CLONE) X(OP_INSTANCEOF) X(OP_IN) X(OP_FOREACH) X(OP_PUSHTRAP) X(OP_POPTRAP)               \
    X(OP_THROW) X(OP_YIELD) X(OP_RESUME) X(OP_GETBASE) X(OP_CLOSE) X(OP_PREPENV) X(OP_LINE)
    // clang-format on
#define VM_ENUMERATOR(op) op,
    // kListed and the static_assert check at compile time that VM_OPCODES names each OpCode once,
    // in order.
    static constexpr OpCode kListed[] = {VM_OPCODES(VM_ENUMERATOR)};
#undef VM_ENUMERATOR
    static_assert(
        [] {
            int k = 0;
            for (OpCode op : kListed)
                if (op != k++)
                    return false;
            return k == OP_COUNT;
        }(),
        "VM_OPCODES lists every opcode once, in OpCode's order");
    const Instr *ip;
// Inside the loop `i` is the current instruction.
#define i (*ip)
#if SQ_COMPUTED_GOTO
    // Threaded dispatch: each instruction ends with its own indirect jump, which the branch
    // predictor learns per opcode.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-label-as-value"
#endif
#define VM_LABEL_ADDRESS(op) &&L_##op,
    // One label address per opcode, indexed by opcode value.
    static const void *const kDispatch[OP_COUNT] = {VM_OPCODES(VM_LABEL_ADDRESS)};
#undef VM_LABEL_ADDRESS
#ifdef __clang__
#pragma clang diagnostic pop
#endif
#define DISPATCH()                                                                                 \
    do {                                                                                           \
        ip = pc++;                                                                                 \
        goto *kDispatch[ip->op];                                                                   \
    } while (0)

    LOAD_FRAME();
    // resumeThrow makes the resumed code raise lastError at its current position instead of
    // continuing.
    if (v->resumeThrow) {
        v->resumeThrow = false;
        goto on_error;
    }
    DISPATCH();
#else
    // Portable dispatch for compilers without labels as values: one switch that jumps to the
    // body (optimisers usually fold the case-to-label jumps into the switch's own table).
#define DISPATCH() goto dispatch
#define VM_SWITCH_CASE(op)                                                                         \
    case op:                                                                                       \
        goto L_##op;

    LOAD_FRAME();
    if (v->resumeThrow) {
        v->resumeThrow = false;
        goto on_error;
    }
dispatch:
    ip = pc++;
    switch (ip->op) {
        VM_OPCODES(VM_SWITCH_CASE)
    default:
        // An opcode outside the list raises an error at its position.
        SAVE_PC();
        vmThrowf(v, "invalid instruction %d", (int)ip->op);
        goto on_error;
    }
#undef VM_SWITCH_CASE
#endif

// Each body sits in switch (0) { default: } so `break` leaves the body and reaches the DISPATCH
// after it.
L_OP_LOADK:
    switch (0) {
    default:
        R[i.a] = K[i.d];
        break;
    }
    DISPATCH();
L_OP_LOADINT:
    switch (0) {
    default:
        R[i.a] = mkInt(i.d);
        break;
    }
    DISPATCH();
L_OP_LOADNULL:
    switch (0) {
    default:
        // Sets b consecutive registers from a to null.
        for (int n = 0; n < i.b; n++)
            R[i.a + n] = mkNull();
        break;
    }
    DISPATCH();
L_OP_LOADBOOL:
    switch (0) {
    default:
        R[i.a] = mkBool(i.b != 0);
        break;
    }
    DISPATCH();
L_OP_LOADROOT:
    switch (0) {
    default:
        R[i.a] = v->root;
        break;
    }
    DISPATCH();
L_OP_LOADCONST:
    switch (0) {
    default:
        R[i.a] = ss->constTable;
        break;
    }
    DISPATCH();
L_OP_MOVE:
    switch (0) {
    default:
        R[i.a] = R[i.b];
        break;
    }
    DISPATCH();
L_OP_GETUPVAL:
    switch (0) {
    default:
        // While open, the outer's pointer addresses the captured stack slot.
        R[i.a] = *cl->outers[i.b]->p;
        break;
    }
    DISPATCH();
L_OP_SETUPVAL:
    switch (0) {
    default:
        outerSet(cl->outers[i.a], R[i.b]);
        break;
    }
    DISPATCH();
L_OP_PREPENV:
    // PREPENV copies the current `this` into the receiver slot and falls through into GETENV for
    // the callee, so a free-name call f() gets f in a and `this` in a + 1.
    R[i.a + 1] = R[0];

L_OP_GETENV:
    switch (0) {
    default: {
        const Value &self = R[0];
        // Fast paths: a table `this` by string lookup, an instance `this` through its class
        // members.
        if (self._type == OT_TABLE) {
            if (HVal *p = tableFindStr(self._unVal.pTable, K[i.d]._unVal.pString)) {
                R[i.a] = deref(*p);
                break;
            }
        } else if (self._type == OT_INSTANCE) {
            SQInstance *in = self._unVal.pInstance;
            if (HVal *m = tableFindStr(in->cls->members, K[i.d]._unVal.pString)) {
                int idx = m->_unVal.nInteger;
                R[i.a] = deref((idx & 1) ? in->fields[(size_t)(idx >> 1)]
                                         : in->cls->methods[(size_t)(idx >> 1)]);
                break;
            }
        }
        // The root shortcut applies only when `this` is a table without a delegate; an instance or
        // a delegated table may still resolve the name through _get or its delegate, which
        // opGetEnv tries first.
        if (v->root._type == OT_TABLE &&
            (self._type == OT_TABLE ? !self._unVal.pTable->delegate : false)) {
            if (HVal *p = tableFindStr(v->root._unVal.pTable, K[i.d]._unVal.pString)) {
                R[i.a] = deref(*p);
                break;
            }
        }
        SAVE_PC();
        // Copied because the slow path may reallocate the stack under self.
        Value out, s = self;
        if (!opGetEnv(v, s, K[i.d], &out))
            goto on_error;
        RELOAD();
        R[i.a] = out;
        break;
    }
    }
    DISPATCH();
L_OP_SETENV:
    switch (0) {
    default: {
        const Value &self = R[0];
        // Inline only for an instance's existing field or a table's existing slot; everything else
        // goes through opSetEnv.
        if (self._type == OT_INSTANCE) {
            SQInstance *in = self._unVal.pInstance;
            HVal *m = tableFindStr(in->cls->members, K[i.d]._unVal.pString);
            if (m && (m->_unVal.nInteger & 1)) {
                in->fields[(size_t)(m->_unVal.nInteger >> 1)] = R[i.a];
                break;
            }
        } else if (self._type == OT_TABLE) {
            if (HVal *p = tableFindStr(self._unVal.pTable, K[i.d]._unVal.pString)) {
                *p = R[i.a];
                break;
            }
        }
        SAVE_PC();
        Value s = R[0], val = R[i.a];
        if (!opSetEnv(v, s, K[i.d], val))
            goto on_error;
        RELOAD();
        break;
    }
    }
    DISPATCH();
L_OP_GET:
    switch (0) {
    default: {
        const Value &o = R[i.b];
        const Value &k = RK_C(i);
        // Fast paths for existing table slots, in-range array elements and instance members.
        if (o._type == OT_TABLE) {
            const HVal *p = k._type == OT_STRING ? tableFindStr(o._unVal.pTable, k._unVal.pString)
                                                 : tableFind(o._unVal.pTable, k);
            if (p) {
                R[i.a] = deref(*p);
                break;
            }
        } else if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
            SQArray *a = o._unVal.pArray;
            // The unsigned cast turns a negative index into a large one, so -1 fails the bound and
            // takes the slow path.
            if ((uint32_t)k._unVal.nInteger < a->v.size()) {
                R[i.a] = deref(a->v[(size_t)k._unVal.nInteger]);
                break;
            }
        } else if (o._type == OT_INSTANCE) {
            SQInstance *in = o._unVal.pInstance;
            if (HVal *m = tableFind(in->cls->members, k)) {
                int idx = m->_unVal.nInteger;
                R[i.a] = deref((idx & 1) ? in->fields[(size_t)(idx >> 1)]
                                         : in->cls->methods[(size_t)(idx >> 1)]);
                break;
            }
        }
        SAVE_PC();
        // Operands are copied before the slow path because the stack may move and i.a may equal
        // i.b.
        Value out, oo = o, kk = k;
        if (!opGet(v, oo, kk, &out))
            goto on_error;
        RELOAD();
        R[i.a] = out;
        break;
    }
    }
    DISPATCH();
L_OP_SET:
    switch (0) {
    default: {
        const Value &o = R[i.a];
        const Value &k = RK_B(i);
        const Value &val = RK_C(i);
        if (o._type == OT_TABLE) {
            if (HVal *p = tableFind(o._unVal.pTable, k)) {
                *p = val;
                break;
            }
        } else if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
            SQArray *a = o._unVal.pArray;
            if ((uint32_t)k._unVal.nInteger < a->v.size()) {
                a->v[(size_t)k._unVal.nInteger] = val;
                break;
            }
        } else if (o._type == OT_INSTANCE) {
            SQInstance *in = o._unVal.pInstance;
            if (HVal *m = tableFind(in->cls->members, k)) {
                int idx = m->_unVal.nInteger;
                // Only fields are assigned inline; a method name goes to vmSet, which raises or
                // runs _set.
                if (idx & 1) {
                    in->fields[(size_t)(idx >> 1)] = val;
                    break;
                }
            }
        }
        SAVE_PC();
        Value oo = o, kk = k, vv = val;
        if (!vmSet(v, oo, kk, vv, false))
            goto on_error;
        RELOAD();
        break;
    }
    }
    DISPATCH();
L_OP_NEWSLOT:
    switch (0) {
    default: {
        SAVE_PC();
        Value oo = R[i.a], kk = RK_B(i), vv = RK_C(i);
        // A table without a delegate cannot reach _newslot, so the slot is written directly; a
        // null key takes the slow path to get its error.
        if (oo._type == OT_TABLE && !oo._unVal.pTable->delegate && kk._type != OT_NULL) {
            tableSet(ss, oo._unVal.pTable, kk, vv);
            break;
        }
        if (!vmNewSlot(v, oo, kk, vv, false))
            goto on_error;
        RELOAD();
        break;
    }
    }
    DISPATCH();
L_OP_DELETE:
    switch (0) {
    default: {
        SAVE_PC();
        Value oo = R[i.b], kk = RK_C(i), out;
        if (!vmDelete(v, oo, kk, &out, false))
            goto on_error;
        RELOAD();
        R[i.a] = out;
        break;
    }
    }
    DISPATCH();
L_OP_PREPCALL:
    switch (0) {
    default: {
        // Loads the callee into a and its receiver into a + 1; o is a copy because writing R[i.a]
        // may overwrite R[i.b].
        Value o = R[i.b];
        const Value &k = RK_C(i);
        if (o._type == OT_INSTANCE) {
            SQInstance *in = o._unVal.pInstance;
            const HVal *m = k._type == OT_STRING ? tableFindStr(in->cls->members, k._unVal.pString)
                                                 : tableFind(in->cls->members, k);
            if (m) {
                int idx = m->_unVal.nInteger;
                R[i.a] = deref((idx & 1) ? in->fields[(size_t)(idx >> 1)]
                                         : in->cls->methods[(size_t)(idx >> 1)]);
                R[i.a + 1] = o;
                break;
            }
        } else if (o._type == OT_TABLE && k._type == OT_STRING) {
            if (HVal *p = tableFindStr(o._unVal.pTable, k._unVal.pString)) {
                R[i.a] = deref(*p);
                R[i.a + 1] = o;
                break;
            }
        }
        SAVE_PC();
        Value out, kk = k;
        if (!opGet(v, o, kk, &out))
            goto on_error;
        RELOAD();
        R[i.a] = out;
        R[i.a + 1] = o;
        break;
    }
    }
    DISPATCH();
L_OP_CALL:
    switch (0) {
    default: {
        // Each call counts toward the interrupt countdown.
        CHECK_INTERRUPT();
        const Value fn = R[i.a];
        // The callee's frame starts right after the function register, so the arguments, beginning
        // with `this`, are already its first registers.
        int fbase = base + i.a + 1;
        int nargs = i.b;
        SAVE_PC();
        if (fn._type == OT_CLOSURE) {
            SQClosure *c = fn._unVal.pClosure;
            const SQFunctionProto *p = c->proto;
            // Fast path for an exact-arity plain closure: the frame is pushed and the loop carries
            // on in it, without enterClosure's default handling or a new execute.
            if (p->nparams == nargs && !p->varargs && !p->generator && c->env._type == OT_NULL &&
                fbase + p->maxStack + 8 <= v->stackCap && (int)v->frames.size() < kMaxFrames) {
                Value *s = v->stack + fbase;
                // Registers past the arguments start null.
                for (int r = nargs; r < p->maxStack; r++)
                    s[r] = mkNull();
                // A non-boundary frame whose result goes to R[i.a] of this frame.
                v->frames.push_back({c, nullptr, p->code.data(), fbase, base + i.a, v->stackBase,
                                     false, nullptr, HVal::view(p->consts.data()),
                                     fbase + p->maxStack});
                cl = c;
                pc = p->code.data();
                code = pc;
                K = HVal::view(p->consts.data());
                base = fbase;
                R = s;
                v->top = fbase + p->maxStack;
                if (v->hookActive) {
                    vmDebugHookEvent(v, 'c', entryLine(p));
                    RELOAD();
                }
                break;
            }
            if (!c->proto->generator) {
                // Other closures go through enterClosure for defaults, varargs and env, then
                // continue here in the new frame.
                if (!enterClosure(v, c, fbase, nargs, base + i.a, false))
                    goto on_error;
                LOAD_FRAME();
                break;
            }
            Value g;
            if (!makeGenerator(v, c, fbase, nargs, &g))
                goto on_error;
            // The generator's frame is already gone; top returns to this frame's end.
            v->top = base + cl->proto->maxStack;
            RELOAD();
            R[i.a] = g;
            break;
        }
        Value res;
        if (fn._type == OT_NATIVECLOSURE) {
            int r = callNative(v, fn._unVal.pNativeClosure, fbase, nargs, &res);
            // Top returns to this frame's end whatever the native left.
            v->top = base + cl->proto->maxStack;
            RELOAD();
            if (r == SQ_SUSPEND_FLAG) {
                // Only the outermost interpreter of a thread (woken up, or called by the host
                // from outside any frame) can leave the C stack and be resumed later.
                const bool resumable =
                    v->state == SQ_VMSTATE_RUNNING || (v->hostCallTop >= 0 && v != ss->mainVM);
                if (v->nativeDepth != 1 || !resumable) {
                    vmThrowf(v, "cannot suspend through native calls/metamethods");
                    goto on_error;
                }
                // suspendTarget records the register that will receive the wake value; the
                // interpreter leaves the C stack with its frames in place.
                v->suspendTarget = base + i.a;
                R[i.a] = mkNull();
                v->nativeDepth--;
                return kExecSuspended;
            }
            if (r != 0)
                goto on_error;
        } else {
            if (!callOther(v, fn, fbase, nargs, &res))
                goto on_error;
            v->top = base + cl->proto->maxStack;
            RELOAD();
        }
        R[i.a] = res;
        break;
    }
    }
    DISPATCH();
L_OP_RETURN:
    switch (0) {
    default: {
        // A zero b is `return` without a value, giving null.
        Value r = i.b ? R[i.a] : mkNull();
        if (v->hookActive) {
            SAVE_PC();
            vmDebugHookEvent(v, 'r', lineAt(cl->proto, (int)(pc - code) - 1));
        }
        Frame &f = v->frames.back();
        // Outers are closed only when one is open at or above the frame's base.
        if (v->openOuters && v->openOuters->idx >= f.base)
            vmCloseOuters(v, f.base);
        int fi = (int)v->frames.size() - 1;
        // Traps belonging to the returning frame are dropped.
        while (!v->traps.empty() && v->traps.back().frame >= fi)
            v->traps.pop_back();
        // A generator that returns is finished.
        if (f.gen)
            f.gen->state = kGenDead;
        bool boundary = f.boundary;
        int retIdx = f.retIdx;
        int fbase = f.base, ftop = f.top;
        v->frames.pop_back();
        // A boundary frame returns its value to the C caller of execute.
        if (boundary) {
            *ret = r;
            v->nativeDepth--;
            return kExecOk;
        }
        // The callee's registers are cleared before the result is stored, since retIdx lies below
        // fbase.
        clearSlots(v, fbase, ftop);
        v->stack[retIdx] = r;
        LOAD_FRAME();
        break;
    }
    }
    DISPATCH();
L_OP_NEWTABLE:
    switch (0) {
    default:
        SAVE_PC();
        gcCheck(ss);
        // d is only a size hint for the new table.
        R[i.a] = mkObj(OT_TABLE, tableNew(ss, (uint32_t)i.d));
        break;
    }
    DISPATCH();
L_OP_NEWARRAY:
    switch (0) {
    default: {
        SAVE_PC();
        gcCheck(ss);
        SQArray *a = arrayNew(ss, 0);
        // Room for d elements; OP_APPEND adds them.
        a->v.reserve((size_t)i.d);
        R[i.a] = mkObj(OT_ARRAY, a);
        break;
    }
    }
    DISPATCH();
L_OP_APPEND:
    switch (0) {
    default:
        // Reads R[i.a] as an array without checking its type.
        arrayAppend(ss, R[i.a]._unVal.pArray, RK_B(i));
        break;
    }
    DISPATCH();
L_OP_CLOSURE:
    switch (0) {
    default: {
        SAVE_PC();
        gcCheck(ss);
        // Default parameter values are read from the registers starting at b.
        R[i.a] = mkObj(OT_CLOSURE, makeClosure(v, cl, i.d, base, R + i.b));
        break;
    }
    }
    DISPATCH();
L_OP_CLASS:
    switch (0) {
    default: {
        SAVE_PC();
        gcCheck(ss);
        // 0xFFFF in b or c means no base class or no attributes.
        Value attrs = i.c != 0xFFFF ? R[i.c] : mkNull();
        Value bv = i.b != 0xFFFF ? R[i.b] : mkNull();
        Value out;
        if (!opClass(v, i.b != 0xFFFF ? &bv : nullptr, attrs, &out))
            goto on_error;
        RELOAD();
        R[i.a] = out;
        break;
    }
    }
    DISPATCH();
L_OP_NEWMEMBER:
    switch (0) {
    default: {
        SAVE_PC();
        Value c = R[i.a], k = R[i.b], val = R[i.c];
        // A negative d means no attributes, bit 2 of k marks a static, and the call is not raw so
        // _newmember applies.
        Value attrs = i.d >= 0 ? R[i.d] : mkNull();
        if (c._type != OT_CLASS) {
            vmThrowf(v, "trying to add a member to a %s", typeName(c._type));
            goto on_error;
        }
        if (!vmClassNewMember(v, c._unVal.pClass, k, val, attrs, (i.k & 4) != 0, false))
            goto on_error;
        RELOAD();
        break;
    }
    }
    DISPATCH();
L_OP_ADD:
    switch (0) {
    default: {
        const Value &x = RK_B(i);
        const Value &y = RK_C(i);
        // Only same-type numbers are added inline; mixed int/float and everything else go to
        // arith.
        if (x._type == OT_INTEGER && y._type == OT_INTEGER) {
            R[i.a] = mkInt((SQInteger)((uint32_t)x._unVal.nInteger + (uint32_t)y._unVal.nInteger));
        } else if (x._type == OT_FLOAT && y._type == OT_FLOAT) {
            R[i.a] = mkFloat(x._unVal.fFloat + y._unVal.fFloat);
        } else {
            SAVE_PC();
            // Concatenation allocates, so a collection check runs first.
            if (x._type == OT_STRING || y._type == OT_STRING)
                gcCheck(ss);
            Value res, xx = x, yy = y;
            if (!arith(v, OP_ADD, &res, xx, yy))
                goto on_error;
            RELOAD();
            R[i.a] = res;
        }
        break;
    }
    }
    DISPATCH();
L_OP_SUB:
    switch (0) {
    default: {
        const Value &x = RK_B(i);
        const Value &y = RK_C(i);
        if (x._type == OT_INTEGER && y._type == OT_INTEGER) {
            R[i.a] = mkInt((SQInteger)((uint32_t)x._unVal.nInteger - (uint32_t)y._unVal.nInteger));
        } else if (x._type == OT_FLOAT && y._type == OT_FLOAT) {
            R[i.a] = mkFloat(x._unVal.fFloat - y._unVal.fFloat);
        } else {
            SAVE_PC();
            Value res, xx = x, yy = y;
            if (!arith(v, OP_SUB, &res, xx, yy))
                goto on_error;
            RELOAD();
            R[i.a] = res;
        }
        break;
    }
    }
    DISPATCH();
L_OP_MUL:
L_OP_DIV:
L_OP_MOD:
L_OP_BAND:
L_OP_BOR:
L_OP_BXOR:
L_OP_SHL:
L_OP_SHR:
L_OP_USHR:
    switch (0) {
    default: {
        const Value &x = RK_B(i);
        const Value &y = RK_C(i);
        // Shared body for the remaining binary ops: only integer multiply is done inline, and the
        // opcode tells arith which operation to apply.
        if (i.op == OP_MUL && x._type == OT_INTEGER && y._type == OT_INTEGER) {
            R[i.a] = mkInt((SQInteger)((uint32_t)x._unVal.nInteger * (uint32_t)y._unVal.nInteger));
            break;
        }
        SAVE_PC();
        Value res, xx = x, yy = y;
        if (!arith(v, i.op, &res, xx, yy))
            goto on_error;
        RELOAD();
        R[i.a] = res;
        break;
    }
    }
    DISPATCH();
L_OP_EQ:
    switch (0) {
    default:
        // Equality cannot fail, so no pc needs saving.
        R[i.a] = mkBool(vmEqual(RK_B(i), RK_C(i)));
        break;
    }
    DISPATCH();
L_OP_NE:
    switch (0) {
    default:
        R[i.a] = mkBool(!vmEqual(RK_B(i), RK_C(i)));
        break;
    }
    DISPATCH();
L_OP_LT:
L_OP_LE:
L_OP_GT:
L_OP_GE:
    switch (0) {
    default: {
        SAVE_PC();
        Value x = RK_B(i), y = RK_C(i);
        bool res = false;
        // i.op - OP_EQ turns the opcode into a CMP_ kind, which holds while OP_EQ..OP_GE follow
        // the order of CMP_EQ..CMP_GE with CMP_EQ at 0.
        if (!compareOp(v, i.op - OP_EQ, x, y, &res))
            goto on_error;
        RELOAD();
        R[i.a] = mkBool(res);
        break;
    }
    }
    DISPATCH();
L_OP_CMP3:
    switch (0) {
    default: {
        SAVE_PC();
        Value x = RK_B(i), y = RK_C(i);
        int res;
        if (!vmCompare(v, x, y, &res))
            goto on_error;
        RELOAD();
        R[i.a] = mkInt(res);
        break;
    }
    }
    DISPATCH();
L_OP_JCMP:
    switch (0) {
    default: {
        const Value &x = RK_B(i);
        const Value &y = RK_C(i);
        bool res = false;
        if (x._type == OT_INTEGER && y._type == OT_INTEGER) {
            SQInteger a = x._unVal.nInteger, b = y._unVal.nInteger;
            // For this op a holds the CMP_ kind, not a register.
            switch (i.a) {
            case CMP_EQ:
                res = a == b;
                break;
            case CMP_NE:
                res = a != b;
                break;
            case CMP_LT:
                res = a < b;
                break;
            case CMP_LE:
                res = a <= b;
                break;
            case CMP_GT:
                res = a > b;
                break;
            default:
                res = a >= b;
                break;
            }
        } else {
            SAVE_PC();
            Value xx = x, yy = y;
            if (!compareOp(v, i.a, xx, yy, &res))
                goto on_error;
            RELOAD();
        }
        // With bit 3 of k clear the jump is taken when the comparison fails, e.g. a loop's exit
        // when i < n becomes false.
        if (res == ((i.k & 8) != 0)) { // k & 8: jump when the comparison holds
            pc += i.d;
            // Only backward jumps count toward the interrupt check, which every loop takes.
            if (i.d < 0)
                CHECK_INTERRUPT();
        }
        break;
    }
    }
    DISPATCH();
L_OP_UNM:
    switch (0) {
    default: {
        const Value &x = R[i.b];
        if (x._type == OT_INTEGER)
            R[i.a] = mkInt((SQInteger)(0u - (uint32_t)x._unVal.nInteger));
        else if (x._type == OT_FLOAT)
            R[i.a] = mkFloat(-x._unVal.fFloat);
        else {
            SAVE_PC();
            Value mm, xx = x, res;
            // Other types negate only through the left operand's _unm.
            if ((xx._type == OT_INSTANCE || xx._type == OT_TABLE || xx._type == OT_USERDATA) &&
                vmGetMeta(v, xx, MT_UNM, &mm)) {
                if (!callMeta(v, mm, xx, nullptr, 0, &res))
                    goto on_error;
                RELOAD();
                R[i.a] = res;
                break;
            }
            vmThrowf(v, "attempt to negate a %s", typeName(xx._type));
            goto on_error;
        }
        break;
    }
    }
    DISPATCH();
L_OP_NOT:
    switch (0) {
    default:
        R[i.a] = mkBool(isFalse(R[i.b]));
        break;
    }
    DISPATCH();
L_OP_BNOT:
    switch (0) {
    default:
        if (R[i.b]._type != OT_INTEGER) {
            vmThrowf(v, "attempt to perform a bitwise op on a %s", typeName(R[i.b]._type));
            THROW();
        }
        // Bitwise not accepts only integers; floats are refused above.
        R[i.a] = mkInt(~R[i.b]._unVal.nInteger);
        break;
    }
    DISPATCH();
L_OP_INC:
    switch (0) {
    default: {
        const Value &x = R[i.b];
        // c holds the step as a 16-bit two's-complement value: 0xFFFF is -1.
        int16_t d = (int16_t)i.c;
        if (x._type == OT_INTEGER)
            R[i.a] = mkInt((SQInteger)((uint32_t)x._unVal.nInteger + (uint32_t)(int32_t)d));
        else if (x._type == OT_FLOAT)
            R[i.a] = mkFloat(x._unVal.fFloat + (SQFloat)d);
        else {
            SAVE_PC();
            Value res, xx = x;
            // Other values go through arith as addition of an integer, so a string gets the step
            // appended and objects use their add metamethod.
            if (!arith(v, OP_ADD, &res, xx, mkInt(d)))
                goto on_error;
            RELOAD();
            R[i.a] = res;
        }
        break;
    }
    }
    DISPATCH();
L_OP_JMP:
    switch (0) {
    default:
        // d counts from the next instruction, since pc has already advanced.
        pc += i.d;
        if (i.d < 0)
            CHECK_INTERRUPT();
        break;
    }
    DISPATCH();
L_OP_JMPF:
    switch (0) {
    default:
        if (isFalse(R[i.a]))
            pc += i.d;
        break;
    }
    DISPATCH();
L_OP_JMPT:
    switch (0) {
    default:
        if (!isFalse(R[i.a]))
            pc += i.d;
        break;
    }
    DISPATCH();
L_OP_TYPEOF:
    switch (0) {
    default: {
        SAVE_PC();
        Value x = R[i.b], out;
        if (!vmTypeOf(v, x, &out))
            goto on_error;
        RELOAD();
        R[i.a] = out;
        break;
    }
    }
    DISPATCH();
L_OP_CLONE:
    switch (0) {
    default: {
        SAVE_PC();
        gcCheck(ss);
        Value x = R[i.b], out;
        if (!vmClone(v, x, &out))
            goto on_error;
        RELOAD();
        R[i.a] = out;
        break;
    }
    }
    DISPATCH();
L_OP_INSTANCEOF:
    switch (0) {
    default: {
        // The right operand must be a class; any left value is allowed, and a non-instance gives
        // false.
        if (R[i.c]._type != OT_CLASS) {
            vmThrowf(v, "cannot apply instanceof between a %s and a %s", typeName(R[i.b]._type),
                     typeName(R[i.c]._type));
            THROW();
        }
        R[i.a] = mkBool(vmInstanceOf(R[i.b], R[i.c]));
        break;
    }
    }
    DISPATCH();
L_OP_IN:
    switch (0) {
    default: {
        SAVE_PC();
        Value k = R[i.b], o = R[i.c];
        bool res = false;
        if (!inOp(v, k, o, &res))
            goto on_error;
        RELOAD();
        R[i.a] = mkBool(res);
        break;
    }
    }
    DISPATCH();
L_OP_FOREACH:
    switch (0) {
    default: {
        // Loop registers: a holds the container, a + 1 the iterator state, a + 2 the key, a + 3
        // the value; at the end the loop leaves by jumping d.
        Value &c = R[i.a];
        Value &it = R[i.a + 1];
        if (c._type == OT_ARRAY) {
            SQArray *a = c._unVal.pArray;
            SQInteger n = it._type == OT_INTEGER ? it._unVal.nInteger : 0;
            // The size_t cast makes a negative iterator count as past the end.
            if ((size_t)n >= a->v.size()) {
                pc += i.d;
                break;
            }
            R[i.a + 2] = mkInt(n);
            R[i.a + 3] = deref(a->v[(size_t)n]);
            it = mkInt(n + 1);
            break;
        }
        SAVE_PC();
        Value cc = c, iter = it, k, val;
        bool err;
        bool more = vmIterate(v, cc, &iter, &k, &val, &err);
        if (err)
            goto on_error;
        RELOAD();
        if (!more) {
            pc += i.d;
            break;
        }
        R[i.a + 1] = iter;
        R[i.a + 2] = k;
        R[i.a + 3] = val;
        break;
    }
    }
    DISPATCH();
L_OP_PUSHTRAP:
    switch (0) {
    default:
        // A trap records its frame, the catch position (the next instruction's index plus d) and
        // the register that receives the error.
        v->traps.push_back({(int)v->frames.size() - 1, (int)(pc - code) + i.d, i.a});
        break;
    }
    DISPATCH();
L_OP_POPTRAP:
    switch (0) {
    default:
        // Pops up to a traps, stopping early when none are left.
        for (int n = 0; n < i.a && !v->traps.empty(); n++)
            v->traps.pop_back();
        break;
    }
    DISPATCH();
L_OP_THROW:
    switch (0) {
    default:
        // Any value can be thrown, null included.
        v->lastError = R[i.a];
        THROW();
    }
    DISPATCH();
L_OP_YIELD:
    switch (0) {
    default: {
        Frame &f = v->frames.back();
        SQGenerator *g = f.gen;
        if (!g) {
            vmThrowf(v, "yield outside a generator");
            THROW();
        }
        Value r = i.b ? R[i.a] : mkNull();
        if (v->hookActive) {
            SAVE_PC();
            vmDebugHookEvent(v, 'r', lineAt(cl->proto, (int)(pc - code) - 1));
            RELOAD();
        }
        // Registers, pc and this frame's traps move into the generator; open outers over its
        // registers are closed so closures keep their values while the frame is gone.
        g->regs.assign(R, R + cl->proto->maxStack);
        g->pc = (int)(pc - code);
        int fi = (int)v->frames.size() - 1;
        size_t first = v->traps.size();
        while (first > 0 && v->traps[first - 1].frame >= fi)
            first--;
        for (size_t t = first; t < v->traps.size(); t++)
            g->traps.push_back({v->traps[t].catchPc, v->traps[t].target});
        v->traps.resize(first);
        vmCloseOuters(v, base);
        g->state = kGenSuspended;
        // Generator frames are boundaries, so this returns from the execute started by
        // vmResumeGenerator with the yielded value.
        v->frames.pop_back();
        *ret = r;
        v->nativeDepth--;
        return kExecOk;
    }
    }
    DISPATCH();
L_OP_RESUME:
    switch (0) {
    default: {
        SAVE_PC();
        Value gv = R[i.b], out;
        if (gv._type != OT_GENERATOR) {
            vmThrowf(v, "trying to resume a '%s',only genenerator can be resumed",
                     typeName(gv._type));
            goto on_error;
        }
        if (!vmResumeGenerator(v, gv._unVal.pGenerator, &out))
            goto on_error;
        // Top returns to this frame's end after the generator ran above it.
        v->top = base + cl->proto->maxStack;
        RELOAD();
        R[i.a] = out;
        break;
    }
    }
    DISPATCH();
L_OP_GETBASE:
    switch (0) {
    default: {
        // owner is the first class the closure was added to as a method; a closure without one, or
        // whose class has no base, gets null.
        SQClass *owner = cl->owner;
        if (owner && owner->base)
            R[i.a] = mkObj(OT_CLASS, owner->base);
        else
            R[i.a] = mkNull();
        break;
    }
    }
    DISPATCH();
L_OP_CLOSE:
    switch (0) {
    default:
        // Closes outers at and above register a, so closures over locals that go out of scope keep
        // their last values.
        vmCloseOuters(v, base + i.a);
        break;
    }
    DISPATCH();
L_OP_LINE:
    switch (0) {
    default:
        if (v->hookActive) {
            SAVE_PC();
            // Reports an 'l' event with d as the source line.
            vmDebugHookEvent(v, 'l', i.d);
            RELOAD();
        }
        break;
    }
    DISPATCH();
on_error:
    if (!handleError(v, entryFrame)) {
        v->nativeDepth--;
        return kExecError;
    }
    // A trap took the error; execution continues at the catch in the frame that set it.
    LOAD_FRAME();
    DISPATCH();
#undef i
#undef DISPATCH
#undef VM_OPCODES
}
