// The C API: the stack-based interface hosts and plug-ins use.
//
// Invalid stack indices never crash: reads see null and the calls that return SQRESULT fail
// with an error.
#include "sq_internal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The shared target for every invalid index. It is reset to null on each such lookup, so a write
// through an earlier returned pointer lands here and is discarded.
Value s_nullValue;

Value *slot(HSQUIRRELVM v, SQInteger idx)
{
    // Positive indices count from 1 at stackBase and negative ones back from top. With stackBase
    // 10 and top 14, index 1 is slot 10, -1 is slot 13, and 5 (slot 14) or 0 is invalid.
    int i = idx >= 0 ? v->stackBase + idx - 1 : v->top + idx;
    if (idx == 0 || i < v->stackBase || i >= v->top) {
        s_nullValue = mkNull();
        return &s_nullValue;
    }
    return &v->stack[i];
}

bool validIndex(HSQUIRRELVM v, SQInteger idx)
{
    int i = idx >= 0 ? v->stackBase + idx - 1 : v->top + idx;
    // Uses the same mapping as slot, without touching s_nullValue.
    return idx != 0 && i >= v->stackBase && i < v->top;
}

SQRESULT fail(HSQUIRRELVM v, const char *msg)
{
    // The message becomes a string value, which sq_getlasterror pushes later.
    v->lastError = mkStr(v->ss, msg);
    return SQ_ERROR;
}

// Entry i is interned into metaNames[i] in sq_open, so this order is the order of the MT_ indices.
const char *kMetaNames[MT_COUNT] = {
    "_add",    "_sub",    "_mul",   "_div",      "_modulo",    "_unm",
    "_typeof", "_get",    "_set",   "_newslot",  "_delslot",   "_cmp",
    "_call",   "_cloned", "_nexti", "_tostring", "_inherited", "_newmember",
};

} // namespace

// ---------------------------------------------------------------------------------------------
// VM

HSQUIRRELVM sq_open(SQInteger initialstacksize)
{
    SQShared *ss = new SQShared();
    ss->gcList = nullptr;
    ss->allocated = 0;
    // 4 << 20 is 4,194,304.
    ss->threshold = 4 << 20;
    ss->collecting = false;
    ss->reclaiming = false;
    ss->watched = 0;
    ss->outerNativeDepth = 0;
    ss->interruptHook = nullptr;
    ss->interruptCountdown = kInterruptInterval;
    ss->interrupting = false;
    ss->strTable = nullptr;
    ss->strCap = ss->strCount = 0;
    // constTable and registry start null because no table can be made before the shared state and
    // its first thread exist.
    ss->constTable = ss->registry = mkNull();
    for (auto &d : ss->delegates)
        d = nullptr;
    ss->printFn = ss->errorFn = nullptr;
    ss->compilerErrorFn = nullptr;
    ss->debugInfo = false;
    ss->notifyAll = false;
    ss->sjisSource = false;
    // Meta-method names and "constructor" are interned before the first thread is created.
    for (int i = 0; i < MT_COUNT; i++)
        ss->metaNames[i] = strNew(ss, kMetaNames[i]);
    ss->sConstructor = strNew(ss, "constructor");
    SQVM *v = threadNew(ss, initialstacksize, false);
    ss->mainVM = v;
    // The root table belongs to this thread; sq_newthread hands the same table to new threads. The
    // constant table and the registry live in the shared state.
    v->root = mkObj(OT_TABLE, tableNew(ss, 0));
    ss->constTable = mkObj(OT_TABLE, tableNew(ss, 0));
    ss->registry = mkObj(OT_TABLE, tableNew(ss, 0));
    // Delegates and base functions go in last, once the tables they are stored in exist.
    baseInitDelegates(v);
    baseRegister(v);
    return v;
}

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize)
{
    // A new thread shares the friend's state, root table, error handler, debug hooks and foreign
    // pointer.
    SQVM *t = threadNew(friendvm->ss, initialstacksize, true);
    t->root = friendvm->root;
    t->errorHandler = friendvm->errorHandler;
    vmSetDebugHook(t, friendvm->debugHook, friendvm->nativeDebugHook);
    t->foreign = friendvm->foreign;
    // The thread object is left on the friend's stack, which holds the reference the caller can
    // keep or pop.
    vmPush(friendvm, mkObj(OT_THREAD, t));
    return t;
}

void sq_seterrorhandler(HSQUIRRELVM v)
{
    Value h = *slot(v, -1);
    // Only closures, native closures or null are taken; other values are ignored. The top is
    // popped in every case.
    if (h._type == OT_CLOSURE || h._type == OT_NATIVECLOSURE || h._type == OT_NULL)
        v->errorHandler = h;
    vmPop(v, 1);
}

void sq_close(HSQUIRRELVM v)
{
    SQShared *ss = v->ss;
    // Only the main thread tears down the shared state. For any other thread the call does
    // nothing.
    if (v != ss->mainVM)
        return; // threads are collected with the objects that refer to them
    // Emptying the stack first leaves nothing rooted there while gcFreeAll runs.
    v->top = 0;
    gcFreeAll(ss);
    threadFree(v);
    delete ss;
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->foreign = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->foreign; }

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc)
{
    v->ss->printFn = printfunc;
    v->ss->errorFn = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->ss->printFn; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->ss->errorFn; }

