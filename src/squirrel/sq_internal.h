// Internal object model of the Squirrel implementation: values, heap objects, the shared state
// of a family of VMs (strings, garbage collector, default delegates), instructions.
//
// Memory is managed by reference counting plus a tracing mark-and-sweep collector for cycles.
// References held by heap objects (table slots, array items, fields, ...) and by the host
// (sq_addref) are counted through `HVal` and `RcPtr`; VM stacks and the VM's own fields are
// not. An object whose count drops to zero waits in the shared zero-count list, and is freed at
// the next reclaim if no stack or root holds it either. Reclaims and collections run only at
// safe points of the interpreter (and on explicit request), where every live value is reachable
// from a VM stack, a root or a counted reference. Native code therefore keeps what it creates
// on the stack before it calls back into the VM.
#pragma once

#include "squirrel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

using Value = SQObject;

// Limits that turn runaway scripts into catchable errors instead of crashes.
constexpr int kMaxFrames = 20000;       // nested calls of script functions
constexpr int kMaxNativeDepth = 150;    // nested entries of the interpreter from C
constexpr int kErrorHandlerDepth = 8;   // native levels kept for the error handler
constexpr int kErrorHandlerFrames = 64; // frames the error handler may add past kMaxFrames
constexpr int kMaxStackSlots = 4 << 20; // values on one VM stack
constexpr SQInteger kMaxStringLen = 1 << 26;
constexpr SQInteger kMaxArrayLen = 1 << 26;

inline Value mkNull()
{
    Value v;
    v._type = OT_NULL;
    v._unVal.raw = 0;
    return v;
}
inline Value mkInt(SQInteger i)
{
    Value v;
    v._type = OT_INTEGER;
    v._unVal.raw = 0;
    v._unVal.nInteger = i;
    return v;
}
inline Value mkFloat(SQFloat f)
{
    Value v;
    v._type = OT_FLOAT;
    v._unVal.raw = 0;
    v._unVal.fFloat = f;
    return v;
}
inline Value mkBool(bool b)
{
    Value v;
    v._type = OT_BOOL;
    v._unVal.raw = 0;
    v._unVal.nInteger = b ? 1 : 0;
    return v;
}
inline Value mkPtr(SQUserPointer p)
{
    Value v;
    v._type = OT_USERPOINTER;
    v._unVal.raw = 0;
    v._unVal.pUserPointer = p;
    return v;
}
inline Value mkObj(SQObjectType t, const void *p)
{
    Value v;
    v._type = t;
    v._unVal.raw = 0;
    v._unVal.pRefCounted = (SQRefCounted *)p;
    return v;
}

inline bool isFalse(const Value &v)
{
    switch (v._type) {
    case OT_NULL:
        return true;
    case OT_INTEGER:
    case OT_BOOL:
        return v._unVal.nInteger == 0;
    case OT_FLOAT:
        return v._unVal.fFloat == 0.0f;
    default:
        return false;
    }
}
inline bool isNumber(const Value &v) { return (v._type & SQOBJECT_NUMERIC) != 0; }
inline SQFloat toFloat(const Value &v)
{
    return v._type == OT_INTEGER ? (SQFloat)v._unVal.nInteger : v._unVal.fFloat;
}
inline SQInteger toInt(const Value &v)
{
    return v._type == OT_INTEGER ? v._unVal.nInteger : (SQInteger)v._unVal.fFloat;
}

// ---------------------------------------------------------------------------------------------
// Heap objects. Every one starts with the collector's header.

struct SQShared;

struct SQWeakRef;

struct SQRefCounted {
    SQRefCounted *gcNext;
    SQRefCounted *gcPrev;
    SQShared *ss;
    SQWeakRef *weak; // the weak reference to this object, if one was made
    SQObjectType gcType;
    uint32_t gcMarked;
    uint32_t refs;    // counted references (heap slots and host references)
    uint32_t rcFlags; // kRcQueued, kRcRooted
};

constexpr uint32_t kRcQueued = 1;  // in the zero-count list
constexpr uint32_t kRcRooted = 2;  // held by a stack or root during a reclaim
constexpr uint32_t kRcWatched = 4; // counted in SQShared::watched
constexpr uint32_t kRcYoung = 8;   // not yet seen by a reclaim

