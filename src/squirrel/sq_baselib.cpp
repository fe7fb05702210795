// Built-in functions of the root table and the default delegates of every type.
#include "sq_internal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One entry of a registration list. A list ends with an all-null entry, whose null name stops
// regInto. nparams is checked by nativeCheckParams: a positive value demands exactly that many
// values, a negative one at least minus that many, and zero skips the check. The counts include
// the receiver in slot 1, so print's 2 means the receiver plus one argument. mask is a string for
// parseTypeMask, or null for no type checks.
struct Reg {
    const char *name;
    SQFUNCTION f;
    int nparams;
    const char *mask;
};

// Gives 1-based access to the current native call's values. Slot 1 is the receiver, so script
// arguments start at 2.
Value &arg(HSQUIRRELVM v, int i) { return v->stack[v->stackBase + i - 1]; }
// Reads the live top, so values the native has pushed since entry are counted too. Functions that
// push before reading optional arguments would see a larger count.
int nargs(HSQUIRRELVM v) { return v->top - v->stackBase; }

// Builds a native closure from one Reg entry by copying its name and count rule. When a mask is
// given, it is parsed into one type mask per argument position for nativeCheckParams.
SQNativeClosure *makeNative(SQVM *v, const Reg &r)
{
    SQNativeClosure *nc = nativeNew(v->ss, r.f, 0);
    nc->name = strNew(v->ss, r.name);
    nc->nparamscheck = r.nparams;
    if (r.mask)
        parseTypeMask(r.mask, &nc->typecheck);
    return nc;
}

// Walks the list up to the terminating null name and stores a fresh native closure under each name
// in the table.
void regInto(SQVM *v, SQTable *t, const Reg *regs)
{
    for (; regs->name; regs++)
        tableSet(v->ss, t, mkStr(v->ss, regs->name), mkObj(OT_NATIVECLOSURE, makeNative(v, *regs)));
}

// Natives return the number of results left on top of the stack, so pushing one value and
// returning 1 hands that value back to the caller.
SQInteger pushValue(HSQUIRRELVM v, const Value &val)
{
    vmPush(v, val);
    return 1;
}