SQRESULT sq_suspendvm(HSQUIRRELVM v)
{
    (void)v;
    // A native function returns this value to suspend its thread. The vm argument is not used.
    return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror,
                     SQBool throwerror)
{
    if (v->state != SQ_VMSTATE_SUSPENDED)
        return fail(v, "cannot resume a vm that is not running any code");
    Value wake = mkNull();
    // With resumedret, the value on top becomes the result of the suspended call and is popped;
    // otherwise that call gets null.
    if (resumedret && v->top > v->stackBase) {
        wake = v->stack[v->top - 1];
        v->top--;
    }
    // throwerror: the suspending call raises the last error (set by sq_throwerror) instead of
    // returning, where the script's own try/catch can take it.
    v->resumeThrow = throwerror != 0;
    Value ret;
    // A negative hostCallTop means the thread was not suspended inside a host sq_call, so it is
    // woken as a thread. Otherwise the suspended host call resumes.
    if (v->hostCallTop < 0) {
        if (!vmWakeupThread(nullptr, v, wake, 0, &ret, raiseerror != 0))
            return SQ_ERROR;
    } else if (!vmResumeHostCall(v, wake, raiseerror != 0, &ret)) {
        // resumeThrow is cleared again only on this failure path.
        v->resumeThrow = false;
        return SQ_ERROR;
    }
    if (retval)
        vmPush(v, ret);
    return SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) { return v->state; }

// ---------------------------------------------------------------------------------------------
// Compiler

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename,
                    SQBool raiseerror)
{
    std::string text;
    for (;;) {
        // Characters are read until the callback returns 0, so that value always ends the source.
        // Each character is truncated to one byte.
        SQInteger c = read(p);
        if (c == 0)
            break;
        text += (char)c;
    }
    return sq_compilebuffer(v, text.data(), (SQInteger)text.size(), sourcename, raiseerror);
}

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename,
                          SQBool raiseerror)
{
    if (!s || size < 0)
        return fail(v, "invalid source buffer");
    Value cl;
    // On success the compiled closure is pushed. On failure nothing is pushed.
    if (!sqCompile(v, s, (size_t)size, sourcename, raiseerror != 0, &cl))
        return SQ_ERROR;
    vmPush(v, cl);
    return SQ_OK;
}

void sq_setshiftjissource(HSQUIRRELVM v, SQBool enable) { v->ss->sjisSource = enable != 0; }

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->ss->debugInfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->ss->notifyAll = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->ss->compilerErrorFn = f; }

// ---------------------------------------------------------------------------------------------
// Stack

void sq_push(HSQUIRRELVM v, SQInteger idx)
{
    // The value is copied before vmPush, so it is read before the stack changes.
    Value val = *slot(v, idx);
    vmPush(v, val);
}

// The host lets go of values: their observable ends happen now, unless a script, a native
// function or a hook is running (which may still hold what was popped in a local).
static void hostSettle(SQVM *v)
{
    SQShared *ss = v->ss;
    // Reclaim runs only when watched objects exist, there are zero-count candidates, and neither
    // the main thread nor any other thread is running code.
    if (!ss->watched || ss->zct.empty() || !ss->mainVM->frames.empty())
        return;
    for (SQVM *t : ss->threads)
        if (t->state == SQ_VMSTATE_RUNNING)
            return;
    rcReclaim(ss, true);
}

void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop)
{
    // A zero or negative count pops nothing and skips the settling.
    if (nelemstopop > 0) {
        vmPop(v, nelemstopop);
        hostSettle(v);
    }
}

void sq_poptop(HSQUIRRELVM v)
{
    vmPop(v, 1);
    hostSettle(v);
}

void sq_remove(HSQUIRRELVM v, SQInteger idx)
{
    // An invalid index removes nothing.
    if (!validIndex(v, idx))
        return;
    int i = idx >= 0 ? v->stackBase + idx - 1 : v->top + idx;
    // Slots above the removed one move down one place, keeping their order.
    for (int j = i; j < v->top - 1; j++)
        v->stack[j] = v->stack[j + 1];
    v->top--;
}

SQInteger sq_gettop(HSQUIRRELVM v) { return v->top - v->stackBase; }

void sq_settop(HSQUIRRELVM v, SQInteger newtop)
{
    // A negative top is clamped to 0, which empties the current frame's part of the stack.
    if (newtop < 0)
        newtop = 0;
    int target = v->stackBase + newtop;
    if (target > v->top) {
        // Growing pads with nulls. If the stack cannot grow, the top stays unchanged.
        if (!vmEnsureStack(v, target - v->top))
            return;
        while (v->top < target)
            v->stack[v->top++] = mkNull();
    } else {
        // Shrinking drops values, so the host settle step may run.
        v->top = target;
        hostSettle(v);
    }
}

SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize)
{
    if (nsize < 0 || !vmEnsureStack(v, nsize))
        return fail(v, "stack overflow");
    return SQ_OK;
}

SQInteger sq_cmp(HSQUIRRELVM v)
{
    int r = 0;
    Value a = *slot(v, -2), b = *slot(v, -1);
    // The operands at -2 and -1 stay on the stack. A failed comparison also returns 0.
    if (!vmCompare(v, a, b, &r))
        return 0;
    return r;
}

void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx)
{
    // The value stays on src; dest gets a copy of it on top.
    Value val = *slot(src, idx);
    vmPush(dest, val);
}

// ---------------------------------------------------------------------------------------------
// Object creation

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size)
{
    // The userdata object is pushed, and the caller gets its data block to fill.
    SQUserData *u = userdataNew(v->ss, (SQInteger)size);
    vmPush(v, mkObj(OT_USERDATA, u));
    return u->data;
}