// Called when a count drops to zero: queues the object for the next reclaim.
void rcZero(SQRefCounted *o);
inline void rcInc(const Value &v)
{
    if (v._type & SQOBJECT_REF_COUNTED)
        v._unVal.pRefCounted->refs++;
}
inline void rcDec(const Value &v)
{
    if ((v._type & SQOBJECT_REF_COUNTED) && --v._unVal.pRefCounted->refs == 0)
        rcZero(v._unVal.pRefCounted);
}
inline void rcIncObj(SQRefCounted *o)
{
    if (o)
        o->refs++;
}
inline void rcDecObj(SQRefCounted *o)
{
    if (o && --o->refs == 0)
        rcZero(o);
}

// A counted value slot of a heap object. Same layout as a Value; reads convert to one.
struct HVal {
    SQObjectType _type;
    SQObjectValue _unVal;

    HVal()
    {
        _type = OT_NULL;
        _unVal.raw = 0;
    }
    HVal(const Value &v)
    {
        _type = v._type;
        _unVal = v._unVal;
        rcInc(v);
    }
    HVal(const HVal &h) : HVal(h.get()) {}
    HVal(HVal &&h) noexcept
    {
        _type = h._type;
        _unVal = h._unVal;
        h.dropRaw();
    }
    ~HVal() { rcDec(get()); }
    HVal &operator=(const Value &v)
    {
        rcInc(v);
        Value old = get();
        _type = v._type;
        _unVal = v._unVal;
        rcDec(old);
        return *this;
    }
    HVal &operator=(const HVal &h) { return *this = h.get(); }
    HVal &operator=(HVal &&h) noexcept
    {
        if (this != &h) {
            Value old = get();
            _type = h._type;
            _unVal = h._unVal;
            h.dropRaw();
            rcDec(old);
        }
        return *this;
    }
    const Value &get() const { return *reinterpret_cast<const Value *>(this); }
    operator const Value &() const { return get(); }
    // Forgets the value without releasing it (the collector frees both ends).
    // A read-only view of counted slots as values.
    static const Value *view(const HVal *h) { return reinterpret_cast<const Value *>(h); }
    void dropRaw()
    {
        _type = OT_NULL;
        _unVal.raw = 0;
    }
    // Marks an array part slot empty, releasing what it held.
    void setEmpty()
    {
        Value old = get();
        _type = (SQObjectType)0;
        _unVal.raw = 0;
        rcDec(old);
    }
};

// A counted pointer to a heap object of a known type.
struct RcPtrBase {
    SQRefCounted *p = nullptr;
};

template <class T> struct RcPtr : RcPtrBase {
    RcPtr() = default;
    RcPtr(T *x)
    {
        p = x;
        rcIncObj(p);
    }
    RcPtr(const RcPtr &o) : RcPtr(o.get()) {}
    RcPtr(RcPtr &&o) noexcept
    {
        p = o.p;
        o.p = nullptr;
    }
    ~RcPtr() { rcDecObj(p); }
    RcPtr &operator=(T *x)
    {
        rcIncObj(x);
        SQRefCounted *old = p;
        p = x;
        rcDecObj(old);
        return *this;
    }
    RcPtr &operator=(const RcPtr &o) { return *this = o.get(); }
    RcPtr &operator=(RcPtr &&o) noexcept
    {
        if (this != &o) {
            SQRefCounted *old = p;
            p = o.p;
            o.p = nullptr;
            rcDecObj(old);
        }
        return *this;
    }
    T *get() const { return static_cast<T *>(p); }
    operator T *() const { return get(); }
    T *operator->() const { return get(); }
};

struct SQString : SQRefCounted {
    SQString *hashNext;
    uint32_t hash;
    SQInteger len;
    char data[1]; // len bytes plus a terminating NUL
};

struct TNode {
    HVal key; // OT_NULL: free slot (val OT_BOOL marks a deleted one)
    HVal val;
};

// Type of an absent entry in a table's array part (never a value type).
constexpr SQObjectType kEmptySlot = (SQObjectType)0;

