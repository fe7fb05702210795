// Heap objects of the Squirrel implementation: allocation, interned strings, hash tables and
// the mark-and-sweep collector.
#include "sq_internal.h"

#include <cstdio>
#include <cstdlib>
#include <new>

void *sqAlloc(SQShared *ss, size_t n)
{
    ss->allocated += n;
    return malloc(n);
}

// Registers a newly built object. It resets the collector and count fields, queues the object on
// zct flagged queued and young, pushes it at the head of the doubly linked gcList, and adds bytes
// to the allocation counter. The constructors below call it, except strAllocate and threadNew when
// not linked.
void gcLink(SQShared *ss, SQRefCounted *o, SQObjectType t, size_t bytes)
{
    o->gcType = t;
    o->gcMarked = 0;
    o->ss = ss;
    o->weak = nullptr;
    o->refs = 0;
    // Nothing holds a new object yet. It outlives the first reclaim: native code may still keep
    // it in a local while it calls back into the VM.
    o->rcFlags = kRcQueued | kRcYoung;
    // The young flag lasts one rcReclaim pass. A new object with no count at its first pass waits;
    // at the next pass it is freed if still uncounted and no root scan finds it.
    ss->zct.push_back(o);
    o->gcPrev = nullptr;
    o->gcNext = ss->gcList;
    if (ss->gcList)
        ss->gcList->gcPrev = o;
    ss->gcList = o;
    ss->allocated += bytes;
}

// A null gcPrev means o is the head. o's own links are left as they are, so a walker of gcList
// must read gcNext before unlinking, as gcCollect does.
static void gcUnlink(SQShared *ss, SQRefCounted *o)
{
    if (o->gcPrev)
        o->gcPrev->gcNext = o->gcNext;
    else
        ss->gcList = o->gcNext;
    if (o->gcNext)
        o->gcNext->gcPrev = o->gcPrev;
}

// Queues o on the zero-count list once; kRcQueued stops duplicate entries. Strings never enter
// zct, so only sweepStrings frees them.
void rcZero(SQRefCounted *o)
{
    if (o->rcFlags & kRcQueued)
        return;
    if (o->gcType == OT_STRING) // strings are left to the collector
        return;
    o->rcFlags |= kRcQueued;
    o->ss->zct.push_back(o);
}

// Sets kRcWatched at most once, so ss->watched equals the number of flagged objects. forgetObject
// clears both when the object is freed. Instances with a release hook and non-string
// weak-reference targets are watched.
void rcWatch(SQRefCounted *o)
{
    if (!(o->rcFlags & kRcWatched)) {
        o->rcFlags |= kRcWatched;
        o->ss->watched++;
    }
}

// Signed change to the unsigned counter, clamped at zero. For example, allocated 100 and bytes
// -150 gives 0, not a wrapped huge value.
void gcAccount(SQShared *ss, ptrdiff_t bytes)
{
    if (bytes < 0 && (size_t)(-bytes) > ss->allocated)
        ss->allocated = 0;
    else
        ss->allocated += bytes;
}

// ---------------------------------------------------------------------------------------------
// Strings: every string is interned, so equal strings are the same object and compare by
// pointer.