void sq_newtable(HSQUIRRELVM v) { vmPush(v, mkObj(OT_TABLE, tableNew(v->ss, 0))); }

void sq_newarray(HSQUIRRELVM v, SQInteger size)
{
    // A negative or oversized length makes an empty array.
    if (size < 0 || size > kMaxArrayLen)
        size = 0;
    vmPush(v, mkObj(OT_ARRAY, arrayNew(v->ss, size)));
}

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars)
{
    // The count is clamped to the values in the current frame. The top n values become outers in
    // stack order: pushing a then b with nfreevars 2 gives outers[0] = a and outers[1] = b.
    int n = (int)nfreevars;
    if (n > v->top - v->stackBase)
        n = v->top - v->stackBase;
    SQNativeClosure *nc = nativeNew(v->ss, func, n);
    for (int i = 0; i < n; i++)
        nc->outers[(size_t)i] = v->stack[v->top - n + i];
    vmPop(v, n);
    vmPush(v, mkObj(OT_NATIVECLOSURE, nc));
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask)
{
    Value *o = slot(v, -1);
    if (o->_type != OT_NATIVECLOSURE)
        return fail(v, "native closure expected");
    SQNativeClosure *nc = o->_unVal.pNativeClosure;
    nc->nparamscheck = nparamscheck;
    nc->typecheck.clear();
    if (typemask && !parseTypeMask(typemask, &nc->typecheck))
        return fail(v, "invalid typemask");
    // SQ_MATCHTYPEMASKSTRING takes the parameter count from the number of entries parsed from the
    // mask.
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING)
        nc->nparamscheck = (int)nc->typecheck.size();
    return SQ_OK;
}

SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx)
{
    // The target comes from idx and the environment from the top. The environment is popped and a
    // new bound closure is pushed; the original closure is left unchanged.
    Value o = *slot(v, idx);
    Value env = *slot(v, -1);
    if (env._type != OT_TABLE && env._type != OT_CLASS && env._type != OT_INSTANCE)
        return fail(v, "invalid environment");
    Value w = (env._type & SQOBJECT_REF_COUNTED) ? env : env;
    if (o._type == OT_CLOSURE) {
        SQClosure *src = o._unVal.pClosure;
        // The copy shares the prototype, outers, defaults and owner, and differs only in env.
        SQClosure *c = closureNew(v->ss, src->proto);
        c->outers = src->outers;
        c->defaults = src->defaults;
        c->owner = src->owner;
        c->env = w;
        vmPop(v, 1);
        vmPush(v, mkObj(OT_CLOSURE, c));
        return SQ_OK;
    }
    if (o._type == OT_NATIVECLOSURE) {
        SQNativeClosure *src = o._unVal.pNativeClosure;
        SQNativeClosure *c = nativeNew(v->ss, src->fn, 0);
        c->outers = src->outers;
        c->nparamscheck = src->nparamscheck;
        c->typecheck = src->typecheck;
        c->name = src->name;
        c->env = w;
        vmPop(v, 1);
        vmPush(v, mkObj(OT_NATIVECLOSURE, c));
        return SQ_OK;
    }
    return fail(v, "the target is not a closure");
}

void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len)
{
    // A null pointer pushes null. A negative length measures the string with strlen.
    if (!s) {
        vmPush(v, mkNull());
        return;
    }
    if (len < 0)
        len = (SQInteger)strlen(s);
    vmPush(v, mkStr(v->ss, s, (size_t)len));
}

void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { vmPush(v, mkFloat(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { vmPush(v, mkInt(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { vmPush(v, mkBool(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { vmPush(v, mkPtr(p)); }
void sq_pushnull(HSQUIRRELVM v) { vmPush(v, mkNull()); }

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return slot(v, idx)->_type; }

SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx), out;
    if (!vmTypeOf(v, o, &out))
        return SQ_ERROR;
    vmPush(v, out);
    return SQ_OK;
}

SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    // Strings report their length and tables their entry count. Instances and classes report the
    // user-data size of their class.
    switch (o->_type) {
    case OT_STRING:
        return o->_unVal.pString->len;
    case OT_TABLE:
        return (SQInteger)o->_unVal.pTable->count;
    case OT_ARRAY:
        return (SQInteger)o->_unVal.pArray->v.size();
    case OT_USERDATA:
        return o->_unVal.pUserData->size;
    case OT_INSTANCE:
        return o->_unVal.pInstance->udsize;
    case OT_CLASS:
        return o->_unVal.pClass->udsize;
    default:
        return fail(v, "type not supported");
    }
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_CLASS)
        return fail(v, "invalid type");
    SQClass *b = o->_unVal.pClass->base;
    // A class without a base pushes null.
    vmPush(v, b ? mkObj(OT_CLASS, b) : mkNull());
    return SQ_OK;
}

SQBool sq_instanceof(HSQUIRRELVM v)
{
    // Compares the value at -2 with the class at -1. Nothing is popped.
    return vmInstanceOf(*slot(v, -2), *slot(v, -1)) ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx), out;
    if (!vmToString(v, o, &out))
        return SQ_ERROR;
    vmPush(v, out);
    return SQ_OK;
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) { *b = isFalse(*slot(v, idx)) ? 0 : 1; }

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c)
{
    // A non-string fails without setting lastError. On success *c points into the string value
    // held by the VM.
    Value *o = slot(v, idx);
    if (o->_type != OT_STRING)
        return SQ_ERROR;
    *c = o->_unVal.pString->data;
    return SQ_OK;
}

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i)
{
    Value *o = slot(v, idx);
    // Numbers are converted with toInt; a bool gives the integer it stores.
    if (isNumber(*o)) {
        *i = toInt(*o);
        return SQ_OK;
    }
    if (o->_type == OT_BOOL) {
        *i = o->_unVal.nInteger;
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f)
{
    Value *o = slot(v, idx);
    if (!isNumber(*o))
        return SQ_ERROR;
    *f = toFloat(*o);
    return SQ_OK;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_BOOL)
        return SQ_ERROR;
    *b = o->_unVal.nInteger ? 1 : 0;
    return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_THREAD)
        return fail(v, "wrong type");
    *thread = o->_unVal.pThread;
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_USERPOINTER)
        return fail(v, "wrong type");
    *p = o->_unVal.pUserPointer;
    return SQ_OK;
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_USERDATA)
        return fail(v, "wrong type");
    *p = o->_unVal.pUserData->data;
    if (typetag)
        *typetag = o->_unVal.pUserData->typetag;
    return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag)
{
    // Type tags are stored on userdata and classes. Instances read their class's tag in
    // sq_getobjtypetag.
    Value *o = slot(v, idx);
    if (o->_type == OT_USERDATA)
        o->_unVal.pUserData->typetag = typetag;
    else if (o->_type == OT_CLASS)
        o->_unVal.pClass->typetag = typetag;
    else
        return fail(v, "invalid object type");
    return SQ_OK;
}

SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag)
{
    switch (o->_type) {
    case OT_USERDATA:
        *typetag = o->_unVal.pUserData->typetag;
        return SQ_OK;
    case OT_CLASS:
        *typetag = o->_unVal.pClass->typetag;
        return SQ_OK;
    case OT_INSTANCE:
        *typetag = o->_unVal.pInstance->cls->typetag;
        return SQ_OK;
    default:
        return SQ_ERROR;
    }
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag)
{
    if (SQ_FAILED(sq_getobjtypetag(slot(v, idx), typetag)))
        return fail(v, "invalid object type");
    return SQ_OK;
}

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook)
{
    Value *o = slot(v, idx);
    if (o->_type == OT_USERDATA)
        o->_unVal.pUserData->hook = hook;
    else if (o->_type == OT_INSTANCE)
        o->_unVal.pInstance->hook = hook;
    // A watched userdata or instance lets reference-count reclaim reach its release hook. Class
    // hooks are stored without watching.
    if (hook && (o->_type == OT_USERDATA || o->_type == OT_INSTANCE))
        rcWatch(o->_unVal.pRefCounted);
    if (o->_type == OT_CLASS)
        o->_unVal.pClass->hook = hook;
}

SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize)
{
    size_t n = minsize > 0 ? (size_t)minsize : 1;
    // Grows to 1.5 times the request (100 becomes 150) and never shrinks. Growing may move the
    // buffer, so an earlier returned pointer may no longer be valid.
    if (v->ss->scratch.size() < n)
        v->ss->scratch.resize(n + n / 2);
    return v->ss->scratch.data();
}

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams,
                           SQUnsignedInteger *nfreevars)
{
    Value *o = slot(v, idx);
    if (o->_type == OT_CLOSURE) {
        *nparams = (SQUnsignedInteger)o->_unVal.pClosure->proto->nparams;
        *nfreevars = (SQUnsignedInteger)o->_unVal.pClosure->outers.size();
        return SQ_OK;
    }
    if (o->_type == OT_NATIVECLOSURE) {
        *nparams = (SQUnsignedInteger)o->_unVal.pNativeClosure->nparamscheck;
        *nfreevars = (SQUnsignedInteger)o->_unVal.pNativeClosure->outers.size();
        return SQ_OK;
    }
    return fail(v, "the object is not a closure");
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_NATIVECLOSURE || !name)
        return fail(v, "the object is not a nativeclosure");
    // The name is interned as a new string.
    o->_unVal.pNativeClosure->name = strNew(v->ss, name);
    return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_INSTANCE)
        return fail(v, "the object is not a class instance");
    o->_unVal.pInstance->up = p;
    return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_INSTANCE)
        return fail(v, "the object is not a class instance");
    SQInstance *in = o->_unVal.pInstance;
    if (typetag) {
        bool found = false;
        // The tag matches at any level of the class chain, so an instance of a derived class
        // passes its base's tag.
        for (SQClass *c = in->cls; c; c = c->base)
            if (c->typetag == typetag)
                found = true;
        if (!found)
            return fail(v, "invalid type tag");
    }
    *p = in->up;
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_CLASS)
        return fail(v, "the object is not a class");
    // A locked class refuses a new size. A negative size is stored as 0.
    if (o->_unVal.pClass->locked)
        return fail(v, "the class is locked");
    o->_unVal.pClass->udsize = udsize < 0 ? 0 : udsize;
    return SQ_OK;
}

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase)
{
    SQClass *base = nullptr;
    if (hasbase) {
        // With a base, the base class on top is popped and replaced by the new class.
        Value *b = slot(v, -1);
        if (b->_type != OT_CLASS)
            return fail(v, "invalid base type");
        base = b->_unVal.pClass;
    }
    SQClass *c = classNew(v->ss, base);
    if (hasbase)
        vmPop(v, 1);
    vmPush(v, mkObj(OT_CLASS, c));
    return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_CLASS)
        return fail(v, "the object is not a class");
    Value inst;
    vmCreateInstance(v, o->_unVal.pClass, &inst);
    vmPush(v, inst);
    return SQ_OK;
}