// Keys 0 .. arrSize-1 appended in order live in the array part (like Lua's), other keys in the
// hash part; `count` counts both.
struct SQTable : SQRefCounted {
    HVal *arr;
    uint32_t arrSize;
    uint32_t arrCap;
    TNode *nodes;
    uint32_t cap;      // power of two, or 0
    uint64_t modMagic; // reciprocal of cap - 1 for integer keys
    uint32_t count;    // entries in both parts
    uint32_t hcount;   // entries in the hash part
    uint32_t used;     // hcount plus deleted slots
    RcPtr<SQTable> delegate;
};

struct SQArray : SQRefCounted {
    std::vector<HVal> v;
};

struct SQOuter : SQRefCounted {
    Value *p; // points into a VM stack while open, at `closed` once closed
    HVal closed;
    SQOuter *nextOpen;
    struct SQVM *owner; // thread whose stack holds the value while open
    int idx;            // stack index while open

    bool isClosed() const { return (const void *)p == (const void *)&closed; }
    void close()
    {
        closed = *p;
        p = (Value *)(void *)&closed; // writes go through set()
    }
    void set(const Value &val)
    {
        if (isClosed())
            closed = val;
        else
            *p = val;
    }
};

struct Instr {
    uint8_t op;
    uint8_t k; // bit 0: operand b is a constant index, bit 1: operand c is
    uint16_t a;
    uint16_t b;
    uint16_t c;
    int32_t d;
};

struct UpvalDesc {
    SQString *name;
    uint16_t idx;
    bool inStack;
};

struct LocalInfo {
    SQString *name;
    int reg;
    int startPc;
    int endPc;
};

struct SQFunctionProto : SQRefCounted {
    std::vector<Instr> code;
    std::vector<int> lines;
    std::vector<HVal> consts;
    std::vector<RcPtr<SQFunctionProto>> protos;
    std::vector<UpvalDesc> upvals;
    std::vector<LocalInfo> locals;
    SQString *name;
    SQString *source;
    int nparams; // including `this`
    int ndefaults;
    int maxStack;
    int firstLine; // line where the body starts (reported when the function is entered)
    bool varargs;
    bool generator;
};

struct SQClass;

struct SQClosure : SQRefCounted {
    RcPtr<SQFunctionProto> proto;
    RcPtr<SQClass> owner; // class the function was declared in (for `base`)
    HVal env;             // bound environment, or null
    std::vector<RcPtr<SQOuter>> outers;
    std::vector<HVal> defaults;
};

struct SQNativeClosure : SQRefCounted {
    SQFUNCTION fn;
    std::vector<HVal> outers;
    int nparamscheck;
    std::vector<uint32_t> typecheck; // per parameter: mask of raw types, 0 = any
    SQString *name;
    HVal env;
    SQUserPointer typetag;
};

struct SavedTrap {
    int catchPc;
    int target;
};

enum GenState { kGenSuspended, kGenRunning, kGenDead };

struct SQGenerator : SQRefCounted {
    RcPtr<SQClosure> closure;
    std::vector<HVal> regs;
    std::vector<SavedTrap> traps;
    int pc;
    int state;
};

struct SQUserData : SQRefCounted {
    RcPtr<SQTable> delegate;
    SQUserPointer typetag;
    SQRELEASEHOOK hook;
    SQInteger size;
    void *data;
};

enum MetaMethod {
    MT_ADD,
    MT_SUB,
    MT_MUL,
    MT_DIV,
    MT_MOD,
    MT_UNM,
    MT_TYPEOF,
    MT_GET,
    MT_SET,
    MT_NEWSLOT,
    MT_DELSLOT,
    MT_CMP,
    MT_CALL,
    MT_CLONED,
    MT_NEXTI,
    MT_TOSTRING,
    MT_INHERITED,
    MT_NEWMEMBER,
    MT_COUNT
};

struct SQClass : SQRefCounted {
    RcPtr<SQClass> base;
    RcPtr<SQTable> members; // name -> integer: (index << 1) | 1 for fields, index << 1 for methods
    std::vector<HVal> fieldDefaults, fieldAttrs;
    std::vector<HVal> methods, methodAttrs;
    HVal attrs;
    HVal metas[MT_COUNT];
    HVal ctor;
    SQUserPointer typetag;
    SQRELEASEHOOK hook;
    SQInteger udsize;
    bool locked;
};