// Long strings are hashed on at most ~32 sampled bytes, so building long texts piece by piece
// does not cost a full pass per step; equal hashes are still told apart by content.
static uint32_t hashBytes(const char *s, size_t len)
{
    // For len 1000, step is 32 and i runs 1000, 968, ..., 40, so 31 bytes are read, the last at
    // index 39. The length is in the seed, so texts that match on the sampled bytes but differ in
    // length still part.
    if (len > 64) {
        uint32_t h = 2166136261u ^ (uint32_t)len;
        size_t step = (len >> 5) + 1;
        for (size_t i = len; i >= step; i -= step)
            h = (h ^ (uint8_t)s[i - 1]) * 16777619u;
        // Final mixing pushes high bits down into the low bits that bucket selection keeps with
        // hash & (cap - 1).
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return h;
    }
    uint32_t h = 2166136261u ^ (uint32_t)len;
    size_t i = 0;
    // Four bytes at a time as one word (memcpy avoids unaligned loads), then a byte tail. The word
    // value follows host byte order, so hashes stay consistent only within one process.
    for (; i + 4 <= len; i += 4) {
        uint32_t w;
        memcpy(&w, s + i, 4);
        h = (h ^ w) * 16777619u;
        h ^= h >> 15;
    }
    for (; i < len; i++)
        h = (h ^ (uint8_t)s[i]) * 16777619u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// ncap must be a power of two, since buckets are hash & (ncap - 1). Nodes are relinked from their
// stored hash without being copied or rehashed, and order inside a chain may reverse.
static void strResize(SQShared *ss, uint32_t ncap)
{
    SQString **nt = (SQString **)calloc(ncap, sizeof(SQString *));
    for (uint32_t i = 0; i < ss->strCap; i++) {
        SQString *s = ss->strTable[i];
        while (s) {
            SQString *next = s->hashNext;
            uint32_t b = s->hash & (ncap - 1);
            s->hashNext = nt[b];
            nt[b] = s;
            s = next;
        }
    }
    free(ss->strTable);
    ss->strTable = nt;
    ss->strCap = ncap;
}

// Matches on hash, then length, then bytes. A hit found while ss->collecting is set gets marked,
// so the sweepStrings at the end of that collection keeps it even if marking never reached it.
static SQString *strFind(SQShared *ss, const char *s, size_t len, uint32_t h)
{
    if (!ss->strCap)
        return nullptr;
    for (SQString *p = ss->strTable[h & (ss->strCap - 1)]; p; p = p->hashNext) {
        if (p->hash == h && (size_t)p->len == len && memcmp(p->data, s, len) == 0) {
            if (ss->collecting)
                p->gcMarked = 1;
            return p;
        }
    }
    return nullptr;
}

// Header plus len bytes with a zero written at data[len]. The string is not on gcList and is not
// interned until strLink runs; the caller fills the bytes.
static SQString *strAllocate(SQShared *ss, size_t len)
{
    SQString *p = (SQString *)sqAlloc(ss, sizeof(SQString) + len);
    p->gcNext = p->gcPrev = nullptr;
    p->ss = ss;
    p->weak = nullptr;
    p->gcType = OT_STRING;
    p->gcMarked = 0;
    p->refs = 0;
    p->rcFlags = 0;
    p->len = (SQInteger)len;
    p->data[len] = 0;
    return p;
}

// Keeps strCount at or below strCap, which means at most one string per bucket on average. The
// table starts at 256 buckets and doubles, and the new string goes to the head of its chain.
static void strLink(SQShared *ss, SQString *p, uint32_t h)
{
    if (ss->strCount + 1 > ss->strCap)
        strResize(ss, ss->strCap ? ss->strCap * 2 : 256);
    p->hash = h;
    uint32_t b = h & (ss->strCap - 1);
    p->hashNext = ss->strTable[b];
    ss->strTable[b] = p;
    ss->strCount++;
}

// Interning means equal bytes always give back the same object, so strings elsewhere compare by
// pointer. A zero length skips the copy.
SQString *strNew(SQShared *ss, const char *s, size_t len)
{
    uint32_t h = hashBytes(s, len);
    if (SQString *p = strFind(ss, s, len, h))
        return p;
    SQString *p = strAllocate(ss, len);
    if (len)
        memcpy(p->data, s, len);
    strLink(ss, p, h);
    return p;
}

// The joined bytes must exist before the hash can be computed, so they are built in a fresh block
// first. If an equal string is already interned, the block is freed and its bytes come off the
// counter, and the existing object is returned so uniqueness holds.
SQString *strConcat(SQShared *ss, const SQString *a, const SQString *b)
{
    size_t len = (size_t)a->len + (size_t)b->len;
    SQString *p = strAllocate(ss, len);
    memcpy(p->data, a->data, (size_t)a->len);
    memcpy(p->data + a->len, b->data, (size_t)b->len);
    uint32_t h = hashBytes(p->data, len);
    if (SQString *old = strFind(ss, p->data, len, h)) {
        ss->allocated -= sizeof(SQString) + len;
        free(p);
        return old;
    }
    strLink(ss, p, h);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Tables: open addressing with linear probing; iteration follows slot order.

static inline uint32_t hashKey(const Value &k)
{
    // Strings reuse their stored hash. Integers and bools mix their low 32 bits. Floats use the
    // first four bytes of fFloat. Every other type mixes its object address down to 32 bits.
    switch (k._type) {
    case OT_STRING:
        return k._unVal.pString->hash;
    case OT_INTEGER:
    case OT_BOOL: {
        uint32_t x = (uint32_t)k._unVal.nInteger * 0x9E3779B1u;
        return x ^ (x >> 15);
    }
    case OT_FLOAT: {
        uint32_t x;
        memcpy(&x, &k._unVal.fFloat, 4);
        x *= 0x85EBCA6Bu;
        return x ^ (x >> 13);
    }
    default: {
        uint64_t x = (uint64_t)(uintptr_t)k._unVal.pRefCounted;
        x = (x ^ (x >> 29)) * 0xBF58476D1CE4E5B9ull;
        return (uint32_t)(x ^ (x >> 32));
    }
    }
}

// Keys of different types never match. Floats compare the same four bytes that hashKey reads, so
// equal keys always hash alike. Other types compare the payload pointer, which for interned
// strings amounts to comparing content.
static inline bool keyEq(const Value &a, const Value &b)
{
    if (a._type != b._type)
        return false;
    switch (a._type) {
    case OT_INTEGER:
    case OT_BOOL:
        return a._unVal.nInteger == b._unVal.nInteger;
    case OT_FLOAT:
        return memcmp(&a._unVal.fFloat, &b._unVal.fFloat, 4) == 0;
    default:
        return a._unVal.pRefCounted == b._unVal.pRefCounted;
    }
}

// Integer keys go to slot key mod (capacity - 1): consecutive keys fill consecutive slots
// (cache friendly, like an array) and multiples of powers of two still spread. The modulo
// uses a precomputed reciprocal.
static inline uint32_t fastMod(uint32_t a, uint64_t magic, uint32_t d)
{
    // magic is ceil(2^64 / d), set by setCap. magic * a wraps to the fraction a / d scaled by
    // 2^64, and the high word of that times d is a mod d. For example, d 3 and a 7 give 1.
    return (uint32_t)(((__uint128_t)(magic * a) * d) >> 64);
}

// Integer keys take their low 32 bits mod (cap - 1), so their first probe never lands in the last
// slot; with cap 8, key 9 starts at slot 2. Other keys mask their hash with cap - 1. Either way
// cap must be a power of two and at least 2.
static inline uint32_t slotFor(const SQTable *t, const Value &k)
{
    if (k._type == OT_INTEGER)
        return fastMod((uint32_t)k._unVal.nInteger, t->modMagic, t->cap - 1);
    return hashKey(k) & (t->cap - 1);
}

// Stores the reciprocal for divisor cap - 1, so cap 8 gets UINT64_MAX / 7 + 1. A cap of 0 or 1 has
// no usable divisor and stores 0.
static void setCap(SQTable *t, uint32_t cap)
{
    t->cap = cap;
    t->modMagic = cap > 1 ? UINT64_MAX / (cap - 1) + 1 : 0;
}

// A nonzero hint sizes the hash part to stay at most three quarters full. For hint 10, cap 4 (12 <
// 40) and cap 8 (24 < 40) are too small, so cap is 16 (48 >= 40). The array part always starts
// empty.
SQTable *tableNew(SQShared *ss, uint32_t sizeHint)
{
    SQTable *t = new SQTable;
    t->nodes = nullptr;
    t->arr = nullptr;
    t->arrSize = 0;
    t->arrCap = 0;
    t->cap = 0;
    t->modMagic = 0;
    t->count = 0;
    t->hcount = 0;
    t->used = 0;
    gcLink(ss, t, OT_TABLE, sizeof(SQTable));
    if (sizeHint) {
        uint32_t cap = 4;
        while (cap * 3 < sizeHint * 4)
            cap *= 2;
        t->nodes = (TNode *)calloc(cap, sizeof(TNode));
        // dropRaw clears without touching counts. It leaves each slot as a null key with a
        // non-bool value, the never-used state where probes stop.
        for (uint32_t i = 0; i < cap; i++) {
            t->nodes[i].key.dropRaw();
            t->nodes[i].val.dropRaw();
        }
        setCap(t, cap);
        gcAccount(ss, cap * sizeof(TNode));
    }
    return t;
}

// Linear probe from slotFor. A null key with a non-bool value ends the chain. A null key with a
// bool value is a deleted marker and is stepped over. The loop ends only because tableSet keeps
// used below cap, which leaves at least one never-used slot.
static HVal *hashFind(SQTable *t, const Value &key)
{
    if (!t->cap)
        return nullptr;
    uint32_t mask = t->cap - 1;
    uint32_t i = slotFor(t, key);
    for (;;) {
        TNode &n = t->nodes[i];
        if (n.key._type == OT_NULL) {
            if (n.val._type != OT_BOOL)
                return nullptr;
        } else if (keyEq(n.key, key)) {
            return &n.val;
        }
        i = (i + 1) & mask;
    }
}

HVal *tableFind(SQTable *t, const Value &key)
{
    // Integer keys below arrSize are answered from the array part, where kEmptySlot marks a hole.
    // Negative integers become large once cast to uint32 and go to the hash part, like every other
    // key.
    if (key._type == OT_INTEGER && (uint32_t)key._unVal.nInteger < t->arrSize) {
        HVal *p = &t->arr[(uint32_t)key._unVal.nInteger];
        return p->_type == kEmptySlot ? nullptr : p;
    }
    return hashFind(t, key);
}

// Builds a fresh node array of ncap slots and reinserts only live entries. Deleted markers are not
// carried over, so used is reset to hcount. The counter changes only by the difference in node
// bytes.
static void tableRehash(SQShared *ss, SQTable *t, uint32_t ncap)
{
    TNode *old = t->nodes;
    uint32_t ocap = t->cap;
    t->nodes = (TNode *)malloc(ncap * sizeof(TNode));
    for (uint32_t i = 0; i < ncap; i++) {
        t->nodes[i].key.dropRaw();
        t->nodes[i].val.dropRaw();
    }
    setCap(t, ncap);
    t->used = t->hcount;
    uint32_t mask = ncap - 1;
    for (uint32_t j = 0; j < ocap; j++) {
        if (old[j].key._type == OT_NULL)
            continue;
        uint32_t i = slotFor(t, old[j].key);
        while (t->nodes[i].key._type != OT_NULL)
            i = (i + 1) & mask;
        // The counts move with the values.
        memcpy((void *)&t->nodes[i], (const void *)&old[j], sizeof(TNode));
    }
    free(old);
    gcAccount(ss, ((ptrdiff_t)ncap - (ptrdiff_t)ocap) * (ptrdiff_t)sizeof(TNode));
}

// Integers below arrSize overwrite their array slot, and filling a hole counts as a new entry. An
// integer equal to arrSize is appended to the array part only when the hash part lacks that key,
// so a key never lives in both parts. Everything else updates or inserts in the hash part.
void tableSet(SQShared *ss, SQTable *t, const Value &key, const Value &val)
{
    if (key._type == OT_INTEGER) {
        uint32_t k = (uint32_t)key._unVal.nInteger;
        if (k < t->arrSize) {
            if (t->arr[k]._type == kEmptySlot)
                t->count++;
            t->arr[k] = val;
            return;
        }
        // Caps arrSize at 0x7FFFFFFF, so array positions fit the int iterators of tableNext.
        if (k == t->arrSize && k < 0x7FFFFFFFu && !hashFind(t, key)) {
            if (t->arrSize == t->arrCap) {
                // The array part grows 8, 16, 32, and so on; only the new slots are added to the
                // counter.
                uint32_t ncap = t->arrCap ? t->arrCap * 2 : 8;
                t->arr = (HVal *)realloc((void *)t->arr, sizeof(HVal) * ncap);
                gcAccount(ss, (ptrdiff_t)((ncap - t->arrCap) * sizeof(Value)));
                t->arrCap = ncap;
            }
            // The slot past arrSize is raw memory from realloc. It is cleared without a release
            // before the counted assignment.
            t->arr[t->arrSize].dropRaw();
            t->arr[t->arrSize++] = val;
            t->count++;
            return;
        }
    }
    if (HVal *p = hashFind(t, key)) {
        *p = val;
        return;
    }
    // Rehashes when one more used slot (live or deleted) would pass three quarters of cap. The new
    // size only has to keep live entries at or under half. With cap 8 and used 6, hcount 3 keeps
    // cap 8 and just drops the markers, while hcount 5 doubles it to 16. Cap 0 goes to 4.
    if ((t->used + 1) * 4 > t->cap * 3) {
        uint32_t ncap = t->cap ? t->cap : 4;
        while ((t->hcount + 1) * 4 > ncap * 2)
            ncap *= 2;
        tableRehash(ss, t, ncap);
    }
    uint32_t mask = t->cap - 1;
    uint32_t i = slotFor(t, key);
    // Any free or deleted slot on the path will do, because the hashFind above already showed the
    // key is absent.
    while (t->nodes[i].key._type != OT_NULL)
        i = (i + 1) & mask;
    // Reusing a deleted slot (bool value) leaves used unchanged; only a never-used slot raises it.
    if (t->nodes[i].val._type != OT_BOOL)
        t->used++;
    t->nodes[i].key = key;
    t->nodes[i].val = val;
    t->count++;
    t->hcount++;
}

bool tableRemove(SQTable *t, const Value &key)
{
    // Array removal leaves a kEmptySlot hole and then trims trailing holes. With arrSize 5 and a
    // hole at 3, removing 4 leaves arrSize 3, and later appends start at 3. arrCap does not
    // shrink.
    if (key._type == OT_INTEGER && (uint32_t)key._unVal.nInteger < t->arrSize) {
        HVal &slot = t->arr[(uint32_t)key._unVal.nInteger];
        if (slot._type == kEmptySlot)
            return false;
        slot.setEmpty();
        t->count--;
        while (t->arrSize > 0 && t->arr[t->arrSize - 1]._type == kEmptySlot)
            t->arrSize--;
        return true;
    }
    HVal *p = hashFind(t, key);
    if (!p)
        return false;
    // Gets back the node from the value pointer that hashFind returned.
    TNode *n = (TNode *)((char *)p - offsetof(TNode, val));
    n->key = mkNull();
    n->val = mkBool(false); // deleted marker keeps probe chains intact
    t->count--;
    t->hcount--;
    return true;
}

// Storage and capacities are kept. Hash slots become never-used (null value, not the bool marker),
// which is why used can restart at zero.
void tableClear(SQTable *t)
{
    for (uint32_t i = 0; i < t->arrSize; i++)
        t->arr[i].setEmpty();
    t->arrSize = 0;
    for (uint32_t i = 0; i < t->cap; i++)
        t->nodes[i].key = t->nodes[i].val = mkNull();
    t->count = 0;
    t->hcount = 0;
    t->used = 0;
}

int tableNext(SQTable *t, int iter, Value *key, Value *val)
{
    // Start with -1 and pass each returned position back in. Positions below arrSize are array
    // indexes, and higher ones are arrSize plus a hash slot. With arrSize 3, an entry in hash slot
    // 5 returns 8, and the next call resumes at slot 6. The return is -1 at the end; key and val
    // may be null.
    uint32_t i = (uint32_t)(iter + 1);
    for (; i < t->arrSize; i++) {
        if (t->arr[i]._type != kEmptySlot) {
            if (key)
                *key = mkInt((SQInteger)i);
            if (val)
                *val = t->arr[i];
            return (int)i;
        }
    }
    // Once i is past the array part, i - arrSize is the first hash slot still to look at.
    for (uint32_t h = i - t->arrSize; h < t->cap; h++) {
        if (t->nodes[h].key._type != OT_NULL) {
            if (key)
                *key = t->nodes[h].key;
            if (val)
                *val = t->nodes[h].val;
            return (int)(h + t->arrSize);
        }
    }
    return -1;
}

// Rebuilt through tableSet, so deleted markers are not copied. Integer keys that run on from 0
// refill the array part, while keys after a hole land in the hash part. The delegate is shared,
// not cloned.
SQTable *tableClone(SQShared *ss, SQTable *t)
{
    SQTable *c = tableNew(ss, t->count);
    Value k, v;
    for (int it = tableNext(t, -1, &k, &v); it >= 0; it = tableNext(t, it, &k, &v))
        tableSet(ss, c, k, v);
    c->delegate = t->delegate;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Other constructors.

SQArray *arrayNew(SQShared *ss, SQInteger n)
{
    SQArray *a = new SQArray;
    // n is cast to size_t, so it must not be negative.
    a->v.assign((size_t)n, mkNull());
    gcLink(ss, a, OT_ARRAY, sizeof(SQArray) + (size_t)n * sizeof(Value));
    return a;
}

SQFunctionProto *protoNew(SQShared *ss)
{
    SQFunctionProto *p = new SQFunctionProto;
    p->name = nullptr;
    p->source = nullptr;
    // Defaults of one parameter and a two-slot stack; the caller fills in the rest.
    p->nparams = 1;
    p->ndefaults = 0;
    p->maxStack = 2;
    p->firstLine = 0;
    p->varargs = false;
    p->generator = false;
    gcLink(ss, p, OT_FUNCPROTO, sizeof(SQFunctionProto));
    return p;
}

SQClosure *closureNew(SQShared *ss, SQFunctionProto *p)
{
    SQClosure *c = new SQClosure;
    c->proto = p;
    // Accounts 8 bytes per upvalue that the prototype declares.
    gcLink(ss, c, OT_CLOSURE, sizeof(SQClosure) + p->upvals.size() * 8);
    return c;
}

SQNativeClosure *nativeNew(SQShared *ss, SQFUNCTION fn, int nouters)
{
    SQNativeClosure *c = new SQNativeClosure;
    c->fn = fn;
    c->outers.assign((size_t)nouters, mkNull());
    c->nparamscheck = 0;
    c->name = nullptr;
    c->typetag = nullptr;
    gcLink(ss, c, OT_NATIVECLOSURE, sizeof(SQNativeClosure));
    return c;
}

SQOuter *outerNew(SQShared *ss)
{
    SQOuter *o = new SQOuter;
    // A new outer is closed: p points at its own closed slot. An open outer points p into a thread
    // stack until closeThreadOuters copies the value back.
    o->p = (Value *)(void *)&o->closed;
    o->nextOpen = nullptr;
    o->owner = nullptr;
    o->idx = -1;
    gcLink(ss, o, OT_OUTER, sizeof(SQOuter));
    return o;
}

SQGenerator *generatorNew(SQShared *ss, SQClosure *cl)
{
    SQGenerator *g = new SQGenerator;
    g->closure = cl;
    g->pc = 0;
    g->state = kGenSuspended;
    gcLink(ss, g, OT_GENERATOR, sizeof(SQGenerator));
    return g;
}

SQUserData *userdataNew(SQShared *ss, SQInteger size)
{
    SQUserData *u = new SQUserData;
    u->typetag = nullptr;
    u->hook = nullptr;
    u->size = size;
    // A zero or negative size still gets a one-byte zeroed block, so data is not left null by a
    // size of zero.
    u->data = calloc(1, size > 0 ? (size_t)size : 1);
    gcLink(ss, u, OT_USERDATA, sizeof(SQUserData) + (size_t)size);
    return u;
}

SQClass *classNew(SQShared *ss, SQClass *base)
{
    SQClass *c = new SQClass;
    c->base = base;
    c->typetag = nullptr;
    c->hook = nullptr;
    c->udsize = 0;
    c->locked = false;
    gcLink(ss, c, OT_CLASS, sizeof(SQClass));
    // A derived class starts as a copy of its base. The members are cloned with the clone's
    // delegate cleared, and the field and method vectors, meta methods, constructor, type tag,
    // hook and user-data size are copied.
    c->members = base ? tableClone(ss, base->members) : tableNew(ss, 0);
    c->members->delegate = nullptr;
    if (base) {
        c->fieldDefaults = base->fieldDefaults;
        c->fieldAttrs = base->fieldAttrs;
        c->methods = base->methods;
        c->methodAttrs = base->methodAttrs;
        for (int i = 0; i < MT_COUNT; i++)
            c->metas[i] = base->metas[i];
        c->ctor = base->ctor;
        c->typetag = base->typetag;
        c->hook = base->hook;
        c->udsize = base->udsize;
    }
    return c;
}

SQInstance *instanceNew(SQShared *ss, SQClass *cls)
{
    SQInstance *i = new SQInstance;
    i->cls = cls;
    i->up = nullptr;
    i->hook = cls->hook;
    i->udmem = nullptr;
    i->udsize = 0;
    // Fields start as the class defaults. User memory is zeroed and sized by the class, and up
    // starts at it. The class is flagged locked once it has an instance.
    i->fields = cls->fieldDefaults;
    if (cls->udsize > 0) {
        i->udsize = cls->udsize;
        i->udmem = calloc(1, (size_t)cls->udsize);
        i->up = i->udmem;
    }
    gcLink(ss, i, OT_INSTANCE, sizeof(SQInstance) + i->fields.size() * sizeof(Value));
    if (i->hook)
        rcWatch(i);
    cls->locked = true;
    return i;
}

SQWeakRef *weakrefNew(SQShared *ss, const Value &target)
{
    // The target must be a reference-counted value, since its pointer is read with no type check.
    // Each object has at most one weak reference, which later calls reuse.
    SQRefCounted *o = target._unVal.pRefCounted;
    if (o->weak)
        return o->weak;
    SQWeakRef *w = new SQWeakRef;
    w->target = target;
    gcLink(ss, w, OT_WEAKREF, sizeof(SQWeakRef));
    o->weak = w;
    if (o->gcType != OT_STRING)
        rcWatch(o);
    return w;
}

SQVM *threadNew(SQShared *ss, int stackSize, bool linked)
{
    SQVM *v = new SQVM;
    v->ss = ss;
    // The stack has at least 64 slots, all null. A linked thread joins gcList and ss->threads and
    // is handled like any object. An unlinked one stays off gcList and zct and holds one count.
    v->stackCap = stackSize < 64 ? 64 : stackSize;
    v->stack = (Value *)malloc(sizeof(Value) * (size_t)v->stackCap);
    for (int i = 0; i < v->stackCap; i++)
        v->stack[i] = mkNull();
    v->top = 0;
    v->stackBase = 0;
    v->openOuters = nullptr;
    v->lastError = v->errorHandler = v->debugHook = v->root = v->suspendValue = mkNull();
    v->nativeDebugHook = nullptr;
    v->hookActive = false;
    v->suspendTarget = -1;
    v->hostCallTop = -1;
    v->nativeDepth = 0;
    v->threadEntryDepth = -1;
    v->frameAllowance = 0;
    v->state = SQ_VMSTATE_IDLE;
    v->raiseError = false;
    v->errorNotified = false;
    v->resumeThrow = false;
    v->foreign = nullptr;
    v->frames.reserve(32);
    if (linked) {
        gcLink(ss, v, OT_THREAD, sizeof(SQVM) + sizeof(Value) * (size_t)v->stackCap);
        ss->threads.push_back(v);
    } else {
        v->gcType = OT_THREAD;
        v->gcMarked = 0;
        v->gcNext = v->gcPrev = nullptr;
        v->ss = ss;
        v->weak = nullptr;
        v->refs = 1; // the main VM is freed only with the whole family
        v->rcFlags = 0;
    }
    return v;
}

// Frees the stack array and the VM only; values on the stack are not released here.
void threadFree(SQVM *v)
{
    free(v->stack);
    delete v;
}

// ---------------------------------------------------------------------------------------------
// Collector.

namespace {

// Calls f on every counted slot of o: f(HVal &) for values, f(RcPtrBase &) for pointers.
template <class F> void eachSlot(SQRefCounted *o, F &&f)
{
    switch (o->gcType) {
    case OT_TABLE: {
        SQTable *t = (SQTable *)o;
        for (uint32_t i = 0; i < t->arrSize; i++)
            if (t->arr[i]._type != kEmptySlot)
                f(t->arr[i]);
        // Only occupied nodes are visited; deleted markers have null keys.
        for (uint32_t i = 0; i < t->cap; i++) {
            if (t->nodes[i].key._type != OT_NULL) {
                f(t->nodes[i].key);
                f(t->nodes[i].val);
            }
        }
        f(t->delegate);
        break;
    }
    case OT_ARRAY:
        for (HVal &x : ((SQArray *)o)->v)
            f(x);
        break;
    case OT_CLOSURE: {
        SQClosure *c = (SQClosure *)o;
        f(c->proto);
        f(c->owner);
        f(c->env);
        for (auto &u : c->outers)
            f(u);
        for (HVal &x : c->defaults)
            f(x);
        break;
    }
    case OT_NATIVECLOSURE: {
        SQNativeClosure *c = (SQNativeClosure *)o;
        for (HVal &x : c->outers)
            f(x);
        f(c->env);
        break;
    }
    case OT_FUNCPROTO: {
        SQFunctionProto *p = (SQFunctionProto *)o;
        for (HVal &x : p->consts)
            f(x);
        for (auto &q : p->protos)
            f(q);
        break;
    }
    case OT_OUTER:
        f(((SQOuter *)o)->closed);
        break;
    case OT_GENERATOR: {
        SQGenerator *g = (SQGenerator *)o;
        f(g->closure);
        for (HVal &x : g->regs)
            f(x);
        break;
    }
    case OT_USERDATA:
        f(((SQUserData *)o)->delegate);
        break;
    case OT_CLASS: {
        SQClass *c = (SQClass *)o;
        f(c->base);
        f(c->members);
        // The four per-class vectors of values.
        for (auto *vec : {&c->fieldDefaults, &c->fieldAttrs, &c->methods, &c->methodAttrs})
            for (HVal &x : *vec)
                f(x);
        f(c->attrs);
        for (HVal &m : c->metas)
            f(m);
        f(c->ctor);
        break;
    }
    case OT_INSTANCE: {
        SQInstance *i = (SQInstance *)o;
        f(i->cls);
        for (HVal &x : i->fields)
            f(x);
        break;
    }
    default:
        break;
    }
}

// Calls val(const Value &) on every live stack slot and field of a thread and obj(SQRefCounted *)
// on the objects its frames and open outers hold. A script frame stopped at a call only keeps
// the registers up to the call's arguments alive; registers above that no later frame uses
// hold dead temporaries, which are cleared so that no later scan finds a freed object there.
template <class V, class O> void scanThread(SQVM *v, V &&val, O &&obj)
{
    int pos = 0; // slots below are scanned or cleared
    int hi = v->top;
    // Clears the gap from pos up to from, then reports from..to; both ends are clipped to [0,
    // top]. Because pos only moves up, frames whose ranges overlap report each slot once.
    auto range = [&](int from, int to) {
        if (from < 0)
            from = 0;
        if (to > v->top)
            to = v->top;
        for (int i = pos; i < from; i++)
            v->stack[i] = mkNull();
        for (int i = from > pos ? from : pos; i < to; i++)
            val(v->stack[i]);
        if (to > pos)
            pos = to;
    };
    size_t n = v->frames.size();
    if (n == 0) {
        range(0, v->top);
    } else {
        // Slots below the first frame are all kept.
        range(0, v->frames[0].base);
        for (size_t i = 0; i < n; i++) {
            const Frame &f = v->frames[i];
            int end;
            if (f.cl) {
                const SQFunctionProto *p = f.cl->proto;
                // hi records the highest register any script frame may use, so stale values above
                // top inside a frame window are cleared as well.
                end = f.base + p->maxStack;
                if (end > hi)
                    hi = end;
                // Stopped just after OP_CALL: live registers end after the call's a + b + 1. Base
                // 10 with a 3 and b 2 keeps slots 9 through 15, since base - 1 is included. The
                // last frame is otherwise kept up to top.
                bool atCall = f.pc > p->code.data() && f.pc[-1].op == OP_CALL;
                if (atCall)
                    end = f.base + f.pc[-1].a + f.pc[-1].b + 1;
                else if (i + 1 == n && end < v->top)
                    end = v->top;
            } else {
                // A native frame reaches to the next frame's base, or to top if it is the last.
                end = i + 1 < n ? v->frames[i + 1].base : v->top;
            }
            range(f.base - 1, end);
        }
        if (!v->frames.back().cl)
            range(v->frames.back().base, v->top);
    }
    // Clearing never passes the allocated stack.
    if (hi > v->stackCap)
        hi = v->stackCap;
    for (int i = pos; i < hi; i++)
        v->stack[i] = mkNull();
    for (const Frame &f : v->frames) {
        obj(f.cl);
        obj(f.nc);
        obj(f.gen);
    }
    val(v->lastError);
    val(v->errorHandler);
    val(v->debugHook);
    val(v->root);
    val(v->suspendValue);
    for (SQOuter *o = v->openOuters; o; o = o->nextOpen)
        obj(o);
}

// Calls val / obj on what the family keeps outside counted slots: every thread's stack and
// fields, the shared roots.
template <class V, class O> void scanRoots(SQShared *ss, V &&val, O &&obj)
{
    if (ss->mainVM)
        scanThread(ss->mainVM, val, obj);
    for (SQVM *t : ss->threads) {
        scanThread(t, val, obj);
        // A running thread is an object root, so it stays marked while no one else holds it.
        if (t->state == SQ_VMSTATE_RUNNING)
            obj(t);
    }
    val(ss->constTable);
    val(ss->registry);
    for (SQTable *d : ss->delegates)
        obj(d);
    for (SQString *s : ss->metaNames)
        obj(s);
    obj(ss->sConstructor);
}

// Marking with an explicit gray stack. obj marks and queues, and drain pops and scans until the
// stack is empty. Strings are marked but never queued, as nothing is read from them.
struct Marker {
    std::vector<SQRefCounted *> gray;

    void obj(SQRefCounted *o)
    {
        if (!o || o->gcMarked)
            return;
        o->gcMarked = 1;
        if (o->gcType != OT_STRING)
            gray.push_back(o);
    }
    void val(const Value &v)
    {
        if (v._type & SQOBJECT_REF_COUNTED)
            obj(v._unVal.pRefCounted);
    }
    // Adds what eachSlot does not report: native and prototype name strings, an outer's current
    // value through p and its owner, and a whole thread through scanThread. Then it follows the
    // counted slots.
    void children(SQRefCounted *o)
    {
        switch (o->gcType) {
        case OT_NATIVECLOSURE:
            obj(((SQNativeClosure *)o)->name);
            break;
        case OT_FUNCPROTO: {
            SQFunctionProto *p = (SQFunctionProto *)o;
            for (const UpvalDesc &u : p->upvals)
                obj(u.name);
            for (const LocalInfo &l : p->locals)
                obj(l.name);
            obj(p->name);
            obj(p->source);
            break;
        }
        case OT_OUTER: {
            SQOuter *u = (SQOuter *)o;
            val(*u->p);
            obj(u->owner);
            break;
        }
        case OT_THREAD:
            scanThread((SQVM *)o, [this](const Value &x) { val(x); },
                       [this](SQRefCounted *x) { obj(x); });
            break;
        default:
            break;
        }
        eachSlot(o, Visit{this});
    }
    struct Visit {
        Marker *m;
        void operator()(HVal &h) const { m->val(h); }
        void operator()(RcPtrBase &r) const { m->obj(r.p); }
    };
    void drain()
    {
        while (!gray.empty()) {
            SQRefCounted *o = gray.back();
            gray.pop_back();
            children(o);
        }
    }
};

// Estimated bytes, used to rebuild the allocation counter after a collection and to subtract when
// rcReclaim frees an object. Kinds without a formula count 64.
size_t objSize(SQRefCounted *o)
{
    switch (o->gcType) {
    case OT_TABLE:
        return sizeof(SQTable) + ((SQTable *)o)->cap * sizeof(TNode) +
               ((SQTable *)o)->arrCap * sizeof(Value);
    case OT_ARRAY:
        return sizeof(SQArray) + ((SQArray *)o)->v.capacity() * sizeof(Value);
    case OT_FUNCPROTO: {
        SQFunctionProto *p = (SQFunctionProto *)o;
        return sizeof(SQFunctionProto) + p->code.size() * (sizeof(Instr) + sizeof(int)) +
               p->consts.size() * sizeof(Value);
    }
    case OT_INSTANCE:
        return sizeof(SQInstance) + ((SQInstance *)o)->fields.size() * sizeof(Value);
    case OT_USERDATA:
        return sizeof(SQUserData) + (size_t)((SQUserData *)o)->size;
    case OT_GENERATOR:
        return sizeof(SQGenerator) + ((SQGenerator *)o)->regs.size() * sizeof(Value);
    case OT_THREAD:
        return sizeof(SQVM) + (size_t)((SQVM *)o)->stackCap * sizeof(Value);
    case OT_CLASS:
        return sizeof(SQClass) +
               (((SQClass *)o)->methods.size() + ((SQClass *)o)->fieldDefaults.size()) * 2 *
                   sizeof(Value);
    default:
        return 64;
    }
}

void closeThreadOuters(SQVM *v)
{
    // Each open outer copies its stack value into closed and points p at it, so closures keep the
    // value after the stack is gone. The list is left empty.
    for (SQOuter *o = v->openOuters; o;) {
        SQOuter *next = o->nextOpen;
        o->closed = *o->p;
        o->p = (Value *)(void *)&o->closed;
        o->nextOpen = nullptr;
        o->owner = nullptr;
        o = next;
    }
    v->openOuters = nullptr;
}

// Runs the native release hooks first: userdata gets data and size, and instances get up and
// udsize. Then side blocks are freed and the object is deleted through its concrete type. Strings
// and unknown types are not touched here.
void freeObject(SQRefCounted *o)
{
    switch (o->gcType) {
    case OT_TABLE:
        free(((SQTable *)o)->nodes);
        free(((SQTable *)o)->arr);
        delete (SQTable *)o;
        break;
    case OT_ARRAY:
        delete (SQArray *)o;
        break;
    case OT_CLOSURE:
        delete (SQClosure *)o;
        break;
    case OT_NATIVECLOSURE:
        delete (SQNativeClosure *)o;
        break;
    case OT_FUNCPROTO:
        delete (SQFunctionProto *)o;
        break;
    case OT_OUTER:
        delete (SQOuter *)o;
        break;
    case OT_GENERATOR:
        delete (SQGenerator *)o;
        break;
    case OT_USERDATA: {
        SQUserData *u = (SQUserData *)o;
        if (u->hook)
            u->hook(u->data, u->size);
        free(u->data);
        delete u;
        break;
    }
    case OT_CLASS:
        delete (SQClass *)o;
        break;
    case OT_INSTANCE: {
        SQInstance *i = (SQInstance *)o;
        if (i->hook)
            i->hook(i->up, i->udsize);
        free(i->udmem);
        delete i;
        break;
    }
    case OT_WEAKREF:
        delete (SQWeakRef *)o;
        break;
    case OT_THREAD:
        threadFree((SQVM *)o);
        break;
    default:
        break;
    }
}

void sweepStrings(SQShared *ss, bool all)
{
    // A pointer-to-link walk unlinks without a previous node. With all false, marked strings
    // survive and are unmarked for the next cycle, and a dying string clears its weak reference's
    // target. With all true, every string goes and weak references are not touched.
    for (uint32_t b = 0; b < ss->strCap; b++) {
        SQString **pp = &ss->strTable[b];
        while (*pp) {
            SQString *s = *pp;
            if (s->gcMarked && !all) {
                s->gcMarked = 0;
                pp = &s->hashNext;
            } else {
                *pp = s->hashNext;
                if (s->weak && !all)
                    s->weak->target = mkNull();
                free(s);
                ss->strCount--;
            }
        }
    }
}

// Empties the counted slots of an object about to be freed. Objects the collector found dead
// (unmarked while `sweeping`) are freed with it, so their counts are left alone.
void releaseSlots(SQRefCounted *o, bool sweeping)
{
    struct Release {
        bool sweeping;
        bool dead(SQRefCounted *x) const { return sweeping && !x->gcMarked; }
        void operator()(HVal &h) const
        {
            // The slot no longer names the object by the time rcDec runs.
            Value old = h;
            h.dropRaw();
            if ((old._type & SQOBJECT_REF_COUNTED) && !dead(old._unVal.pRefCounted))
                rcDec(old);
        }
        void operator()(RcPtrBase &r) const
        {
            SQRefCounted *old = r.p;
            r.p = nullptr;
            if (old && !dead(old))
                rcDecObj(old);
        }
    };
    eachSlot(o, Release{sweeping});
}

// Detaches an object about to be freed from its weak reference and from the counts of the
// observed objects.
void forgetObject(SQShared *ss, SQRefCounted *o)
{
    if (o->weak) {
        o->weak->target = mkNull();
        o->weak = nullptr;
    }
    if (o->gcType == OT_WEAKREF) {
        SQWeakRef *w = (SQWeakRef *)o;
        // The target's back-pointer is cleared only while it still names this weak reference.
        if ((w->target._type & SQOBJECT_REF_COUNTED) && w->target._unVal.pRefCounted->weak == w)
            w->target._unVal.pRefCounted->weak = nullptr;
        w->target = mkNull();
    }
    if (o->rcFlags & kRcWatched) {
        o->rcFlags &= ~kRcWatched;
        ss->watched--;
    }
    // Swap-with-last removal, so the order of ss->threads is not kept.
    if (o->gcType == OT_THREAD) {
        auto &ts = ss->threads;
        for (size_t i = 0; i < ts.size(); i++) {
            if (ts[i] == o) {
                ts[i] = ts.back();
                ts.pop_back();
                break;
            }
        }
    }
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Turned on under AddressSanitizer, detected through clang's __has_feature or GCC's
// __SANITIZE_ADDRESS__.
#define SQ_CHECK_COUNTS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SQ_CHECK_COUNTS 1
#endif

#ifdef SQ_CHECK_COUNTS
// Developer builds check after each collection that every count equals the number of counted
// slots and host references that hold the object.
static void checkCounts(SQShared *ss)
{
    std::unordered_map<SQRefCounted *, uint32_t> held;
    struct Count {
        std::unordered_map<SQRefCounted *, uint32_t> *held;
        void operator()(HVal &h) const
        {
            if (h._type & SQOBJECT_REF_COUNTED)
                (*held)[h._unVal.pRefCounted]++;
        }
        void operator()(RcPtrBase &r) const
        {
            if (r.p)
                (*held)[r.p]++;
        }
    };
    // Only objects on gcList are compared. Host references add their stored multiplicity, and any
    // mismatch prints and aborts.
    for (SQRefCounted *o = ss->gcList; o; o = o->gcNext)
        eachSlot(o, Count{&held});
    for (auto &r : ss->hostRefs)
        held[r.first] += (uint32_t)r.second;
    for (SQRefCounted *o = ss->gcList; o; o = o->gcNext) {
        uint32_t want = held.count(o) ? held[o] : 0;
        if (o->refs != want) {
            fprintf(stderr, "squirrel: %s %p counted %u times, held %u times\n",
                    typeName(o->gcType), (void *)o, o->refs, want);
            abort();
        }
    }
}
#endif

// Reclaims zct first, then marks from the roots and host references. Next it closes outers of
// dying threads, drops dying outers from live threads' open lists, unlinks unmarked objects and
// releases their holds on survivors. Finally it unmarks survivors, frees the dead, sweeps strings
// and sets the next threshold. Re-entry while collecting or reclaiming returns at once.
void gcCollect(SQShared *ss)
{
    if (ss->collecting || ss->reclaiming)
        return;
    rcReclaim(ss);
    ss->collecting = true;
    Marker m;
    m.gray.reserve(256);
    // The main VM is not on gcList and scanRoots scans it directly. Marking it keeps a reference
    // that reaches it through obj from queueing it again.
    if (ss->mainVM)
        ss->mainVM->gcMarked = 1;
    scanRoots(
        ss, [&m](const Value &x) { m.val(x); }, [&m](SQRefCounted *x) { m.obj(x); });
    for (auto &r : ss->hostRefs)
        m.obj(r.first);
    m.drain();

    // Open outers of dying threads must own their values before the stacks go.
    for (SQRefCounted *o = ss->gcList; o; o = o->gcNext)
        if (!o->gcMarked && o->gcType == OT_THREAD)
            closeThreadOuters((SQVM *)o);
    // Outers still open on live threads but themselves dying must leave the open lists.
    for (SQRefCounted *o = ss->gcList; o; o = o->gcNext) {
        if (o->gcType == OT_THREAD && o->gcMarked) {
            SQOuter **pp = &((SQVM *)o)->openOuters;
            while (*pp) {
                if (!(*pp)->gcMarked)
                    *pp = (*pp)->nextOpen;
                else
                    pp = &(*pp)->nextOpen;
            }
        }
    }
    // The main VM is not on gcList, so its open list is filtered separately.
    if (ss->mainVM) {
        SQOuter **pp = &ss->mainVM->openOuters;
        while (*pp) {
            if (!(*pp)->gcMarked)
                *pp = (*pp)->nextOpen;
            else
                pp = &(*pp)->nextOpen;
        }
    }

    // The dying leave the zero-count list and release what they hold of the living.
    size_t keep = 0;
    // Only marked entries stay on zct, so no pointer to a freed object is left there.
    for (SQRefCounted *o : ss->zct)
        if (o->gcMarked)
            ss->zct[keep++] = o;
    ss->zct.resize(keep);
    std::vector<SQRefCounted *> dead;
    size_t live = 0;
    for (SQRefCounted *o = ss->gcList; o;) {
        SQRefCounted *next = o->gcNext;
        if (!o->gcMarked) {
            gcUnlink(ss, o);
            dead.push_back(o);
        } else {
            live += objSize(o);
        }
        o = next;
    }
    // With sweeping true, holds on dead objects are skipped and only survivors' counts drop. All
    // the dead are still allocated here, so reading their gcMarked is valid.
    for (SQRefCounted *o : dead) {
        releaseSlots(o, true);
        // A dead object whose weak reference is also dead just forgets it. A live weak reference
        // gets its target cleared in forgetObject.
        if (o->weak && !o->weak->gcMarked)
            o->weak = nullptr;
        // Weak targets are not counted slots, so clearing a dead target changes no count.
        if (o->gcType == OT_WEAKREF) {
            SQWeakRef *w = (SQWeakRef *)o;
            if ((w->target._type & SQOBJECT_REF_COUNTED) && !w->target._unVal.pRefCounted->gcMarked)
                w->target = mkNull();
        }
        forgetObject(ss, o);
    }
    for (SQRefCounted *o = ss->gcList; o; o = o->gcNext)
        o->gcMarked = 0;
    for (SQRefCounted *o : dead)
        freeObject(o);
    sweepStrings(ss, false);
    // Strings add a flat 48 bytes each to the live total.
    live += (size_t)ss->strCount * 48;
    if (ss->mainVM)
        ss->mainVM->gcMarked = 0;
    ss->allocated = live;
    // Twice the live bytes, with a 4 MiB floor: 1 MiB live gives 4 MiB, and 3 MiB gives 6 MiB.
    ss->threshold = live * 2 < (size_t)(4 << 20) ? (size_t)(4 << 20) : live * 2;
    ss->collecting = false;
#ifdef SQ_CHECK_COUNTS
    checkCounts(ss);
#endif
}

// Stacks and roots hold no counts, so an object at count zero is freed only when no root scan
// finds it. Roots are flagged kRcRooted for this pass. A zct entry leaves if it regained a count,
// waits if rooted or young (unless all is set), and is otherwise released, detached and freed.
// Freeing can queue more entries, and the same loop takes them.
void rcReclaim(SQShared *ss, bool all)
{
    if (ss->collecting || ss->reclaiming || ss->zct.empty())
        return;
    ss->reclaiming = true;
    std::vector<SQRefCounted *> rooted;
    auto root = [&rooted](SQRefCounted *o) {
        if (o && !(o->rcFlags & kRcRooted)) {
            o->rcFlags |= kRcRooted;
            rooted.push_back(o);
        }
    };
    scanRoots(
        ss,
        [&root](const Value &x) {
            if (x._type & SQOBJECT_REF_COUNTED)
                root(x._unVal.pRefCounted);
        },
        root);
    std::vector<SQRefCounted *> waiting; // held by a stack only: checked again next time
    while (!ss->zct.empty()) {
        SQRefCounted *o = ss->zct.back();
        ss->zct.pop_back();
        // The young flag is cleared on first sight, so a new object still unheld at its second
        // pass is freed.
        bool young = (o->rcFlags & kRcYoung) && !all;
        o->rcFlags &= ~kRcYoung;
        // It leaves the list, and rcZero queues it again if the count falls back to zero.
        if (o->refs) {
            o->rcFlags &= ~kRcQueued;
            continue;
        }
        if ((o->rcFlags & kRcRooted) || young) {
            waiting.push_back(o);
            continue;
        }
        if (o->gcType == OT_THREAD)
            closeThreadOuters((SQVM *)o);
        releaseSlots(o, false);
        forgetObject(ss, o);
        gcUnlink(ss, o);
        gcAccount(ss, -(ptrdiff_t)objSize(o));
        freeObject(o);
    }
    // Waiting entries keep kRcQueued, so rcZero does not add them a second time.
    ss->zct.swap(waiting);
    for (SQRefCounted *o : rooted)
        o->rcFlags &= ~kRcRooted;
    ss->reclaiming = false;
}

// Non-counted values and strings are returned as they are. Otherwise a reclaim runs first. t
// refers to w->target, so the next test sees a target that forgetObject cleared. A counted target
// is alive. One with no count is alive only if a root scan finds it, and null is returned without
// freeing it.
Value weakTarget(SQWeakRef *w)
{
    const Value &t = w->target;
    if (!(t._type & SQOBJECT_REF_COUNTED) || t._type == OT_STRING)
        return t;
    // What only dead objects held goes first; the target may be among it.
    rcReclaim(t._unVal.pRefCounted->ss);
    if (!(t._type & SQOBJECT_REF_COUNTED) || t._unVal.pRefCounted->refs)
        return t;
    // Nothing counted holds the target: it lives only while a stack or root holds it.
    SQRefCounted *o = t._unVal.pRefCounted;
    bool held = false;
    scanRoots(
        o->ss,
        [o, &held](const Value &x) {
            if ((x._type & SQOBJECT_REF_COUNTED) && x._unVal.pRefCounted == o)
                held = true;
        },
        [o, &held](SQRefCounted *x) {
            if (x == o)
                held = true;
        });
    return held ? t : mkNull();
}

void gcFreeAll(SQShared *ss)
{
    // collecting makes gcCollect and rcReclaim return at once, including when release hooks call
    // them. Outers close before any stack goes. Slots are released with sweeping true while
    // objects are unmarked, so no count is touched. Objects are then freed from the head, and the
    // lists and the whole string table go with them.
    ss->collecting = true;
    for (SQRefCounted *o = ss->gcList; o; o = o->gcNext)
        if (o->gcType == OT_THREAD)
            closeThreadOuters((SQVM *)o);
    if (ss->mainVM)
        closeThreadOuters(ss->mainVM);
    // Outers own their values before any stack goes; objects are then freed one by one (each
    // release hook sees only its own user pointer).
    for (SQRefCounted *o = ss->gcList; o; o = o->gcNext) {
        releaseSlots(o, true); // everything goes: no count is kept up
        o->weak = nullptr;
    }
    while (ss->gcList) {
        SQRefCounted *o = ss->gcList;
        ss->gcList = o->gcNext;
        freeObject(o);
    }
    ss->zct.clear();
    ss->threads.clear();
    sweepStrings(ss, true);
    free(ss->strTable);
    ss->strTable = nullptr;
    ss->strCap = 0;
}