static HVal *memberAttr(SQClass *c, const Value &key)
{
    // A null key selects the class's own attributes.
    if (key._type == OT_NULL)
        return &c->attrs;
    HVal *m = tableFind(c->members, key);
    if (!m)
        return nullptr;
    // The member table value packs kind and index. Odd means field and even means method, with the
    // index in the upper bits: 5 is field 2 and 4 is method 2.
    int idx = m->_unVal.nInteger;
    return (idx & 1) ? &c->fieldAttrs[(size_t)(idx >> 1)] : &c->methodAttrs[(size_t)(idx >> 1)];
}

SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_CLASS)
        return fail(v, "the object is not a class");
    Value key = *slot(v, -2), val = *slot(v, -1);
    HVal *a = memberAttr(o->_unVal.pClass, key);
    if (!a)
        return fail(v, "wrong index");
    // The key and value are popped, and the replaced attribute is pushed.
    Value old = *a;
    *a = val;
    vmPop(v, 2);
    vmPush(v, old);
    return SQ_OK;
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_CLASS)
        return fail(v, "the object is not a class");
    Value key = *slot(v, -1);
    HVal *a = memberAttr(o->_unVal.pClass, key);
    if (!a)
        return fail(v, "wrong index");
    Value val = *a;
    // The key is popped and replaced by the attribute value.
    vmPop(v, 1);
    vmPush(v, val);
    return SQ_OK;
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_INSTANCE)
        return fail(v, "the object is not a class instance");
    vmPush(v, mkObj(OT_CLASS, o->_unVal.pInstance->cls));
    return SQ_OK;
}

void sq_weakref(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx);
    if (o._type & SQOBJECT_REF_COUNTED) {
        // A weakref of a weakref is the same weakref. Values that are not reference counted are
        // pushed as they are.
        if (o._type == OT_WEAKREF)
            vmPush(v, o);
        else
            vmPush(v, mkObj(OT_WEAKREF, weakrefNew(v->ss, o)));
    } else {
        vmPush(v, o);
    }
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t)
{
    DelegateKind k;
    switch (t) {
    case OT_TABLE:
        k = DL_TABLE;
        break;
    case OT_ARRAY:
        k = DL_ARRAY;
        break;
    case OT_STRING:
        k = DL_STRING;
        break;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL:
        k = DL_NUMBER;
        break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        k = DL_CLOSURE;
        break;
    case OT_GENERATOR:
        k = DL_GENERATOR;
        break;
    case OT_THREAD:
        k = DL_THREAD;
        break;
    case OT_CLASS:
        k = DL_CLASS;
        break;
    case OT_INSTANCE:
        k = DL_INSTANCE;
        break;
    case OT_WEAKREF:
        k = DL_WEAKREF;
        break;
    default:
        return fail(v, "the type doesn't have a default delegate");
    }
    vmPush(v, mkObj(OT_TABLE, v->ss->delegates[k]));
    return SQ_OK;
}

// ---------------------------------------------------------------------------------------------
// Object manipulation

void sq_pushroottable(HSQUIRRELVM v) { vmPush(v, v->root); }
void sq_pushregistrytable(HSQUIRRELVM v) { vmPush(v, v->ss->registry); }
void sq_pushconsttable(HSQUIRRELVM v) { vmPush(v, v->ss->constTable); }

SQRESULT sq_setroottable(HSQUIRRELVM v)
{
    Value o = *slot(v, -1);
    // Null is accepted as a root table.
    if (o._type != OT_TABLE && o._type != OT_NULL)
        return fail(v, "ivalid type");
    v->root = o;
    vmPop(v, 1);
    return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v)
{
    Value o = *slot(v, -1);
    if (o._type != OT_TABLE)
        return fail(v, "ivalid type, expected table");
    v->ss->constTable = o;
    vmPop(v, 1);
    return SQ_OK;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic)
{
    // A target, a key and a value are needed: at least three values.
    if (!validIndex(v, idx) || sq_gettop(v) < 3)
        return fail(v, "invalid index");
    Value o = *slot(v, idx), key = *slot(v, -2), val = *slot(v, -1);
    if (key._type == OT_NULL)
        return fail(v, "null is not a valid key");
    bool ok = vmNewSlot(v, o, key, val, bstatic != 0);
    // The key and value are popped whether or not the slot was made; the target stays.
    vmPop(v, 2);
    return ok ? SQ_OK : SQ_ERROR;
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    Value o = *slot(v, idx), key = *slot(v, -1), old;
    if (key._type == OT_NULL)
        return fail(v, "null is not a valid key");
    bool ok = vmDelete(v, o, key, &old, false);
    vmPop(v, 1);
    if (!ok)
        return SQ_ERROR;
    if (pushval)
        vmPush(v, old);
    return SQ_OK;
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    Value o = *slot(v, idx), key = *slot(v, -1), old = mkNull();
    // The key is popped before the type check, so it is consumed on failure too. A missing key is
    // not an error and gives null when pushval is set.
    vmPop(v, 1);
    if (o._type != OT_TABLE)
        return fail(v, "rawdeleteslot works only on tables");
    if (HVal *p = tableFind(o._unVal.pTable, key)) {
        old = *p;
        tableRemove(o._unVal.pTable, key);
    }
    if (pushval)
        vmPush(v, old);
    return SQ_OK;
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx), key = *slot(v, -2), val = *slot(v, -1);
    bool ok = vmSet(v, o, key, val, false);
    vmPop(v, 2);
    return ok ? SQ_OK : SQ_ERROR;
}

SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx), key = *slot(v, -2), val = *slot(v, -1);
    // Key and value are popped first. Classes go through vmNewSlot, so a raw set on a class can
    // add members.
    vmPop(v, 2);
    if (o._type == OT_TABLE) {
        if (key._type == OT_NULL)
            return fail(v, "null key");
        tableSet(v->ss, o._unVal.pTable, key, val);
        return SQ_OK;
    }
    if (o._type == OT_CLASS)
        return vmNewSlot(v, o, key, val, false) ? SQ_OK : SQ_ERROR;
    return vmSet(v, o, key, val, true) ? SQ_OK : SQ_ERROR;
}

static SQRESULT getImpl(HSQUIRRELVM v, SQInteger idx, bool raw)
{
    Value o = *slot(v, idx), key = *slot(v, -1), out;
    // The key is popped before the lookup and nothing is pushed on failure. A missing key gets its
    // own message; other failures keep the error set by vmGet.
    vmPop(v, 1);
    GetResult r = vmGet(v, o, key, &out, raw);
    if (r == kGetOk) {
        vmPush(v, out);
        return SQ_OK;
    }
    if (r == kGetMissing)
        return fail(v, "the index doesn't exist");
    return SQ_ERROR;
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) { return getImpl(v, idx, false); }
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) { return getImpl(v, idx, true); }

static SQArray *arrayAt(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    return o->_type == OT_ARRAY ? o->_unVal.pArray : nullptr;
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx)
{
    SQArray *a = arrayAt(v, idx);
    if (!a)
        return fail(v, "the object is not an array");
    // The value on top is appended and then popped.
    a->v.push_back(*slot(v, -1));
    vmPop(v, 1);
    return SQ_OK;
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    SQArray *a = arrayAt(v, idx);
    if (!a)
        return fail(v, "the object is not an array");
    if (a->v.empty())
        return fail(v, "empty array");
    Value last = a->v.back();
    a->v.pop_back();
    if (pushval)
        vmPush(v, last);
    return SQ_OK;
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize)
{
    SQArray *a = arrayAt(v, idx);
    if (!a)
        return fail(v, "the object is not an array");
    // Sizes above kMaxArrayLen are refused like negative ones. Growing fills with null.
    if (newsize < 0 || newsize > kMaxArrayLen)
        return fail(v, "negative size");
    a->v.resize((size_t)newsize, mkNull());
    return SQ_OK;
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx)
{
    SQArray *a = arrayAt(v, idx);
    if (!a)
        return fail(v, "the object is not an array");
    // Swaps from both ends toward the middle: five elements swap (0,4) and (1,3), leaving 2 in
    // place.
    for (size_t i = 0, j = a->v.size(); i + 1 < j; i++, j--)
        std::swap(a->v[i], a->v[j - 1]);
    return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx)
{
    SQArray *a = arrayAt(v, idx);
    if (!a)
        return fail(v, "the object is not an array");
    if (itemidx < 0 || (size_t)itemidx >= a->v.size())
        return fail(v, "index out of range");
    a->v.erase(a->v.begin() + itemidx);
    return SQ_OK;
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos)
{
    SQArray *a = arrayAt(v, idx);
    if (!a)
        return fail(v, "the object is not an array");
    if (destpos < 0 || (size_t)destpos > a->v.size())
        return fail(v, "index out of range");
    // destpos equal to the size appends.
    a->v.insert(a->v.begin() + destpos, *slot(v, -1));
    vmPop(v, 1);
    return SQ_OK;
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx), d = *slot(v, -1);
    if (d._type != OT_TABLE && d._type != OT_NULL)
        return fail(v, "invalid type");
    SQTable *dt = d._type == OT_TABLE ? d._unVal.pTable : nullptr;
    if (o._type == OT_TABLE) {
        // Walks the new delegate's chain. If the target table is already on it, the link would
        // close a loop: with A delegating to B, making A B's delegate is refused.
        for (SQTable *p = dt; p; p = p->delegate)
            if (p == o._unVal.pTable)
                return fail(v, "delegate cycle");
        o._unVal.pTable->delegate = dt;
    } else if (o._type == OT_USERDATA) {
        o._unVal.pUserData->delegate = dt;
    } else {
        return fail(v, "wrong type");
    }
    vmPop(v, 1);
    return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx);
    SQTable *d;
    if (o._type == OT_TABLE)
        d = o._unVal.pTable->delegate;
    else if (o._type == OT_USERDATA)
        d = o._unVal.pUserData->delegate;
    else
        return fail(v, "wrong type");
    vmPush(v, d ? mkObj(OT_TABLE, d) : mkNull());
    return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx)
{
    Value o = *slot(v, idx), out;
    if (!vmClone(v, o, &out))
        return SQ_ERROR;
    vmPush(v, out);
    return SQ_OK;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    Value o = *slot(v, idx), val = *slot(v, -1);
    // Native closures hold outers by value. Script closures hold them through outer objects, so
    // the write goes through set on that object.
    if (o._type == OT_NATIVECLOSURE && nval < o._unVal.pNativeClosure->outers.size()) {
        o._unVal.pNativeClosure->outers[nval] = val;
    } else if (o._type == OT_CLOSURE && nval < o._unVal.pClosure->outers.size()) {
        o._unVal.pClosure->outers[nval]->set(val);
    } else {
        return fail(v, "invalid free var index");
    }
    vmPop(v, 1);
    return SQ_OK;
}

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx)
{
    // The iterator must be on top. It is updated in place, and key then value are pushed above it.
    // When vmIterate returns false nothing is pushed.
    if (!validIndex(v, -1))
        return fail(v, "missing iterator");
    Value o = *slot(v, idx), iter = *slot(v, -1), key, val;
    bool err;
    if (!vmIterate(v, o, &iter, &key, &val, &err))
        return SQ_ERROR;
    *slot(v, -1) = iter;
    vmPush(v, key);
    vmPush(v, val);
    return SQ_OK;
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    if (o->_type != OT_WEAKREF)
        return fail(v, "the object must be a weakref");
    vmPush(v, weakTarget(o->_unVal.pWeakRef));
    return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx)
{
    Value *o = slot(v, idx);
    if (o->_type == OT_TABLE)
        tableClear(o->_unVal.pTable);
    else if (o->_type == OT_ARRAY)
        o->_unVal.pArray->v.clear();
    else
        return fail(v, "clear only works on table and array");
    return SQ_OK;
}