struct SQInstance : SQRefCounted {
    RcPtr<SQClass> cls;
    SQUserPointer up;
    SQRELEASEHOOK hook;
    void *udmem;
    SQInteger udsize;
    std::vector<HVal> fields;
};

struct SQWeakRef : SQRefCounted {
    Value target; // not counted; becomes null when the target is freed
};

struct Frame {
    SQClosure *cl;       // script function, or null
    SQNativeClosure *nc; // native function, or null
    const Instr *pc;     // next instruction (script frames)
    int base;            // stack index of `this`
    int retIdx;          // where the result goes (-1: to the caller of the interpreter)
    int prevStackBase;   // API base to restore (native frames)
    bool boundary;       // entered from C: returning from it leaves the interpreter
    SQGenerator *gen;    // generator this frame runs, or null
    const Value *k;      // constants of the script function (cached from cl->proto)
    int top;             // base + the function's register count
};

// The call frames of a VM: a plain growable array whose push stays inline in the interpreter.
struct FrameStack {
    Frame *items = nullptr;
    int n = 0;
    int cap = 0;

    FrameStack() = default;
    FrameStack(const FrameStack &) = delete;
    FrameStack &operator=(const FrameStack &) = delete;
    ~FrameStack() { free(items); }
    size_t size() const { return (size_t)n; }
    bool empty() const { return n == 0; }
    Frame &back() { return items[n - 1]; }
    const Frame &back() const { return items[n - 1]; }
    Frame &operator[](size_t i) { return items[i]; }
    const Frame &operator[](size_t i) const { return items[i]; }
    Frame *begin() { return items; }
    Frame *end() { return items + n; }
    const Frame *begin() const { return items; }
    const Frame *end() const { return items + n; }
    void pop_back() { n--; }
    void clear() { n = 0; }
    void reserve(size_t want)
    {
        if ((int)want > cap)
            grow((int)want);
    }
    __attribute__((always_inline)) void push_back(const Frame &f)
    {
        if (n == cap)
            grow(cap ? cap * 2 : 32);
        items[n++] = f;
    }
    __attribute__((noinline)) void grow(int ncap)
    {
        items = (Frame *)realloc((void *)items, sizeof(Frame) * (size_t)ncap);
        cap = ncap;
    }
};

struct Trap {
    int frame;   // index of the frame that installed it
    int catchPc; // instruction index of the handler
    int target;  // register receiving the error
};

struct SQVM : SQRefCounted {
    SQShared *ss;
    Value *stack;
    int stackCap;
    int top;
    int stackBase; // API index 1 is stack[stackBase]
    FrameStack frames;
    std::vector<Trap> traps;
    SQOuter *openOuters;
    Value lastError;
    Value errorHandler;
    Value debugHook;
    SQDEBUGHOOK nativeDebugHook;
    bool hookActive; // a debug hook is set and not running: script calls and lines are reported
    Value root;
    Value suspendValue;
    int suspendTarget; // stack index that receives the wake-up value
    // Stack top to restore when a call from the host that suspended finally ends; -1 while the
    // host is not calling into this thread from outside any frame (it cannot suspend then).
    int hostCallTop;
    int nativeDepth;
    int threadEntryDepth; // nativeDepth of the interpreter loop that may suspend
    int frameAllowance;   // frames allowed past kMaxFrames (while the error handler runs)
    int state;
    bool raiseError;
    bool errorNotified;
    bool resumeThrow; // the next resume raises lastError where the thread suspended
    SQUserPointer foreign;
};

enum DelegateKind {
    DL_TABLE,
    DL_ARRAY,
    DL_STRING,
    DL_NUMBER,
    DL_CLOSURE,
    DL_GENERATOR,
    DL_THREAD,
    DL_CLASS,
    DL_INSTANCE,
    DL_WEAKREF,
    DL_COUNT
};