// Converts with the VM's own tostring rules. It copies the bytes by explicit length, so embedded
// zero bytes survive. A false result is passed up by callers as SQ_ERROR.
bool toStr(HSQUIRRELVM v, const Value &o, std::string *out)
{
    Value s;
    if (!vmToString(v, o, &s))
        return false;
    out->assign(s._unVal.pString->data, (size_t)s._unVal.pString->len);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Root table functions

SQInteger base_print(HSQUIRRELVM v)
{
    std::string s;
    // The value is converted before the callback is checked, so a failing conversion is an error
    // even when no print callback is set.
    if (!toStr(v, arg(v, 2), &s))
        return SQ_ERROR;
    // Without a host print callback the text is dropped silently. Passing it through "%s" keeps
    // any percent signs in the text from being read as format directives.
    if (v->ss->printFn)
        v->ss->printFn(v, "%s", s.c_str());
    return 0;
}

SQInteger base_error(HSQUIRRELVM v)
{
    std::string s;
    // Same path as print, but routed to the host's error callback.
    if (!toStr(v, arg(v, 2), &s))
        return SQ_ERROR;
    if (v->ss->errorFn)
        v->ss->errorFn(v, "%s", s.c_str());
    return 0;
}

SQInteger base_array(HSQUIRRELVM v)
{
    // array(n [, fill]). The size is checked against 0..kMaxArrayLen before anything is allocated.
    SQInteger n = toInt(arg(v, 2));
    if (n < 0)
        return sq_throwerror(v, "negative size");
    if (n > kMaxArrayLen)
        return sq_throwerror(v, "array too large");
    SQArray *a = arrayNew(v->ss, n);
    // With a third argument every slot gets that same value, e.g. array(3, 0) gives [0, 0, 0].
    if (nargs(v) > 2)
        for (auto &e : a->v)
            e = arg(v, 3);
    return pushValue(v, mkObj(OT_ARRAY, a));
}

SQInteger base_seterrorhandler(HSQUIRRELVM v)
{
    // Stored on this VM only. The mask ".c|o" admits a closure or null.
    v->errorHandler = arg(v, 2);
    return 0;
}

SQInteger base_setdebughook(HSQUIRRELVM v)
{
    // Installs a script hook with no native hook beside it.
    vmSetDebugHook(v, arg(v, 2), nullptr);
    return 0;
}

SQInteger base_enabledebuginfo(HSQUIRRELVM v)
{
    // The flag lives in the shared state, so it applies to every VM sharing it. Any value that
    // isFalse rejects turns it on.
    v->ss->debugInfo = !isFalse(arg(v, 2));
    return 0;
}

// The function that called callee(): the frame below callee's own.
SQInteger base_callee(HSQUIRRELVM v)
{
    // The top frame is callee's own native frame, so at least two frames are needed for a caller
    // to exist.
    if (v->frames.size() < 2)
        return sq_throwerror(v, "no closure in the calls stack");
    const Frame &f = v->frames[v->frames.size() - 2];
    // A caller frame without a script closure is treated as native, and its native closure is
    // pushed instead.
    if (f.cl)
        vmPush(v, mkObj(OT_CLOSURE, f.cl));
    else
        vmPush(v, mkObj(OT_NATIVECLOSURE, f.nc));
    return 1;
}

// Returns this VM's root table; newthread hands the same root to the threads it creates.
SQInteger base_getroottable(HSQUIRRELVM v) { return pushValue(v, v->root); }
// The constant table lives in the shared state rather than on this VM.
SQInteger base_getconsttable(HSQUIRRELVM v) { return pushValue(v, v->ss->constTable); }

SQInteger base_setroottable(HSQUIRRELVM v)
{
    // The previous root is returned so a script can restore it later. Only this VM's root changes.
    Value old = v->root;
    v->root = arg(v, 2);
    return pushValue(v, old);
}

SQInteger base_setconsttable(HSQUIRRELVM v)
{
    // Like setroottable, but the table is swapped in the shared state, so every VM sees the new
    // constants.
    Value old = v->ss->constTable;
    v->ss->constTable = arg(v, 2);
    return pushValue(v, old);
}

SQInteger base_assert(HSQUIRRELVM v)
{
    // Any value that isFalse accepts raises "assertion failed"; other values return no result.
    if (isFalse(arg(v, 2)))
        return sq_throwerror(v, "assertion failed");
    return 0;
}

SQInteger base_compilestring(HSQUIRRELVM v)
{
    // compilestring(src [, name]). The ".ss" mask guarantees both are strings when present. The
    // name defaults to "unnamedbuffer".
    SQString *src = arg(v, 2)._unVal.pString;
    const char *name = nargs(v) > 2 ? arg(v, 3)._unVal.pString->data : "unnamedbuffer";
    std::string text(src->data, (size_t)src->len);
    std::string nm(name);
    Value cl;
    // Only compiles: the resulting closure is pushed for the script to call, not run here.
    if (!sqCompile(v, text.data(), text.size(), nm.c_str(), false, &cl))
        return SQ_ERROR;
    return pushValue(v, cl);
}

// Returns whatever sq_collectgarbage reports, as an integer.
SQInteger base_collectgarbage(HSQUIRRELVM v) { return pushValue(v, mkInt(sq_collectgarbage(v))); }
// Always returns null here.
SQInteger base_resurrectunreachable(HSQUIRRELVM v) { return pushValue(v, mkNull()); }

// Returns the type name of the argument's type tag as a new string.
SQInteger base_type(HSQUIRRELVM v) { return pushValue(v, mkStr(v->ss, typeName(arg(v, 2)._type))); }

// Pushes onto v a table {func, src, line, locals} describing call level `level` of target, which
// may be another thread. When sq_stackinfos fails, e.g. for a level deeper than the call stack,
// null is pushed instead. The table is pushed before it is filled, so it sits on v's stack while
// the later allocations run.
SQInteger stackInfosTable(HSQUIRRELVM v, HSQUIRRELVM target, SQInteger level)
{
    SQStackInfos si;
    if (SQ_FAILED(sq_stackinfos(target, level, &si))) {
        vmPush(v, mkNull());
        return 1;
    }
    SQShared *ss = v->ss;
    SQTable *t = tableNew(ss, 4);
    vmPush(v, mkObj(OT_TABLE, t));
    tableSet(ss, t, mkStr(ss, "func"), mkStr(ss, si.funcname));
    tableSet(ss, t, mkStr(ss, "src"), mkStr(ss, si.source));
    tableSet(ss, t, mkStr(ss, "line"), mkInt(si.line));
    SQTable *locals = tableNew(ss, 0);
    tableSet(ss, t, mkStr(ss, "locals"), mkObj(OT_TABLE, locals));
    // Each sq_getlocal call leaves the local's value on target's stack and returns its name, or
    // null past the last local. The value is read and popped at once, so target's top ends where
    // it started.
    for (SQUnsignedInteger i = 0;; i++) {
        const char *name = sq_getlocal(target, (SQUnsignedInteger)level, i);
        if (!name)
            break;
        Value val = target->stack[target->top - 1];
        target->top--;
        // Locals whose names begin with '@' are still popped but left out of the table.
        if (name[0] != '@')
            tableSet(ss, locals, mkStr(ss, name), val);
    }
    return 1;
}

// getstackinfos(level) inspects this VM's own call stack.
SQInteger base_getstackinfos(HSQUIRRELVM v)
{
    // level 0 is this native function itself
    return stackInfosTable(v, v, toInt(arg(v, 2)));
}

// The new thread inherits the creator's root, error handler, both debug hooks and foreign pointer,
// so it resolves globals the same way.
SQInteger base_newthread(HSQUIRRELVM v)
{
    Value f = arg(v, 2);
    SQVM *t = threadNew(v->ss, 64, true);
    t->root = v->root;
    t->errorHandler = v->errorHandler;
    vmSetDebugHook(t, v->debugHook, v->nativeDebugHook);
    t->foreign = v->foreign;
    // Slot 0 holding the function with top = 1 is the idle layout that thread_call expects.
    t->stack[0] = f;
    t->top = 1;
    return pushValue(v, mkObj(OT_THREAD, t));
}

SQInteger base_suspend(HSQUIRRELVM v)
{
    // The value to hand back when this thread yields. nargs > 1 means the script passed one
    // besides the receiver; otherwise null is used.
    v->suspendValue = nargs(v) > 1 ? arg(v, 2) : mkNull();
    return sq_suspendvm(v);
}

// Registered into the root table by baseRegister. A negative count such as array's -2 means "at
// least". callee's 0 turns the count check off.
const Reg kBaseFuncs[] = {
    {"print", base_print, 2, nullptr},
    {"error", base_error, 2, nullptr},
    {"array", base_array, -2, ".n"},
    {"seterrorhandler", base_seterrorhandler, 2, ".c|o"},
    {"setdebughook", base_setdebughook, 2, ".c|o"},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getroottable", base_getroottable, 1, nullptr},
    {"callee", base_callee, 0, nullptr},
    {"setroottable", base_setroottable, 2, ".t"},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, ".t"},
    {"assert", base_assert, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"collectgarbage", base_collectgarbage, 1, nullptr},
    {"resurrectunreachable", base_resurrectunreachable, 1, nullptr},
    {"type", base_type, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Numbers and bools

SQInteger num_tofloat(HSQUIRRELVM v)
{
    const Value &o = arg(v, 1);
    // Bools use their integer payload directly instead of going through toFloat.
    return pushValue(v, mkFloat(o._type == OT_BOOL ? (SQFloat)o._unVal.nInteger : toFloat(o)));
}
SQInteger num_tointeger(HSQUIRRELVM v)
{
    const Value &o = arg(v, 1);
    // Bools again bypass the general conversion and use their integer payload.
    return pushValue(v, mkInt(o._type == OT_BOOL ? o._unVal.nInteger : toInt(o)));
}
// Shared by every delegate list, so tostring behaves the same for all types.
SQInteger obj_tostring(HSQUIRRELVM v)
{
    Value s;
    if (!vmToString(v, arg(v, 1), &s))
        return SQ_ERROR;
    return pushValue(v, s);
}
SQInteger num_tochar(HSQUIRRELVM v)
{
    const Value &o = arg(v, 1);
    // Only the value narrowed to one char becomes the string, e.g. 65 gives "A".
    char c = (char)(o._type == OT_BOOL ? o._unVal.nInteger : toInt(o));
    return pushValue(v, mkStr(v->ss, &c, 1));
}
SQInteger obj_weakref(HSQUIRRELVM v)
{
    // sq_weakref leaves a weak reference to slot 1 on the stack, and that top value is the one
    // result.
    sq_weakref(v, 1);
    return 1;
}

const Reg kNumberDelegate[] = {
    {"tofloat", num_tofloat, 1, nullptr},   {"tointeger", num_tointeger, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {"tochar", num_tochar, 1, nullptr},
    {"weakref", obj_weakref, 1, nullptr},   {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Strings

// Parses a whole string as a number; false when it is not one.
bool parseNumber(const SQString *s, Value *out)
{
    const char *p = s->data;
    // An empty string is rejected up front, since strtoll would consume nothing.
    if (s->len == 0)
        return false;
    char *end;
    bool isFloat = false;
    // A '.', 'e' or 'E' anywhere selects the float parse: "1e3" gives 1000.0, while "12" goes to
    // the integer parse.
    for (SQInteger i = 0; i < s->len; i++)
        if (p[i] == '.' || p[i] == 'e' || p[i] == 'E')
            isFloat = true;
    if (isFloat) {
        double d = strtod(p, &end);
        // The whole length must be consumed, so "12abc" or "1.5x" fail. Leading blanks are still
        // skipped by strtod and strtoll.
        if (end != p + s->len)
            return false;
        *out = mkFloat((SQFloat)d);
        return true;
    }
    long long n = strtoll(p, &end, 10);
    if (end != p + s->len || end == p)
        return false;
    *out = mkInt((SQInteger)(uint32_t)n);
    return true;
}

// Length in bytes, as stored in the string object.
SQInteger str_len(HSQUIRRELVM v) { return pushValue(v, mkInt(arg(v, 1)._unVal.pString->len)); }
SQInteger str_tointeger(HSQUIRRELVM v)
{
    Value n;
    // A float-looking string such as "3.7" is parsed as a float and then passed through toInt.
    // Unparsable text throws rather than returning null.
    if (!parseNumber(arg(v, 1)._unVal.pString, &n))
        return sq_throwerror(v, "cannot convert the string");
    return pushValue(v, mkInt(toInt(n)));
}
SQInteger str_tofloat(HSQUIRRELVM v)
{
    Value n;
    // Integer strings are accepted too and widened through toFloat.
    if (!parseNumber(arg(v, 1)._unVal.pString, &n))
        return sq_throwerror(v, "cannot convert the string");
    return pushValue(v, mkFloat(toFloat(n)));
}

// Reads start from argument 2 and an optional end from argument 3; an absent or null end means
// len. Negative indexes count from the end: with len 5, slice(-3) gives 2..5 and slice(1, -1)
// gives 1..4. An end before the start raises "wrong indexes" before the range check runs, so
// slice(4, 2) reports that message. The function throws and returns false, so callers only need to
// return SQ_ERROR.
bool sliceRange(HSQUIRRELVM v, SQInteger len, SQInteger *start, SQInteger *end)
{
    SQInteger s = toInt(arg(v, 2));
    SQInteger e = nargs(v) > 2 && arg(v, 3)._type != OT_NULL ? toInt(arg(v, 3)) : len;
    if (s < 0)
        s += len;
    if (e < 0)
        e += len;
    if (e < s) {
        sq_throwerror(v, "wrong indexes");
        return false;
    }
    if (s < 0 || e > len) {
        sq_throwerror(v, "slice out of range");
        return false;
    }
    *start = s;
    *end = e;
    return true;
}

SQInteger str_slice(HSQUIRRELVM v)
{
    SQString *s = arg(v, 1)._unVal.pString;
    SQInteger a, b;
    if (!sliceRange(v, s->len, &a, &b))
        return SQ_ERROR;
    // Copies bytes [a, b), e.g. "hello".slice(1, 3) gives "el".
    return pushValue(v, mkStr(v->ss, s->data + a, (size_t)(b - a)));
}

SQInteger str_find(HSQUIRRELVM v)
{
    SQString *s = arg(v, 1)._unVal.pString;
    SQString *sub = arg(v, 2)._unVal.pString;
    SQInteger start = nargs(v) > 2 ? toInt(arg(v, 3)) : 0;
    // A start outside 0..len gives null rather than an error.
    if (start < 0 || start > s->len)
        return pushValue(v, mkNull());
    std::string hay(s->data, (size_t)s->len);
    // Searches from start and returns the byte offset of the first match, e.g. "banana".find("an",
    // 2) gives 3. An empty needle matches at start.
    size_t at = hay.find(std::string(sub->data, (size_t)sub->len), (size_t)start);
    if (at == std::string::npos)
        return pushValue(v, mkNull());
    return pushValue(v, mkInt((SQInteger)at));
}

SQInteger strCase(HSQUIRRELVM v, bool upper)
{
    SQString *s = arg(v, 1)._unVal.pString;
    std::string t(s->data, (size_t)s->len);
    // ASCII letters only; other bytes are left unchanged. 32 is the distance between the ASCII
    // cases, e.g. 'a' (97) becomes 'A' (65).
    for (char &c : t) {
        if (upper && c >= 'a' && c <= 'z')
            c = (char)(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    }
    return pushValue(v, mkStr(v->ss, t.data(), t.size()));
}
SQInteger str_tolower(HSQUIRRELVM v) { return strCase(v, false); }
SQInteger str_toupper(HSQUIRRELVM v) { return strCase(v, true); }

// The slice mask "snn|o" means string receiver, numeric start, and numeric or null end.
const Reg kStringDelegate[] = {
    {"len", str_len, 1, nullptr},         {"tointeger", str_tointeger, 1, nullptr},
    {"tofloat", str_tofloat, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {"slice", str_slice, -2, "snn|o"},    {"find", str_find, -2, "ssn"},
    {"tolower", str_tolower, 1, nullptr}, {"toupper", str_toupper, 1, nullptr},
    {"weakref", obj_weakref, 1, nullptr}, {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Tables

SQInteger tbl_len(HSQUIRRELVM v)
{
    // Reports the table's stored entry count.
    return pushValue(v, mkInt((SQInteger)arg(v, 1)._unVal.pTable->count));
}

SQInteger obj_rawget(HSQUIRRELVM v)
{
    Value o = arg(v, 1), k = arg(v, 2), out;
    // Three outcomes. A found key pushes its value; a missing key raises "the index doesn't
    // exist"; any other result returns SQ_ERROR with no message of its own.
    GetResult r = vmGet(v, o, k, &out, true);
    if (r == kGetOk)
        return pushValue(v, out);
    if (r == kGetMissing)
        return sq_throwerror(v, "the index doesn't exist");
    return SQ_ERROR;
}

SQInteger obj_rawset(HSQUIRRELVM v)
{
    Value o = arg(v, 1), k = arg(v, 2), val = arg(v, 3);
    // Classes go through vmNewSlot, so rawset can add a new member to a class. Tables and
    // instances go through vmSet. Either way the receiver is returned so calls can chain.
    if (o._type == OT_CLASS) {
        if (!vmNewSlot(v, o, k, val, false))
            return SQ_ERROR;
        return pushValue(v, o);
    }
    if (!vmSet(v, o, k, val, true))
        return SQ_ERROR;
    return pushValue(v, o);
}

SQInteger obj_rawin(HSQUIRRELVM v)
{
    Value o = arg(v, 1), k = arg(v, 2), out;
    // True only for kGetOk; any other result, missing or not, gives false.
    return pushValue(v, mkBool(vmGet(v, o, k, &out, true) == kGetOk));
}

SQInteger tbl_rawdelete(HSQUIRRELVM v)
{
    SQTable *t = arg(v, 1)._unVal.pTable;
    Value k = arg(v, 2);
    // p points at the entry inside the table, so the value is copied out before tableRemove
    // removes that entry. An absent key gives null.
    HVal *p = tableFind(t, k);
    if (!p)
        return pushValue(v, mkNull());
    Value old = *p;
    tableRemove(t, k);
    return pushValue(v, old);
}

SQInteger obj_clear(HSQUIRRELVM v)
{
    // Clears slot 1 through the API and returns the receiver.
    sq_clear(v, 1);
    return pushValue(v, arg(v, 1));
}

SQInteger tbl_setdelegate(HSQUIRRELVM v)
{
    // The new delegate is pushed so sq_setdelegate finds it on top of the stack. The ".t|o" mask
    // allows a table or null.
    sq_push(v, 2);
    if (SQ_FAILED(sq_setdelegate(v, 1)))
        return SQ_ERROR;
    return pushValue(v, arg(v, 1));
}

SQInteger tbl_getdelegate(HSQUIRRELVM v)
{
    // On success sq_getdelegate leaves the delegate on top, which becomes the one result.
    return SQ_SUCCEEDED(sq_getdelegate(v, 1)) ? 1 : SQ_ERROR;
}

const Reg kTableDelegate[] = {
    {"len", tbl_len, 1, "t"},
    {"rawget", obj_rawget, 2, "t"},
    {"rawset", obj_rawset, 3, "t"},
    {"rawdelete", tbl_rawdelete, 2, "t"},
    {"rawin", obj_rawin, 2, "t"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},
    {"clear", obj_clear, 1, "t"},
    {"setdelegate", tbl_setdelegate, 2, ".t|o"},
    {"getdelegate", tbl_getdelegate, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Arrays

SQArray *self_array(HSQUIRRELVM v) { return arg(v, 1)._unVal.pArray; }

SQInteger arr_len(HSQUIRRELVM v) { return pushValue(v, mkInt((SQInteger)self_array(v)->v.size())); }

SQInteger arr_append(HSQUIRRELVM v)
{
    // The limit is checked before growing. gcAccount then adds one Value's size to the collector's
    // accounting.
    if (self_array(v)->v.size() >= (size_t)kMaxArrayLen)
        return sq_throwerror(v, "array too large");
    self_array(v)->v.push_back(arg(v, 2));
    gcAccount(v->ss, sizeof(Value));
    return pushValue(v, arg(v, 1));
}

SQInteger arr_extend(HSQUIRRELVM v)
{
    SQArray *a = self_array(v), *b = arg(v, 2)._unVal.pArray;
    // The combined size is checked before any change.
    if (a->v.size() + b->v.size() > (size_t)kMaxArrayLen)
        return sq_throwerror(v, "array too large");
    // Copying b's elements first lets a.extend(a) work: std::vector::insert may not take a range
    // from the vector it is inserting into.
    std::vector<HVal> add = b->v;
    a->v.insert(a->v.end(), add.begin(), add.end());
    gcAccount(v->ss, (ptrdiff_t)(add.size() * sizeof(Value)));
    return pushValue(v, arg(v, 1));
}

SQInteger arr_pop(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    // An empty array throws rather than returning null.
    if (a->v.empty())
        return sq_throwerror(v, "empty array");
    Value last = a->v.back();
    a->v.pop_back();
    return pushValue(v, last);
}

SQInteger arr_top(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    if (a->v.empty())
        return sq_throwerror(v, "top() on a empty array");
    return pushValue(v, a->v.back());
}

SQInteger arr_insert(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger i = toInt(arg(v, 2));
    // An index equal to the size appends: for 3 elements, 0..3 are valid.
    if (i < 0 || (size_t)i > a->v.size())
        return sq_throwerror(v, "index out of range");
    a->v.insert(a->v.begin() + i, arg(v, 3));
    return pushValue(v, arg(v, 1));
}

SQInteger arr_remove(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger i = toInt(arg(v, 2));
    // Unlike insert, the index must name an existing element; the removed value is returned.
    if (i < 0 || (size_t)i >= a->v.size())
        return sq_throwerror(v, "idx out of range");
    Value old = a->v[(size_t)i];
    a->v.erase(a->v.begin() + i);
    return pushValue(v, old);
}

SQInteger arr_resize(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger n = toInt(arg(v, 2));
    if (n < 0)
        return sq_throwerror(v, "negative size");
    if (n > kMaxArrayLen)
        return sq_throwerror(v, "array too large");
    // New slots get the fill value, or null without one. Shrinking drops the tail.
    Value fill = nargs(v) > 2 ? arg(v, 3) : mkNull();
    size_t old = a->v.size();
    a->v.resize((size_t)n, fill);
    // Only growth is added to the collector's accounting.
    if ((size_t)n > old)
        gcAccount(v->ss, (ptrdiff_t)(((size_t)n - old) * sizeof(Value)));
    return pushValue(v, arg(v, 1));
}

SQInteger arr_reverse(HSQUIRRELVM v)
{
    // Reverses in place through the API and returns the receiver.
    sq_arrayreverse(v, 1);
    return pushValue(v, arg(v, 1));
}

SQInteger arr_slice(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    SQInteger s, e;
    // Uses the same negative-index rules as string slice; the result is a new array holding copies
    // of the selected elements.
    if (!sliceRange(v, (SQInteger)a->v.size(), &s, &e))
        return SQ_ERROR;
    SQArray *r = arrayNew(v->ss, 0);
    r->v.assign(a->v.begin() + s, a->v.begin() + e);
    return pushValue(v, mkObj(OT_ARRAY, r));
}

// Compares with the user's function (or the natural order); false on error.
bool sortLess(HSQUIRRELVM v, const Value &cmp, const Value &a, const Value &b, bool *less)
{
    int c;
    // Without a comparator, vmCompare supplies the natural order.
    if (cmp._type == OT_NULL) {
        if (!vmCompare(v, a, b, &c))
            return false;
    } else {
        Value args[2] = {a, b}, r;
        // The comparator runs with the root table as this and (a, b) as arguments. Its result must
        // be a number; otherwise "compare func failed" is thrown.
        if (!vmCallValue(v, cmp, v->root, args, 2, &r))
            return false;
        if (!isNumber(r))
            return vmThrowf(v, "compare func failed");
        c = toInt(r);
    }
    *less = c < 0;
    return true;
}

// Bottom-up merge sort. When no comparator is passed, cmp is null.
SQInteger arr_sort(HSQUIRRELVM v)
{
    Value cmp = nargs(v) > 1 ? arg(v, 2) : mkNull();
    SQArray *src = self_array(v);
    // Work on arrays reachable from the stack: the comparator may run the collector or
    // change the original array.
    SQArray *a = arrayNew(v->ss, 0);
    a->v = src->v;
    vmPush(v, mkObj(OT_ARRAY, a));
    // Scratch space for each merge pass, sized to the input.
    SQArray *tmp = arrayNew(v->ss, (SQInteger)a->v.size());
    vmPush(v, mkObj(OT_ARRAY, tmp));
    size_t n = a->v.size();
    // Run width doubles each pass. For n = 5: width 1 merges (0,1), (2,3) and (4); width 2 merges
    // [0,2)+[2,4) and [4,5); width 4 merges [0,4)+[4,5).
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                bool less = false;
                // The right item is tested against the left one and taken only when strictly less,
                // so equal elements keep their original order.
                Value x = a->v[j], y = a->v[i];
                if (!sortLess(v, cmp, x, y, &less))
                    return SQ_ERROR;
                // Sizes are rechecked after each comparator call, so a length change aborts with
                // an error before any stale index is used.
                if (a->v.size() != n || tmp->v.size() != n)
                    return sq_throwerror(v, "array modified during sort");
                tmp->v[k++] = less ? a->v[j++] : a->v[i++];
            }
            while (i < mid)
                tmp->v[k++] = a->v[i++];
            while (j < hi)
                tmp->v[k++] = a->v[j++];
        }
        // The merged pass becomes the next pass's input. The old input is overwritten on the
        // following pass.
        std::swap(a->v, tmp->v);
    }
    // The receiver is written only after every pass succeeds, so an error leaves the original
    // array untouched.
    self_array(v)->v = a->v;
    return pushValue(v, arg(v, 1));
}

SQInteger arr_map(HSQUIRRELVM v)
{
    Value fn = arg(v, 2);
    SQArray *r = arrayNew(v->ss, 0);
    // The result is pushed before the loop so it sits on the stack while fn runs. It is still the
    // top value at the end, hence the return of 1.
    vmPush(v, mkObj(OT_ARRAY, r));
    // The length is re-read each iteration, so if fn shrinks or grows the array, the loop follows
    // the current length. fn gets the array as this and the item as its one argument.
    for (size_t i = 0; i < self_array(v)->v.size(); i++) {
        Value item = self_array(v)->v[i], out;
        if (!vmCallValue(v, fn, arg(v, 1), &item, 1, &out))
            return SQ_ERROR;
        r->v.push_back(out);
    }
    return 1;
}

SQInteger arr_apply(HSQUIRRELVM v)
{
    Value fn = arg(v, 2);
    for (size_t i = 0; i < self_array(v)->v.size(); i++) {
        Value item = self_array(v)->v[i], out;
        if (!vmCallValue(v, fn, arg(v, 1), &item, 1, &out))
            return SQ_ERROR;
        // fn may have shrunk the array, so the write-back is guarded by the current size.
        if (i < self_array(v)->v.size())
            self_array(v)->v[i] = out;
    }
    return pushValue(v, arg(v, 1));
}

SQInteger arr_reduce(HSQUIRRELVM v)
{
    Value fn = arg(v, 2);
    SQArray *a = self_array(v);
    // An empty array gives null. A single element is returned without calling fn.
    if (a->v.empty())
        return pushValue(v, mkNull());
    vmPush(v, a->v[0]);
    // The accumulator lives in a stack slot between calls. For [1, 2, 3] with a summing fn: acc 1,
    // then fn(1, 2) = 3, then fn(3, 3) = 6.
    int accIdx = v->top - 1;
    for (size_t i = 1; i < self_array(v)->v.size(); i++) {
        Value args[2] = {v->stack[accIdx], self_array(v)->v[i]}, out;
        if (!vmCallValue(v, fn, arg(v, 1), args, 2, &out))
            return SQ_ERROR;
        v->stack[accIdx] = out;
    }
    return 1;
}

SQInteger arr_filter(HSQUIRRELVM v)
{
    Value fn = arg(v, 2);
    SQArray *r = arrayNew(v->ss, 0);
    vmPush(v, mkObj(OT_ARRAY, r));
    for (size_t i = 0; i < self_array(v)->v.size(); i++) {
        Value item = self_array(v)->v[i];
        // fn gets (index, item). The item is kept when the result is not false, e.g. a test of
        // item > 1 on [1, 2, 3] gives [2, 3].
        Value args[2] = {mkInt((SQInteger)i), item}, out;
        if (!vmCallValue(v, fn, arg(v, 1), args, 2, &out))
            return SQ_ERROR;
        if (!isFalse(out))
            r->v.push_back(item);
    }
    return 1;
}

SQInteger arr_find(HSQUIRRELVM v)
{
    SQArray *a = self_array(v);
    // Returns the first index whose element is equal by vmEqual, or null.
    for (size_t i = 0; i < a->v.size(); i++)
        if (vmEqual(a->v[i], arg(v, 2)))
            return pushValue(v, mkInt((SQInteger)i));
    return pushValue(v, mkNull());
}

// push is a second name for append. sort's "ac" mask checks the comparator only when one is
// passed, because nativeCheckParams stops at the argument count.
const Reg kArrayDelegate[] = {
    {"len", arr_len, 1, "a"},
    {"append", arr_append, 2, "a"},
    {"push", arr_append, 2, "a"},
    {"extend", arr_extend, 2, "aa"},
    {"pop", arr_pop, 1, "a"},
    {"top", arr_top, 1, "a"},
    {"insert", arr_insert, 3, "an"},
    {"remove", arr_remove, 2, "an"},
    {"resize", arr_resize, -2, "an"},
    {"sort", arr_sort, -1, "ac"},
    {"reverse", arr_reverse, 1, "a"},
    {"slice", arr_slice, -2, "ann|o"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},
    {"clear", obj_clear, 1, "a"},
    {"map", arr_map, 2, "ac"},
    {"apply", arr_apply, 2, "ac"},
    {"reduce", arr_reduce, 2, "ac"},
    {"filter", arr_filter, 2, "ac"},
    {"find", arr_find, 2, "a."},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Functions

SQInteger callWith(HSQUIRRELVM v, int firstArg, bool protectedCall)
{
    // f.call(obj, 5) has n = 3: the stack gets f, obj, 5, and vmCall sees two values, this and one
    // argument.
    int n = nargs(v);
    if (!vmEnsureStack(v, n + 1))
        return sq_throwerror(v, "stack overflow");
    int idx = v->top;
    v->stack[v->top++] = arg(v, 1);
    for (int i = firstArg; i <= n; i++)
        v->stack[v->top++] = arg(v, i);
    Value r;
    // call and pcall differ only in this flag: pcall always passes false, while call passes the
    // VM's raiseError setting.
    bool ok = vmCall(v, idx, n - firstArg + 1, &r, !protectedCall && v->raiseError);
    // The copies are discarded whether or not the call succeeded.
    v->top = idx;
    if (!ok)
        return SQ_ERROR;
    return pushValue(v, r);
}

SQInteger fn_call(HSQUIRRELVM v) { return callWith(v, 2, false); }
SQInteger fn_pcall(HSQUIRRELVM v) { return callWith(v, 2, true); }

SQInteger acallWith(HSQUIRRELVM v, bool protectedCall)
{
    // The array's first element becomes this and the rest the arguments, e.g. f.acall([obj, 1, 2])
    // leaves f, obj, 1, 2 on the stack with a count of 3.
    SQArray *a = arg(v, 2)._unVal.pArray;
    if (a->v.empty())
        return sq_throwerror(v, "array must contain at least one element (this)");
    int n = (int)a->v.size();
    if (!vmEnsureStack(v, n + 1))
        return sq_throwerror(v, "stack overflow");
    int idx = v->top;
    v->stack[v->top++] = arg(v, 1);
    for (int i = 0; i < n; i++)
        v->stack[v->top++] = a->v[(size_t)i];
    Value r;
    bool ok = vmCall(v, idx, n, &r, !protectedCall && v->raiseError);
    v->top = idx;
    if (!ok)
        return SQ_ERROR;
    return pushValue(v, r);
}

SQInteger fn_acall(HSQUIRRELVM v) { return acallWith(v, false); }
SQInteger fn_pacall(HSQUIRRELVM v) { return acallWith(v, true); }

SQInteger fn_bindenv(HSQUIRRELVM v)
{
    // sq_bindenv leaves the bound closure on top as the result. The mask allows an instance, class
    // or table as the environment.
    if (SQ_FAILED(sq_bindenv(v, 1)))
        return SQ_ERROR;
    return 1;
}

SQInteger fn_getinfos(HSQUIRRELVM v)
{
    SQShared *ss = v->ss;
    Value f = arg(v, 1);
    SQTable *t = tableNew(ss, 8);
    // The table is pushed first and filled afterwards. Script closures report name, src,
    // parameters, defparams and varargs; natives report name, paramscheck and typecheck.
    vmPush(v, mkObj(OT_TABLE, t));
    if (f._type == OT_CLOSURE) {
        SQFunctionProto *p = f._unVal.pClosure->proto;
        tableSet(ss, t, mkStr(ss, "native"), mkBool(false));
        tableSet(ss, t, mkStr(ss, "name"), p->name ? mkObj(OT_STRING, p->name) : mkNull());
        tableSet(ss, t, mkStr(ss, "src"), p->source ? mkObj(OT_STRING, p->source) : mkNull());
        SQArray *params = arrayNew(ss, 0);
        tableSet(ss, t, mkStr(ss, "parameters"), mkObj(OT_ARRAY, params));
        // `this` first, then the declared names; a variadic function lists vargv and "...".
        int named = p->nparams + (p->varargs ? 1 : 0);
        params->v.resize((size_t)named, mkNull());
        // A local counts as a parameter when its register is below named and it is live from pc 0;
        // later locals start after pc 0. Unmatched slots stay null.
        for (const LocalInfo &l : p->locals)
            if (l.reg < named && l.startPc == 0)
                params->v[(size_t)l.reg] = mkObj(OT_STRING, l.name);
        // With two declared slots and varargs, named is 3 and "..." makes a fourth entry.
        if (p->varargs)
            params->v.push_back(mkStr(ss, "..."));
        SQArray *defs = arrayNew(ss, 0);
        tableSet(ss, t, mkStr(ss, "defparams"), mkObj(OT_ARRAY, defs));
        defs->v = f._unVal.pClosure->defaults;
        tableSet(ss, t, mkStr(ss, "varargs"), mkInt(p->varargs ? 1 : 0));
    } else {
        SQNativeClosure *nc = f._unVal.pNativeClosure;
        tableSet(ss, t, mkStr(ss, "native"), mkBool(true));
        tableSet(ss, t, mkStr(ss, "name"), nc->name ? mkObj(OT_STRING, nc->name) : mkNull());
        tableSet(ss, t, mkStr(ss, "paramscheck"), mkInt(nc->nparamscheck));
        // A native with no mask reports null; otherwise each position's raw type bits appear as an
        // integer.
        if (nc->typecheck.empty()) {
            tableSet(ss, t, mkStr(ss, "typecheck"), mkNull());
        } else {
            SQArray *tc = arrayNew(ss, 0);
            tableSet(ss, t, mkStr(ss, "typecheck"), mkObj(OT_ARRAY, tc));
            for (uint32_t m : nc->typecheck)
                tc->v.push_back(mkInt((SQInteger)m));
        }
    }
    return 1;
}

const Reg kClosureDelegate[] = {
    {"call", fn_call, -1, "c"},
    {"pcall", fn_pcall, -1, "c"},
    {"acall", fn_acall, 2, "ca"},
    {"pacall", fn_pacall, 2, "ca"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},
    {"bindenv", fn_bindenv, 2, "c x|y|t"},
    {"getinfos", fn_getinfos, 1, "c"},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Generators and threads

SQInteger gen_getstatus(HSQUIRRELVM v)
{
    static const char *names[] = {"suspended", "running", "dead"};
    // The name order must match the generator state numbering, since the state indexes this array
    // directly.
    return pushValue(v, mkStr(v->ss, names[arg(v, 1)._unVal.pGenerator->state]));
}

const Reg kGeneratorDelegate[] = {
    {"getstatus", gen_getstatus, 1, "g"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

SQInteger thread_call(HSQUIRRELVM v)
{
    SQVM *t = arg(v, 1)._unVal.pThread;
    // Only an idle thread can be called. newthread leaves it holding its function in slot 0 with
    // top 1.
    if (t->state != SQ_VMSTATE_IDLE)
        return sq_throwerror(v, "wrong status");
    if (t->top < 1)
        return sq_throwerror(v, "the thread has no function");
    Value fn = t->stack[0];
    int n = nargs(v);
    t->top = 0;
    t->stackBase = 0;
    if (!vmEnsureStack(t, n + 2))
        return sq_throwerror(v, "stack overflow");
    // The stack is rebuilt as function, root as this, then the arguments. t.call(1, 2) has n = 3,
    // giving [fn, root, 1, 2] with a count of 3.
    t->stack[t->top++] = fn;
    t->stack[t->top++] = v->root;
    for (int i = 2; i <= n; i++)
        t->stack[t->top++] = arg(v, i);
    Value r;
    bool ok = vmWakeupThread(v, t, mkNull(), n, &r);
    // Once the thread is idle again, slot 0 is restored so it can be called again. A suspended
    // thread keeps its stack for wakeup.
    if (t->state == SQ_VMSTATE_IDLE) {
        // keep the function for a later call
        t->stack[0] = fn;
        t->top = 1;
    }
    if (!ok)
        return SQ_ERROR;
    return pushValue(v, r);
}

SQInteger thread_wakeup(HSQUIRRELVM v)
{
    SQVM *t = arg(v, 1)._unVal.pThread;
    // Only a suspended thread can be woken; an idle or running thread gets its own error message.
    if (t->state != SQ_VMSTATE_SUSPENDED)
        return sq_throwerror(v, t->state == SQ_VMSTATE_IDLE ? "cannot wakeup a idle thread"
                                                            : "cannot wakeup a running thread");
    // An optional value for the thread, null when none is passed, handed to vmWakeupThread.
    Value wake = nargs(v) > 1 ? arg(v, 2) : mkNull();
    Value fn = mkNull();
    Value r;
    bool ok = vmWakeupThread(v, t, wake, 0, &r);
    if (t->state == SQ_VMSTATE_IDLE) {
        t->stack[0] = fn;
        t->top = 1;
    }
    if (!ok)
        return SQ_ERROR;
    return pushValue(v, r);
}

SQInteger thread_getstatus(HSQUIRRELVM v)
{
    static const char *names[] = {"idle", "running", "suspended"};
    // The name order must match the VM state numbering, since the state indexes this array
    // directly.
    return pushValue(v, mkStr(v->ss, names[arg(v, 1)._unVal.pThread->state]));
}

SQInteger thread_getstackinfos(HSQUIRRELVM v)
{
    SQVM *t = arg(v, 1)._unVal.pThread;
    // Inspects the other thread's call stack; the table is pushed onto the caller's stack.
    return stackInfosTable(v, t, toInt(arg(v, 2)));
}

const Reg kThreadDelegate[] = {
    {"call", thread_call, -1, "v"},          {"wakeup", thread_wakeup, -1, "v"},
    {"getstatus", thread_getstatus, 1, "v"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},  {"getstackinfos", thread_getstackinfos, 2, "vn"},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------------
// Classes, instances, weak references

SQInteger cls_getattributes(HSQUIRRELVM v)
{
    // The member key is pushed for sq_getattributes to read from the top, and its result is the
    // one returned.
    sq_push(v, 2);
    return SQ_SUCCEEDED(sq_getattributes(v, 1)) ? 1 : SQ_ERROR;
}

SQInteger cls_setattributes(HSQUIRRELVM v)
{
    sq_push(v, 2);
    // Key then value are pushed, the order sq_setattributes reads them from the stack.
    sq_push(v, 3);
    return SQ_SUCCEEDED(sq_setattributes(v, 1)) ? 1 : SQ_ERROR;
}

SQInteger cls_instance(HSQUIRRELVM v)
{
    // Pushes a new instance of the receiver class as the result.
    return SQ_SUCCEEDED(sq_createinstance(v, 1)) ? 1 : SQ_ERROR;
}
SQInteger cls_getbase(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getbase(v, 1)) ? 1 : SQ_ERROR; }

static SQInteger classAddMember(HSQUIRRELVM v, bool raw)
{
    // newmember(key, value [, attrs [, static]]). attrs defaults to null. The member is static
    // only when a fifth argument is given and is not false.
    Value attrs = nargs(v) > 3 ? arg(v, 4) : mkNull();
    bool isStatic = nargs(v) > 4 && !isFalse(arg(v, 5));
    // raw alone separates newmember from rawnewmember. On success no value is returned.
    if (!vmClassNewMember(v, arg(v, 1)._unVal.pClass, arg(v, 2), arg(v, 3), attrs, isStatic, raw))
        return SQ_ERROR;
    return 0;
}
SQInteger cls_newmember(HSQUIRRELVM v) { return classAddMember(v, false); }
SQInteger cls_rawnewmember(HSQUIRRELVM v) { return classAddMember(v, true); }

const Reg kClassDelegate[] = {
    {"getattributes", cls_getattributes, 2, "y."},
    {"setattributes", cls_setattributes, 3, "y.."},
    {"rawget", obj_rawget, 2, "y"},
    {"rawset", obj_rawset, 3, "y"},
    {"rawin", obj_rawin, 2, "y"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},
    {"instance", cls_instance, 1, "y"},
    {"getbase", cls_getbase, 1, "y"},
    {"newmember", cls_newmember, -3, "y"},
    {"rawnewmember", cls_rawnewmember, -3, "y"},
    {nullptr, nullptr, 0, nullptr},
};

// Pushes the instance's class as the result.
SQInteger inst_getclass(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getclass(v, 1)) ? 1 : SQ_ERROR; }

const Reg kInstanceDelegate[] = {
    {"getclass", inst_getclass, 1, "x"},  {"rawget", obj_rawget, 2, "x"},
    {"rawset", obj_rawset, 3, "x"},       {"rawin", obj_rawin, 2, "x"},
    {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Pushes the value the weak reference points to.
SQInteger weak_ref(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getweakrefval(v, 1)) ? 1 : SQ_ERROR; }

const Reg kWeakrefDelegate[] = {
    {"ref", weak_ref, 1, "r"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Maps one mask letter to type bits. 'n' and 'c' cover two types each, and '.' sets every bit,
// which maskText prints as "any". Unknown letters give 0, which parseTypeMask treats as failure.
uint32_t maskFor(char c)
{
    switch (c) {
    case 'o':
        return _RT_NULL;
    case 'i':
        return _RT_INTEGER;
    case 'f':
        return _RT_FLOAT;
    case 'n':
        return _RT_INTEGER | _RT_FLOAT;
    case 's':
        return _RT_STRING;
    case 't':
        return _RT_TABLE;
    case 'a':
        return _RT_ARRAY;
    case 'u':
        return _RT_USERDATA;
    case 'c':
        return _RT_CLOSURE | _RT_NATIVECLOSURE;
    case 'g':
        return _RT_GENERATOR;
    case 'p':
        return _RT_USERPOINTER;
    case 'v':
        return _RT_THREAD;
    case 'x':
        return _RT_INSTANCE;
    case 'y':
        return _RT_CLASS;
    case 'b':
        return _RT_BOOL;
    case 'r':
        return _RT_WEAKREF;
    case '.':
        return 0xFFFFFFFFu;
    default:
        return 0;
    }
}

std::string maskText(uint32_t m)
{
    // The all-bits mask from '.' reads "any" in errors.
    if (m == 0xFFFFFFFFu)
        return "any";
    std::string s;
    static const SQObjectType types[] = {OT_NULL,    OT_INTEGER,   OT_FLOAT,       OT_BOOL,
                                         OT_STRING,  OT_TABLE,     OT_ARRAY,       OT_USERDATA,
                                         OT_CLOSURE, OT_GENERATOR, OT_USERPOINTER, OT_THREAD,
                                         OT_CLASS,   OT_INSTANCE,  OT_WEAKREF};
    // Names of the listed types whose bit is set are joined with '|' in this fixed order, e.g. two
    // types give "A|B".
    for (SQObjectType t : types) {
        if (m & _RAW_TYPE(t)) {
            if (!s.empty())
                s += "|";
            s += typeName(t);
        }
    }
    return s;
}

} // namespace

// Produces one mask per argument position, skipping spaces. '|' merges the next letter into the
// previous entry: ".c|o" gives [all bits, closure kinds | null] and "snn|o" gives [string, number,
// number | null]. A '|' with no earlier entry leaves the next letter starting a new entry. An
// unknown letter returns false, leaving the entries read so far in out.
bool parseTypeMask(const char *mask, std::vector<uint32_t> *out)
{
    out->clear();
    uint32_t cur = 0;
    bool pendingOr = false;
    for (const char *p = mask; *p; p++) {
        if (*p == ' ')
            continue;
        if (*p == '|') {
            pendingOr = true;
            continue;
        }
        uint32_t m = maskFor(*p);
        if (!m)
            return false;
        if (pendingOr && !out->empty()) {
            out->back() |= m;
            pendingOr = false;
            continue;
        }
        cur = m;
        out->push_back(cur);
    }
    return true;
}

bool nativeCheckParams(SQVM *v, SQNativeClosure *nc, int base, int nargs)
{
    int n = nc->nparamscheck;
    // With nparamscheck 2 exactly two values are required; with -2, at least two; with 0, any
    // count.
    if ((n > 0 && nargs != n) || (n < 0 && nargs < -n))
        return vmThrowf(v, "wrong number of parameters");
    // Only positions both described by the mask and actually passed are checked, so absent
    // optional arguments and extra arguments past the mask go unchecked. The reported index is
    // 0-based, with the receiver at 0.
    for (size_t i = 0; i < nc->typecheck.size() && (int)i < nargs; i++) {
        uint32_t m = nc->typecheck[i];
        SQObjectType t = v->stack[base + (int)i]._type;
        if (m != 0xFFFFFFFFu && !(m & _RAW_TYPE(t)))
            return vmThrowf(v, "parameter %d has an invalid type '%s' ; expected: '%s'", (int)i,
                            typeName(t), maskText(m).c_str());
    }
    return true;
}

void baseInitDelegates(SQVM *v)
{
    SQShared *ss = v->ss;
    // This order must match the delegate slot numbering in the shared state, since list i fills
    // delegates[i].
    const Reg *lists[DL_COUNT] = {
        kTableDelegate,     kArrayDelegate,  kStringDelegate, kNumberDelegate,   kClosureDelegate,
        kGeneratorDelegate, kThreadDelegate, kClassDelegate,  kInstanceDelegate, kWeakrefDelegate};
    for (int i = 0; i < DL_COUNT; i++) {
        // Each call makes fresh delegate tables and fills them.
        ss->delegates[i] = tableNew(ss, 0);
        regInto(v, ss->delegates[i], lists[i]);
    }
}

void baseRegister(SQVM *v)
{
    SQShared *ss = v->ss;
    // The VM's root must already hold a table; the base functions, the version values and the byte
    // sizes of the char, integer and float types are added to it.
    SQTable *root = v->root._unVal.pTable;
    regInto(v, root, kBaseFuncs);
    tableSet(ss, root, mkStr(ss, "_version_"), mkStr(ss, SQUIRREL_VERSION));
    tableSet(ss, root, mkStr(ss, "_versionnumber_"), mkInt(SQUIRREL_VERSION_NUMBER));
    tableSet(ss, root, mkStr(ss, "_charsize_"), mkInt((SQInteger)sizeof(SQChar)));
    tableSet(ss, root, mkStr(ss, "_intsize_"), mkInt((SQInteger)sizeof(SQInteger)));
    tableSet(ss, root, mkStr(ss, "_floatsize_"), mkInt((SQInteger)sizeof(SQFloat)));
}