// ---------------------------------------------------------------------------------------------
// Calls

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror)
{
    // params includes the 'this' argument, and the function sits just below them. With stackBase 0
    // and f, this, arg pushed, top is 3 and params 2, so funcIdx is 0.
    int funcIdx = v->top - params - 1;
    if (params < 1 || funcIdx < v->stackBase)
        return fail(v, "not enough parameters on the stack");
    Value ret;
    // Called from outside any frame, the thread may suspend (a native returning
    // sq_suspendvm); sq_wakeupvm then goes on with it.
    const bool outermost = v->frames.empty() && v->nativeDepth == 0 && v->state == SQ_VMSTATE_IDLE;
    if (outermost)
        v->hostCallTop = funcIdx + 1;
    bool ok = vmCall(v, funcIdx, params, &ret, raiseerror != 0);
    // A suspended call keeps its stack and hostCallTop as they are, for sq_wakeupvm.
    if (outermost && v->state == SQ_VMSTATE_SUSPENDED) {
        if (retval)
            vmPush(v, ret);
        return SQ_OK;
    }
    if (outermost)
        v->hostCallTop = -1;
    if (v->frames.empty() && v->ss->mainVM->frames.empty())
        v->ss->interrupting = false; // the stopped code has unwound to the host
    // The arguments are removed and the function stays on the stack for the caller to pop.
    v->top = funcIdx + 1;
    if (!ok)
        return SQ_ERROR;
    if (retval)
        vmPush(v, ret);
    return SQ_OK;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror)
{
    (void)raiseerror;
    // The generator at -1 stays on the stack.
    Value *o = slot(v, -1);
    if (o->_type != OT_GENERATOR)
        return fail(v, "only generators can be resumed");
    Value ret;
    if (!vmResumeGenerator(v, o->_unVal.pGenerator, &ret))
        return SQ_ERROR;
    if (retval)
        vmPush(v, ret);
    return SQ_OK;
}

const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx)
{
    // Level 0 is the innermost frame.
    if (level >= v->frames.size())
        return nullptr;
    const Frame &f = v->frames[v->frames.size() - 1 - level];
    // Native frames have no local information.
    if (!f.cl)
        return nullptr;
    SQFunctionProto *p = f.cl->proto;
    // pc already points past the current instruction, so one less is its index.
    int pcIdx = (int)(f.pc - p->code.data()) - 1;
    SQUnsignedInteger n = 0;
    // Innermost first: the most recently declared live local has index 0.
    for (auto it = p->locals.rbegin(); it != p->locals.rend(); ++it) {
        const LocalInfo &l = *it;
        // A local counts when the pc lies in its live range; an endPc below 0 means it stays live
        // to the end.
        if (l.startPc <= pcIdx + 1 && (l.endPc < 0 || l.endPc > pcIdx)) {
            if (n == idx) {
                // The value is pushed only when a name is returned. A nullptr result pushes
                // nothing.
                vmPush(v, v->stack[f.base + l.reg]);
                return l.name->data;
            }
            n++;
        }
    }
    return nullptr;
}

const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    Value *o = slot(v, idx);
    if (o->_type == OT_CLOSURE) {
        SQClosure *c = o->_unVal.pClosure;
        if (nval < c->outers.size()) {
            vmPush(v, *c->outers[nval]->p);
            return c->proto->upvals[nval].name->data;
        }
    } else if (o->_type == OT_NATIVECLOSURE) {
        SQNativeClosure *c = o->_unVal.pNativeClosure;
        if (nval < c->outers.size()) {
            vmPush(v, c->outers[nval]);
            return "@NATIVE";
        }
    }
    return nullptr;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err)
{
    // A null message stores null. Returning SQ_ERROR lets a native function end with return
    // sq_throwerror(...).
    v->lastError = err ? mkStr(v->ss, err) : mkNull();
    return SQ_ERROR;
}

SQRESULT sq_throwobject(HSQUIRRELVM v)
{
    // The top value becomes the error and is popped.
    v->lastError = *slot(v, -1);
    vmPop(v, 1);
    return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->lastError = mkNull(); }