struct SQShared {
    SQRefCounted *gcList;
    size_t allocated;
    size_t threshold;
    bool collecting;
    bool reclaiming;
    SQString **strTable;
    uint32_t strCap;
    uint32_t strCount;
    Value constTable;
    Value registry;
    SQTable *delegates[DL_COUNT];
    SQString *metaNames[MT_COUNT];
    SQString *sConstructor;
    std::unordered_map<SQRefCounted *, int> hostRefs;
    std::vector<SQRefCounted *> zct; // objects whose count is zero, waiting for a reclaim
    int watched;                     // live objects with a release hook or a weak reference
    std::vector<SQVM *> threads;     // every thread but the main one
    SQINTERRUPTHOOK interruptHook;
    int interruptCountdown; // backward jumps and calls left before the hook is asked
    bool interrupting;      // the hook asked to stop: errors unwind past every trap
    SQPRINTFUNCTION printFn;
    SQPRINTFUNCTION errorFn;
    SQCOMPILERERROR compilerErrorFn;
    bool debugInfo;
    bool notifyAll;
    bool sjisSource;
    SQVM *mainVM;
    std::vector<char> scratch;
    // Interpreter entries of the threads below the running one on the C stack: a thread's
    // own nativeDepth starts again at 0, the C stack does not.
    int outerNativeDepth;
};

// ---------------------------------------------------------------------------------------------
// Instructions. Operands a, b, c are registers unless bit 0 / 1 of k makes b / c a constant
// index; d is a signed jump offset from the next instruction or a wide operand.

enum OpCode : uint8_t {
    OP_LOADK,     // R[a] = K[d]
    OP_LOADINT,   // R[a] = d
    OP_LOADNULL,  // R[a] .. R[a+b-1] = null
    OP_LOADBOOL,  // R[a] = b != 0
    OP_LOADROOT,  // R[a] = root table
    OP_LOADCONST, // R[a] = const table
    OP_MOVE,      // R[a] = R[b]
    OP_GETUPVAL,  // R[a] = U[b]
    OP_SETUPVAL,  // U[a] = R[b]
    OP_GETENV,    // R[a] = this[K[d]], else root[K[d]]
    OP_SETENV,    // this[K[d]] = R[a] (falls back to the root table like reads)
    OP_GET,       // R[a] = R[b][RK(c)]
    OP_SET,       // R[a][RK(b)] = RK(c)
    OP_NEWSLOT,   // R[a][R[b]] <- R[c]
    OP_DELETE,    // R[a] = delete R[b][R[c]]
    OP_PREPCALL,  // R[a+1] = R[b]; R[a] = R[b][RK(c)]
    OP_CALL,      // R[a] = R[a](R[a+1] .. R[a+b])
    OP_RETURN,    // return b ? R[a] : null
    OP_NEWTABLE,  // R[a] = {}
    OP_NEWARRAY,  // R[a] = [] with capacity d
    OP_APPEND,    // R[a].append(RK(b))
    OP_CLOSURE,   // R[a] = closure of proto d, defaults from R[b] ..
    OP_CLASS,     // R[a] = class extends R[b] (b = 0xFFFF: none), attributes R[c] (0xFFFF: none)
    OP_NEWMEMBER, // class R[a]: member R[b] = R[c], attributes R[d] (-1 none), k & 4: static
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_BAND,
    OP_BOR,
    OP_BXOR,
    OP_SHL,
    OP_SHR,
    OP_USHR,
    OP_EQ,
    OP_NE,
    OP_LT,
    OP_LE,
    OP_GT,
    OP_GE,
    OP_CMP3, // R[a] = RK(b) <=> RK(c)
    OP_JCMP, // if (RK(b) <cmp a> RK(c)) is false, jump d  (a: 0 EQ 1 NE 2 LT 3 LE 4 GT 5 GE)
    OP_UNM,
    OP_NOT,
    OP_BNOT,
    OP_INC, // R[a] = R[b] + c (c signed 16-bit)
    OP_JMP,
    OP_JMPF, // if !R[a] jump d
    OP_JMPT, // if R[a] jump d
    OP_TYPEOF,
    OP_CLONE,
    OP_INSTANCEOF, // R[a] = R[b] instanceof R[c]
    OP_IN,         // R[a] = R[b] in R[c]
    OP_FOREACH,    // iterate R[a] with state R[a+1] into R[a+2], R[a+3]; at the end jump d
    OP_PUSHTRAP,   // on error: R[a] = error, continue at d
    OP_POPTRAP,    // remove a traps
    OP_THROW,
    OP_YIELD,   // yield b ? R[a] : null
    OP_RESUME,  // R[a] = resume R[b]
    OP_GETBASE, // R[a] = base class of the running method's class
    OP_CLOSE,   // close outers at or above R[a]
    OP_PREPENV, // R[a+1] = this; R[a] as OP_GETENV (the callee of a call by name)
    OP_LINE,    // a new source line d starts (compiled only with debug info)
    OP_COUNT
};