void sq_getlasterror(HSQUIRRELVM v) { vmPush(v, v->lastError); }

// ---------------------------------------------------------------------------------------------
// Raw objects

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po)
{
    *po = *slot(v, idx);
    return SQ_OK;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { vmPush(v, obj); }

void sq_addref(HSQUIRRELVM v, HSQOBJECT *po)
{
    if (po->_type & SQOBJECT_REF_COUNTED) {
        // hostRefs counts the host's own references per object, besides the object's reference
        // count. sq_release undoes only references counted here.
        v->ss->hostRefs[po->_unVal.pRefCounted]++;
        rcIncObj(po->_unVal.pRefCounted);
    }
}

SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po)
{
    if (!(po->_type & SQOBJECT_REF_COUNTED))
        return SQTrue;
    auto it = v->ss->hostRefs.find(po->_unVal.pRefCounted);
    // Releasing an object the host never added a reference to changes nothing and returns true.
    if (it == v->ss->hostRefs.end())
        return SQTrue;
    // After two addrefs the first release leaves 1 and returns false; the second removes the entry
    // and returns true.
    bool last = --it->second <= 0;
    if (last)
        v->ss->hostRefs.erase(it);
    rcDecObj(po->_unVal.pRefCounted);
    hostSettle(v);
    return last ? SQTrue : SQFalse;
}

void sq_resetobject(HSQOBJECT *po) { *po = mkNull(); }

const SQChar *sq_objtostring(const HSQOBJECT *o)
{
    return o->_type == OT_STRING ? o->_unVal.pString->data : nullptr;
}
SQBool sq_objtobool(const HSQOBJECT *o) { return isFalse(*o) ? SQFalse : SQTrue; }
// Non-numbers convert to 0.
SQInteger sq_objtointeger(const HSQOBJECT *o) { return isNumber(*o) ? toInt(*o) : 0; }
SQFloat sq_objtofloat(const HSQOBJECT *o) { return isNumber(*o) ? toFloat(*o) : 0; }

// ---------------------------------------------------------------------------------------------
// Collector, serialisation, memory, debug

SQInteger sq_collectgarbage(HSQUIRRELVM v)
{
    SQInteger before = 0, after = 0;
    // After reference counting has freed what it can, the list lengths are compared around
    // gcCollect, so the result counts only what the collector itself freed.
    rcReclaim(v->ss); // the collector counts only what reference counting could not free
    for (SQRefCounted *o = v->ss->gcList; o; o = o->gcNext)
        before++;
    gcCollect(v->ss);
    for (SQRefCounted *o = v->ss->gcList; o; o = o->gcNext)
        after++;
    return before - after;
}

SQRESULT sq_resurrectunreachable(HSQUIRRELVM v)
{
    vmPush(v, mkNull());
    return SQ_OK;
}

SQRESULT sq_writeclosure(HSQUIRRELVM vm, SQWRITEFUNC writef, SQUserPointer up)
{
    (void)writef;
    (void)up;
    return fail(vm, "bytecode serialisation is not supported");
}

SQRESULT sq_readclosure(HSQUIRRELVM vm, SQREADFUNC readf, SQUserPointer up)
{
    (void)readf;
    (void)up;
    return fail(vm, "bytecode serialisation is not supported");
}

// Zero sizes are raised to 1, so a zero-byte request does not depend on how malloc treats 0.
void *sq_malloc(SQUnsignedInteger size) { return malloc(size ? size : 1); }
void *sq_realloc(void *p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize)
{
    (void)oldsize;
    // A new size of 0 becomes 1, so realloc keeps a block instead of being asked for zero bytes.
    return realloc(p, newsize ? newsize : 1);
}
void sq_free(void *p, SQUnsignedInteger size)
{
    (void)size;
    free(p);
}

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si)
{
    if (level < 0 || (size_t)level >= v->frames.size())
        return SQ_ERROR;
    // Level 0 is the innermost frame.
    const Frame &f = v->frames[v->frames.size() - 1 - (size_t)level];
    if (f.cl) {
        SQFunctionProto *p = f.cl->proto;
        si->funcname = p->name ? p->name->data : "unknown";
        si->source = p->source ? p->source->data : "unknown";
        // The instruction index is pc minus one, clamped to 0 before the first instruction. It
        // gives line -1 when there is no line entry for it.
        int at = (int)(f.pc - p->code.data()) - 1;
        if (at < 0)
            at = 0;
        si->line = (size_t)at < p->lines.size() ? p->lines[(size_t)at] : -1;
    } else {
        si->funcname = f.nc && f.nc->name ? f.nc->name->data : "unknown";
        si->source = "NATIVE";
        si->line = -1;
    }
    return SQ_OK;
}

void sq_setdebughook(HSQUIRRELVM v)
{
    Value hook = *slot(v, -1);
    vmPop(v, 1);
    // The hook is popped in every case. Values other than closures or null are ignored.
    if (hook._type == OT_CLOSURE || hook._type == OT_NATIVECLOSURE || hook._type == OT_NULL)
        vmSetDebugHook(v, hook, nullptr);
}

// Setting a native hook stores null as the script hook.
void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) { vmSetDebugHook(v, mkNull(), hook); }

void sq_setinterrupthook(HSQUIRRELVM v, SQINTERRUPTHOOK hook)
{
    v->ss->interruptHook = hook;
    // The countdown restarts, so the new hook first runs after a full interval.
    v->ss->interruptCountdown = kInterruptInterval;
}