enum CmpKind { CMP_EQ, CMP_NE, CMP_LT, CMP_LE, CMP_GT, CMP_GE };

// ---------------------------------------------------------------------------------------------
// sq_object.cpp: allocation, strings, tables, collector.

void *sqAlloc(SQShared *ss, size_t n);
void gcLink(SQShared *ss, SQRefCounted *o, SQObjectType t, size_t bytes);
void gcAccount(SQShared *ss, ptrdiff_t bytes);
void gcCollect(SQShared *ss);
void rcReclaim(SQShared *ss, bool all);
inline void gcCheck(SQShared *ss)
{
    if (ss->allocated > ss->threshold)
        gcCollect(ss);
}
void gcFreeAll(SQShared *ss);
// Frees the queued objects no count, stack or root holds; what they held may follow. Unless
// `all`, objects no reclaim has seen yet are spared: native code may still keep one in a local
// while it calls back into the VM.
void rcReclaim(SQShared *ss, bool all = false);
// Reclaims at once while objects exist whose end a script or the host can observe (release
// hooks, weak references).
inline void rcSettle(SQShared *ss, bool all = false)
{
    if (ss->watched && !ss->zct.empty())
        rcReclaim(ss, all);
}
// Marks an object whose end can be observed (release hook, weak reference).
void rcWatch(SQRefCounted *o);
// The target of a weak reference, or null once nothing holds the target any more.
Value weakTarget(SQWeakRef *w);

SQString *strNew(SQShared *ss, const char *s, size_t len);
inline SQString *strNew(SQShared *ss, const char *s) { return strNew(ss, s, strlen(s)); }
SQString *strConcat(SQShared *ss, const SQString *a, const SQString *b);
inline Value mkStr(SQShared *ss, const char *s, size_t len)
{
    return mkObj(OT_STRING, strNew(ss, s, len));
}
inline Value mkStr(SQShared *ss, const char *s) { return mkObj(OT_STRING, strNew(ss, s)); }

SQTable *tableNew(SQShared *ss, uint32_t sizeHint);
HVal *tableFind(SQTable *t, const Value &key);
// String keys live in the hash part only.
inline HVal *tableFindStr(SQTable *t, SQString *key)
{
    if (!t->cap)
        return nullptr;
    uint32_t mask = t->cap - 1;
    uint32_t i = key->hash & mask;
    for (;;) {
        TNode &n = t->nodes[i];
        if (n.key._unVal.pString == key && n.key._type == OT_STRING)
            return &n.val;
        if (n.key._type == OT_NULL && n.val._type != OT_BOOL)
            return nullptr;
        i = (i + 1) & mask;
    }
}
void tableSet(SQShared *ss, SQTable *t, const Value &key, const Value &val);
bool tableRemove(SQTable *t, const Value &key);
void tableClear(SQTable *t);
// Iteration: returns the next slot index after `iter` (start with -1) or -1 at the end.
int tableNext(SQTable *t, int iter, Value *key, Value *val);
SQTable *tableClone(SQShared *ss, SQTable *t);

SQArray *arrayNew(SQShared *ss, SQInteger n);
SQClosure *closureNew(SQShared *ss, SQFunctionProto *p);
SQNativeClosure *nativeNew(SQShared *ss, SQFUNCTION fn, int nouters);
SQFunctionProto *protoNew(SQShared *ss);
SQOuter *outerNew(SQShared *ss);
SQGenerator *generatorNew(SQShared *ss, SQClosure *cl);
SQUserData *userdataNew(SQShared *ss, SQInteger size);
SQClass *classNew(SQShared *ss, SQClass *base);
SQInstance *instanceNew(SQShared *ss, SQClass *cls);
SQWeakRef *weakrefNew(SQShared *ss, const Value &target);
SQVM *threadNew(SQShared *ss, int stackSize, bool linked);
void threadFree(SQVM *v);

// ---------------------------------------------------------------------------------------------
// sq_vm.cpp: the interpreter and the operations scripts and the API share.

const char *typeName(SQObjectType t);
bool vmEnsureStack(SQVM *v, int extra);
inline void vmPush(SQVM *v, const Value &val)
{
    if (v->top >= v->stackCap)
        vmEnsureStack(v, 1);
    v->stack[v->top++] = val;
}
void vmPop(SQVM *v, int n);
bool vmThrowf(SQVM *v, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool vmThrow(SQVM *v, const Value &err);

// Calls stack[funcIdx] with the nargs values above it (`this` first). On success the result is
// stored in *ret. The stack above funcIdx is left as it was.
bool vmCall(SQVM *v, int funcIdx, int nargs, Value *ret, bool raiseError);
// Calls `fn` with the given `this` and arguments, pushing and popping around the call.
bool vmCallValue(SQVM *v, const Value &fn, const Value &self, const Value *args, int nargs,
                 Value *ret);

enum GetResult { kGetOk, kGetMissing, kGetError };
GetResult vmGet(SQVM *v, const Value &obj, const Value &key, Value *out, bool raw);
bool vmSet(SQVM *v, const Value &obj, const Value &key, const Value &val, bool raw);
bool vmNewSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, bool isStatic);
bool vmDelete(SQVM *v, const Value &obj, const Value &key, Value *old, bool raw);
bool vmToString(SQVM *v, const Value &o, Value *out);
bool vmTypeOf(SQVM *v, const Value &o, Value *out);
bool vmCompare(SQVM *v, const Value &a, const Value &b, int *result);
bool vmEqual(const Value &a, const Value &b);
bool vmClone(SQVM *v, const Value &o, Value *out);
bool vmCreateInstance(SQVM *v, SQClass *cls, Value *out); // no constructor call
// raw: without calling the class's _newmember.
bool vmClassNewMember(SQVM *v, SQClass *c, const Value &key, const Value &val, const Value &attrs,
                      bool isStatic, bool raw);
bool vmInstanceOf(const Value &inst, const Value &cls);
// Iteration shared by foreach and sq_next: advances *iter; false at the end or on error
// (then *err is true).
bool vmIterate(SQVM *v, const Value &obj, Value *iter, Value *key, Value *val, bool *err);
bool vmResumeGenerator(SQVM *v, SQGenerator *g, Value *out);
bool vmWakeupThread(SQVM *caller, SQVM *t, const Value &wakeval, int nargs, Value *ret,
                    bool raiseError = false);
void vmCloseOuters(SQVM *v, int level);
Value vmMetaName(SQVM *v, MetaMethod m);
bool vmGetMeta(SQVM *v, const Value &o, MetaMethod m, Value *out);
void vmCallErrorHandler(SQVM *v);
bool vmResumeHostCall(SQVM *v, const Value &wakeval, bool raiseError, Value *ret);
void vmSetDebugHook(SQVM *v, const Value &hook, SQDEBUGHOOK nativeHook);
void vmDebugHookEvent(SQVM *v, int type, int line);
void vmFormatValue(const Value &o, char *buf, size_t n);
constexpr int kInterruptInterval = 4096;
// Asks the interrupt hook whether to go on; false (with the error raised) when it says stop.
bool vmInterruptCheck(SQVM *v);

// sq_compiler.cpp
bool sqCompile(SQVM *v, const char *src, size_t len, const char *sourceName, bool raiseError,
               Value *outClosure);

// sq_baselib.cpp
void baseInitDelegates(SQVM *v);
void baseRegister(SQVM *v);
bool nativeCheckParams(SQVM *v, SQNativeClosure *nc, int base, int nargs);
bool parseTypeMask(const char *mask, std::vector<uint32_t> *out);
