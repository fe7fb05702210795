// One-pass compiler from Squirrel source to register bytecode.
//
// Expressions are parsed into descriptors (ExpDesc) that say where a value is (constant, local,
// outer, table slot, environment lookup, register) without emitting the load yet, so that
// assignments, calls and operators can use values in place. Registers above the active locals
// are temporaries allocated and freed in stack order.
#include "sq_lexer.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Upper bound on registers per function; allocReg reports an error once freeReg would pass it and
// then keeps handing out register 249 so parsing can continue until the error stops it.
constexpr int kMaxRegs = 250;
// statement() also calls enter(), so nested blocks count towards the same limit as nested
// expressions.
constexpr int kMaxDepth = 270; // expression, binary and unary levels each count one
// Marks an absent base class or attribute table in OP_CLASS operands; it lies outside the register
// range 0..249 that allocReg can return.
constexpr uint16_t kNoReg = 0xFFFF;

// One entry per active local in FuncState::actives; captured is set by findUpval when an inner
// function refers to the local, and makes leaveScope and foreach emit OP_CLOSE.
struct LocalVar {
    SQString *name;
    bool captured;
    int infoIdx; // index into proto->locals, -1 for hidden locals
};

// Created on the stack by each loop or switch statement, with its address pushed on fs->loops for
// the length of the body; breaks and continues hold indices of placeholder jumps that endLoop
// patches once the targets are known.
struct LoopCtx {
    int nactive; // locals active when the loop or switch began
    // Try nesting at the start of the loop; a break or continue from deeper inside pops the
    // difference with OP_POPTRAP.
    int trapDepth;
    bool isSwitch;
    // Set by beginLoop to the opposite of isSwitch.
    bool hasContinueTarget;
    std::vector<int> breaks;
    std::vector<int> continues;
};

// Compile state of one function; parent links to the enclosing function so findUpval can walk
// outwards, and Compiler::fs points to the innermost one.
struct FuncState {
    FuncState *parent;
    SQFunctionProto *proto;
    std::vector<LocalVar> actives; // local i lives in register i
    // First register not in use: registers from nactive() up to freeReg - 1 are temporaries, freed
    // only from the top.
    int freeReg;
    int trapDepth;
    int lastLine = 0; // line of the latest line mark
    std::vector<LoopCtx *> loops;
    // Maps (value type, raw bits) to a constant index so addK returns the existing slot for an
    // equal constant instead of adding a duplicate.
    std::map<std::pair<uint32_t, uint64_t>, int> kcache;
};

// E_VOID no value; E_CONST value known at compile time; E_LOCAL and E_TEMP a register; E_UPVAL an
// outer variable; E_RELOC an emitted instruction whose destination a is still open; E_FIELD
// obj[key]; E_ENV a lookup by name; E_BASE the `base` keyword; E_ENUM an enum table whose member
// is chosen later.
enum ExpKind { E_VOID, E_CONST, E_LOCAL, E_UPVAL, E_TEMP, E_RELOC, E_FIELD, E_ENV, E_BASE, E_ENUM };

struct ExpDesc {
    ExpKind kind = E_VOID;
    int reg = 0; // E_LOCAL, E_TEMP; E_FIELD: object register
    int key = 0; // E_FIELD: key register or constant; E_UPVAL: index; E_ENV: constant;
                 // E_RELOC: instruction index
    bool keyK = false;
    bool baseObj = false; // E_FIELD whose object is `base`
    Value cv = mkNull();  // E_CONST value; E_ENUM table
    SQString *enumName = nullptr;
};

// One compiler per sqCompile call; lx holds the current token, fs the innermost function, and
// depth counts nesting for enter().
struct Compiler {
    SQVM *v;
    SQShared *ss;
    Lexer lx;
    FuncState *fs = nullptr;
    SQString *source = nullptr;
    int depth = 0;
    // Set by discardedExpression just before calling expression(), which reads and clears it so
    // only the outermost assignment learns that its value will be dropped.
    bool discardNext = false;
    int postIncAt = -1;     // MOVE of a `local++` whose old value may turn out unused
    bool lineMarks = false; // compile line marks (debug info enabled)

    // ----------------------------------------------------------------------------------------
    // Errors and tokens

    void error(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        // Only the first error is kept, so later follow-on errors do not overwrite its message or
        // position.
        if (!lx.error.empty())
            return;
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        lx.error = buf;
        lx.errLine = lx.tokLine;
        lx.errCol = lx.tokCol;
        // Forcing the token to T_EOF makes every parse loop, which tests for its closing token,
        // EOF or failed(), stop soon after the error.
        lx.tok = T_EOF;
    }
    bool failed() const { return !lx.error.empty(); }
    int tok() const { return lx.tok; }
    void next() { lexNext(&lx); }
    // Consumes the token only when it matches, so callers can test for optional syntax.
    bool accept(int t)
    {
        if (lx.tok != t)
            return false;
        next();
        return true;
    }
    void expect(int t)
    {
        if (lx.tok == t) {
            next();
            return;
        }
        // Authors search for these texts: the expected token only, named as the reference
        // compiler names it.
        char a[32];
        // Token kinds with no fixed spelling get upper-case names; every other token is spelled by
        // tokenText into the local buffer a.
        const char *what = t == T_IDENT    ? "IDENTIFIER"
                           : t == T_STRING ? "STRING_LITERAL"
                           : t == T_INT    ? "INTEGER"
                           : t == T_FLOAT  ? "FLOAT"
                                           : tokenText(t, a, sizeof a);
        error("expected '%s'", what);
    }
    // On error an empty string object is returned so callers always have a non-null name to work
    // with while the error stops parsing.
    SQString *expectIdent()
    {
        if (lx.tok != T_IDENT) {
            error("expected 'IDENTIFIER'");
            return strNew(ss, "");
        }
        SQString *s = lx.sval;
        next();
        return s;
    }
    // A newline between the previous token and the current one; it ends statements and stops `[`
    // and `++`/`--` from binding to the previous line.
    bool newlineBefore() const { return lx.tokLine != lx.prevLine; }
    // A newline, EOF or `}` also ends a statement, so `;` is optional; only `;` is consumed by
    // endStatement.
    bool endOfStatement() const
    {
        return newlineBefore() || lx.tok == T_EOF || lx.tok == '}' || lx.tok == ';';
    }
    void endStatement()
    {
        if (lx.tok == ';') {
            next();
            return;
        }
        if (!endOfStatement())
            error("end of statement expected (; or lf)");
    }

    // ----------------------------------------------------------------------------------------
    // Code emission

    int pc() const { return (int)fs->proto->code.size(); }
    // Appends one instruction tagged with the line of the last consumed token and returns its
    // index for later patching; a, b and c are truncated to 16 bits and k to 8.
    int emit(uint8_t op, int a = 0, int b = 0, int c = 0, int d = 0, int k = 0)
    {
        Instr i;
        i.op = op;
        i.k = (uint8_t)k;
        i.a = (uint16_t)a;
        i.b = (uint16_t)b;
        i.c = (uint16_t)c;
        i.d = d;
        fs->proto->code.push_back(i);
        fs->proto->lines.push_back(lx.prevLine);
        return pc() - 1;
    }
    // The jump offset d starts at 0 and is filled in later by patchTo or patchHere.
    int emitJump(uint8_t op, int a = 0) { return emit(op, a, 0, 0, 0); }

    // With debug info, statements on a new line start with a line mark for the debug hook;
    // marks with nothing between them merge into the last one.
    void markLine(int line, bool force)
    {
        // force re-marks the same line, as closeFunction does for the line of the closing brace.
        if (!lineMarks || (line == fs->lastLine && !force))
            return;
        fs->lastLine = line;
        // Two marks in a row with no code between them would be redundant, so the last mark is
        // rewritten in place instead.
        if (!fs->proto->code.empty() && fs->proto->code.back().op == OP_LINE) {
            fs->proto->code.back().d = line;
            fs->proto->lines.back() = line;
            return;
        }
        emit(OP_LINE, 0, 0, 0, line);
        fs->proto->lines.back() = line;
    }
    // Offsets count from the instruction after the jump: a jump at 10 targeting 15 gets d = 15 -
    // 11 = 4.
    void patchTo(int at, int target) { fs->proto->code[at].d = target - (at + 1); }
    void patchHere(int at) { patchTo(at, pc()); }
    // pc() is read before the jump is emitted, so it is the jump's own index: at pc 20 jumping
    // back to 5 gives d = 5 - 21 = -16.
    void jumpBack(int target) { emit(OP_JMP, 0, 0, 0, target - (pc() + 1)); }

    // Registers are a stack bump; maxStack records the high-water mark, which becomes the frame
    // size of the function.
    int allocReg()
    {
        int r = fs->freeReg++;
        if (fs->freeReg > kMaxRegs) {
            error("too many local variables or expression too complex");
            fs->freeReg = kMaxRegs;
            r = kMaxRegs - 1;
        }
        if (fs->freeReg > fs->proto->maxStack)
            fs->proto->maxStack = fs->freeReg;
        return r;
    }
    int nactive() const { return (int)fs->actives.size(); }
    // Only the topmost temporary is released; freeing a local's register or one below the top does
    // nothing, so temporaries must be freed in reverse order of allocation.
    void freeReg(int r)
    {
        if (r >= nactive() && r == fs->freeReg - 1)
            fs->freeReg--;
    }
    // For E_FIELD the key was allocated after the object, so it is freed first; constant keys hold
    // no register.
    void freeExp(const ExpDesc &e)
    {
        if (e.kind == E_TEMP)
            freeReg(e.reg);
        else if (e.kind == E_FIELD) {
            if (!e.keyK)
                freeReg(e.key);
            freeReg(e.reg);
        }
    }

    // Constants are keyed by type plus raw bits: floats by their 4-byte pattern, integers and
    // booleans by their low 32 bits, reference types by pointer, so two distinct string objects
    // with equal text get separate entries.
    int addK(const Value &val)
    {
        uint64_t raw = 0;
        if (val._type == OT_FLOAT)
            memcpy(&raw, &val._unVal.fFloat, 4);
        else if (val._type == OT_INTEGER || val._type == OT_BOOL)
            raw = (uint32_t)val._unVal.nInteger;
        else
            raw = (uint64_t)(uintptr_t)val._unVal.pRefCounted;
        auto key = std::make_pair((uint32_t)val._type, raw);
        auto it = fs->kcache.find(key);
        if (it != fs->kcache.end())
            return it->second;
        int idx = (int)fs->proto->consts.size();
        fs->proto->consts.push_back(val);
        fs->kcache[key] = idx;
        return idx;
    }
    // Interns a string as a constant, going through the same cache as other constants.
    int addKStr(SQString *s) { return addK(mkObj(OT_STRING, s)); }
    // A constant key as an instruction operand: the constant itself while its index fits the
    // 16-bit operand, else loaded into a new register.
    int keyOperand(int k, bool *isK)
    {
        if (k <= 0xFFFF) {
            *isK = true;
            return k;
        }
        *isK = false;
        // LOADK carries the full constant index in d, which has room where the 16-bit b and c do
        // not.
        int r = allocReg();
        emit(OP_LOADK, r, 0, 0, k);
        return r;
    }
    // Turns e into objReg.name; when the name's constant index is too large, its register is
    // allocated above objReg, matching the free order in freeExp.
    void fieldOf(ExpDesc &e, int objReg, SQString *name)
    {
        e.kind = E_FIELD;
        e.reg = objReg;
        bool k;
        e.key = keyOperand(addKStr(name), &k);
        e.keyK = k;
    }

    // ----------------------------------------------------------------------------------------
    // Expression descriptors

    void loadConst(const Value &c, int r)
    {
        // null, booleans and integers are loaded by dedicated instructions that carry the value
        // itself; floats, strings and other values go through the constant table.
        switch (c._type) {
        case OT_NULL:
            emit(OP_LOADNULL, r, 1);
            break;
        case OT_BOOL:
            emit(OP_LOADBOOL, r, c._unVal.nInteger);
            break;
        case OT_INTEGER:
            emit(OP_LOADINT, r, 0, 0, c._unVal.nInteger);
            break;
        default:
            emit(OP_LOADK, r, 0, 0, addK(c));
            break;
        }
    }

    // Turns a slot reference into a value (a register or a pending instruction).
    void discharge(ExpDesc &e)
    {
        switch (e.kind) {
        case E_FIELD: {
            // Registers are freed before the GET is emitted so its destination, set later, can
            // reuse the object register: obj in r3 and key in r4 lead to GET r3, r3, r4 after
            // toNextReg.
            freeExp(e);
            // k bit 2 marks operand c as a constant index; bit 1 does the same for operand b in
            // the stores and binary operators.
            int at = emit(OP_GET, 0, e.reg, e.key, 0, e.keyK ? 2 : 0);
            e.kind = E_RELOC;
            e.key = at;
            break;
        }
        case E_ENV:
            e.key = emit(OP_GETENV, 0, 0, 0, e.key);
            e.kind = E_RELOC;
            break;
        case E_UPVAL:
            e.key = emit(OP_GETUPVAL, 0, e.key);
            e.kind = E_RELOC;
            break;
        case E_BASE:
            e.key = emit(OP_GETBASE, 0);
            e.kind = E_RELOC;
            break;
        case E_ENUM: {
            // The const table into a temporary, then indexed by the enum's name.
            int r = allocReg();
            emit(OP_LOADCONST, r);
            bool k;
            int kr = keyOperand(addKStr(e.enumName), &k);
            // kr, when it is a register, was allocated after r, so it is released first to keep
            // stack order.
            if (!k)
                freeReg(kr);
            freeReg(r);
            e.key = emit(OP_GET, 0, r, kr, 0, k ? 2 : 0);
            e.kind = E_RELOC;
            break;
        }
        default:
            break;
        }
    }

    // After the call e is always E_TEMP at r, even when r is a local's register; an E_RELOC only
    // gets its pending instruction's destination set, so no extra MOVE is emitted.
    void toReg(ExpDesc &e, int r)
    {
        discharge(e);
        switch (e.kind) {
        case E_CONST:
            loadConst(e.cv, r);
            break;
        case E_LOCAL:
        case E_TEMP:
            if (e.reg != r)
                emit(OP_MOVE, r, e.reg);
            break;
        case E_RELOC:
            // For example `x = a + b` with x in r2 emits ADD with a left open, then sets it to 2
            // here.
            fs->proto->code[e.key].a = (uint16_t)r;
            break;
        case E_VOID:
            emit(OP_LOADNULL, r, 1);
            break;
        default:
            break;
        }
        e.kind = E_TEMP;
        e.reg = r;
    }
    int toNextReg(ExpDesc &e)
    {
        discharge(e);
        // Freeing first lets a top temporary land back in its own register: an E_TEMP in r7 at the
        // top of the stack is freed and reallocated as r7, so toReg emits no MOVE.
        freeExp(e);
        int r = allocReg();
        toReg(e, r);
        return r;
    }
    // Values already in a register, including locals, are used in place without a copy.
    int toAnyReg(ExpDesc &e)
    {
        discharge(e);
        if (e.kind == E_LOCAL || e.kind == E_TEMP)
            return e.reg;
        return toNextReg(e);
    }
    // Register or constant operand; *isK tells which.
    int toRK(ExpDesc &e, bool *isK)
    {
        // Only integer, float and string constants become constant operands; null, booleans and
        // constants whose index exceeds 0xFFFF are loaded into a register.
        if (e.kind == E_CONST &&
            (e.cv._type == OT_INTEGER || e.cv._type == OT_FLOAT || e.cv._type == OT_STRING)) {
            int k = addK(e.cv);
            if (k <= 0xFFFF) {
                *isK = true;
                return k;
            }
        }
        *isK = false;
        return toAnyReg(e);
    }

    // ----------------------------------------------------------------------------------------
    // Names

    int findLocal(FuncState *f, SQString *name)
    {
        for (int i = (int)f->actives.size() - 1; i >= 0; i--)
            if (f->actives[i].name == name)
                return i;
        return -1;
    }
    // Returns the index of name among this function's outers, creating entries on demand; each
    // function between the use and the declaring function gets its own entry, chained through the
    // parent's index, and -1 means no enclosing function declares it.
    int findUpval(FuncState *f, SQString *name)
    {
        for (size_t i = 0; i < f->proto->upvals.size(); i++)
            if (f->proto->upvals[i].name == name)
                return (int)i;
        if (!f->parent)
            return -1;
        int l = findLocal(f->parent, name);
        if (l >= 0) {
            f->parent->actives[l].captured = true;
            // true marks the index as a register of the parent's locals; the entry at the next
            // chain step uses false for an index into the parent's outers.
            f->proto->upvals.push_back({name, (uint16_t)l, true});
            return (int)f->proto->upvals.size() - 1;
        }
        int u = findUpval(f->parent, name);
        if (u < 0)
            return -1;
        f->proto->upvals.push_back({name, (uint16_t)u, false});
        return (int)f->proto->upvals.size() - 1;
    }
    void resolveName(SQString *name, ExpDesc &e)
    {
        // Lookup order is local, outer, compile-time constant, and finally a runtime lookup by
        // name through E_ENV.
        int l = findLocal(fs, name);
        if (l >= 0) {
            e.kind = E_LOCAL;
            e.reg = l;
            return;
        }
        int u = findUpval(fs, name);
        if (u >= 0) {
            e.kind = E_UPVAL;
            e.key = u;
            return;
        }
        // A constant is inlined at compile time, so it only affects names compiled after its const
        // or enum statement; a table value in the const table is treated as an enum.
        if (ss->constTable._type == OT_TABLE) {
            if (HVal *c = tableFindStr(ss->constTable._unVal.pTable, name)) {
                if (c->_type == OT_TABLE) {
                    e.kind = E_ENUM;
                    e.cv = *c;
                    e.enumName = name;
                } else {
                    e.kind = E_CONST;
                    e.cv = *c;
                }
                return;
            }
        }
        e.kind = E_ENV;
        e.key = addKStr(name);
    }

    int declareLocal(SQString *name, bool hidden = false)
    {
        LocalVar lv;
        lv.name = name;
        lv.captured = false;
        lv.infoIdx = -1;
        // Hidden locals hold compiler state such as a foreach iterator or a switch value; they get
        // no debug entry and their name is never matched by identifiers that are parsed.
        if (!hidden) {
            LocalInfo li;
            li.name = name;
            li.reg = nactive();
            li.startPc = pc();
            li.endPc = -1;
            lv.infoIdx = (int)fs->proto->locals.size();
            fs->proto->locals.push_back(li);
        }
        fs->actives.push_back(lv);
        // Raising freeReg keeps temporaries from landing on the new local's register.
        if (fs->freeReg < nactive())
            fs->freeReg = nactive();
        if (fs->freeReg > fs->proto->maxStack)
            fs->proto->maxStack = fs->freeReg;
        return nactive() - 1;
    }
    SQString *hiddenName() { return strNew(ss, "@hidden"); }

    // Ends the scope of every local above `n`, closing outers when a closure captured one.
    void leaveScope(int n)
    {
        // Each local at or above n gets its debug range closed at the current pc.
        bool captured = false;
        for (int i = nactive() - 1; i >= n; i--) {
            LocalVar &lv = fs->actives[i];
            if (lv.captured)
                captured = true;
            if (lv.infoIdx >= 0)
                fs->proto->locals[lv.infoIdx].endPc = pc();
        }
        // One OP_CLOSE at n covers every captured local at or above n; when nothing was captured
        // none is emitted.
        if (captured)
            emit(OP_CLOSE, n);
        fs->actives.resize(n);
        // Temporaries above the locals are dropped as well.
        fs->freeReg = n;
    }

    // ----------------------------------------------------------------------------------------
    // Expressions

    bool enter()
    {
        // Callers call leave() even when enter() fails, as depth was already incremented.
        if (++depth > kMaxDepth) {
            error("script too deeply nested");
            return false;
        }
        return true;
    }
    void leave() { depth--; }

    // expression with assignment (lowest precedence)
    void expression(ExpDesc &e)
    {
        // The flag is consumed here so nested expressions, such as the right-hand side of an
        // assignment, do not inherit it.
        bool discard = discardNext;
        discardNext = false;
        if (!enter()) {
            // Past the nesting limit the result is a null constant; the error already stops the
            // parse.
            e.kind = E_CONST;
            e.cv = mkNull();
            leave();
            return;
        }
        // The assignment target is parsed as an ordinary expression and only becomes a store once
        // an assignment operator follows.
        ternary(e);
        int op = tok();
        if (op == '=' || op == T_NEWSLOT || op == T_PLUSEQ || op == T_MINUSEQ || op == T_MULEQ ||
            op == T_DIVEQ || op == T_MODEQ) {
            next();
            // The right-hand side is parsed by expression() again, which makes assignment
            // right-associative: `a = b = 1` stores 1 into b first.
            assignment(e, op, discard);
        }
        leave();
    }

    void assignment(ExpDesc &e, int op, bool discard)
    {
        // Only slots can be assigned: locals, outers, fields and names looked up at runtime; a
        // value already in a temporary or a constant cannot.
        if (e.kind != E_LOCAL && e.kind != E_UPVAL && e.kind != E_FIELD && e.kind != E_ENV) {
            error("can't assign expression");
            return;
        }
        // `<-` creates a slot in a table, so it needs a field or a global name, never a local or
        // an outer.
        if (op == T_NEWSLOT && e.kind != E_FIELD && e.kind != E_ENV) {
            error("can't 'create' a local slot");
            return;
        }
        if (e.kind == E_LOCAL && op == '=') {
            ExpDesc r;
            expression(r);
            // The value is computed straight into the local's register; temporaries used by the
            // right-hand side are freed first so it does not grow the stack.
            discharge(r);
            freeExp(r);
            toReg(r, e.reg);
            // The expression's value is then the local itself, already holding the new value.
            e.kind = E_LOCAL;
            return;
        }
        if (e.kind == E_LOCAL) { // compound on a local
            ExpDesc r;
            expression(r);
            bool k;
            int rr = toRK(r, &k);
            freeExp(r);
            // Compound assignment on a local works in place: `x += 2` becomes ADD x, x, const.
            emit(arithOpFor(op), e.reg, e.reg, rr, 0, k ? 2 : 0);
            return;
        }
        if (e.kind == E_FIELD) {
            if (op == T_NEWSLOT || op == '=') {
                ExpDesc r;
                expression(r);
                bool k;
                int rr = toRK(r, &k);
                // Mode bits: 1 when the key is a constant, 2 when the value is a constant.
                if (op == T_NEWSLOT)
                    emit(OP_NEWSLOT, e.reg, e.key, rr, 0, (e.keyK ? 1 : 0) | (k ? 2 : 0));
                else
                    emit(OP_SET, e.reg, e.key, rr, 0, (e.keyK ? 1 : 0) | (k ? 2 : 0));
                finishStore(e, r, k, rr, discard);
                return;
            }
            // compound: t = obj[key]; t = t op rhs; obj[key] = t
            int t = allocReg();
            emit(OP_GET, t, e.reg, e.key, 0, e.keyK ? 2 : 0);
            ExpDesc r;
            expression(r);
            bool k;
            int rr = toRK(r, &k);
            freeExp(r);
            emit(arithOpFor(op), t, t, rr, 0, k ? 2 : 0);
            emit(OP_SET, e.reg, e.key, t, 0, e.keyK ? 1 : 0);
            ExpDesc tv;
            tv.kind = E_TEMP;
            tv.reg = t;
            // The updated value in t becomes the expression's value.
            finishStore(e, tv, false, t, discard);
            return;
        }
        // `name <- value` creates the slot in `this`, which is register 0.
        if (e.kind == E_ENV && op == T_NEWSLOT) {
            bool kk;
            int kr = keyOperand(e.key, &kk);
            ExpDesc r;
            expression(r);
            bool k;
            int rr = toRK(r, &k);
            emit(OP_NEWSLOT, 0, kr, rr, 0, (kk ? 1 : 0) | (k ? 2 : 0));
            ExpDesc obj;
            obj.kind = E_FIELD;
            // Register 0 holds `this`, which freeExp never releases because it lies below
            // nactive().
            obj.reg = 0;
            obj.key = kr;
            obj.keyK = kk;
            finishStore(obj, r, k, rr, discard);
            return;
        }
        // E_UPVAL or E_ENV, plain or compound
        int t;
        ExpDesc r;
        if (op == '=') {
            expression(r);
            t = toAnyReg(r);
        } else {
            // A compound operator first reads the current value into a new register t.
            t = allocReg();
            if (e.kind == E_UPVAL)
                emit(OP_GETUPVAL, t, e.key);
            else
                emit(OP_GETENV, t, 0, 0, e.key);
            expression(r);
            bool k;
            int rr = toRK(r, &k);
            freeExp(r);
            emit(arithOpFor(op), t, t, rr, 0, k ? 2 : 0);
            r.kind = E_TEMP;
            r.reg = t;
        }
        if (e.kind == E_UPVAL)
            emit(OP_SETUPVAL, e.key, t);
        else
            emit(OP_SETENV, t, 0, 0, e.key);
        // The expression's value is the value stored: the right-hand side for `=`, t for compound
        // operators.
        e = r;
        if (discard) {
            // When the value is unused its register is released and the result is void.
            freeExp(e);
            e.kind = E_VOID;
        }
    }

    // After a store into obj[key]: the expression's value is the stored value.
    void finishStore(ExpDesc &target, ExpDesc &val, bool valK, int valReg, bool discard)
    {
        // The value register is freed first, then the target's registers, so the value can be
        // moved down to the lowest freed register: obj in r3 with a constant key and the value in
        // r4 frees r4 and r3, then emits MOVE r3, r4.
        if (!valK)
            freeReg(valReg);
        ExpDesc tgt = target;
        freeExp(tgt);
        if (discard) {
            target.kind = E_VOID;
            return;
        }
        // A constant value is returned as the constant itself, so no register is needed.
        if (valK || val.kind == E_CONST) {
            target.kind = E_CONST;
            target.cv = val.cv;
            return;
        }
        // A local value stays the local; nothing needs to be copied.
        if (val.kind == E_LOCAL) {
            target = val;
            return;
        }
        int r = allocReg();
        if (r != valReg)
            emit(OP_MOVE, r, valReg);
        target.kind = E_TEMP;
        target.reg = r;
    }

    static uint8_t arithOpFor(int tok)
    {
        switch (tok) {
        case T_PLUSEQ:
            return OP_ADD;
        case T_MINUSEQ:
            return OP_SUB;
        case T_MULEQ:
            return OP_MUL;
        case T_DIVEQ:
            return OP_DIV;
        default:
            return OP_MOD;
        }
    }

    // Both branches are computed into the same fresh register, and the jump after the first skips
    // the second; each branch is a full expression, so it may contain assignments.
    void ternary(ExpDesc &e)
    {
        binary(e, 0);
        if (tok() != '?')
            return;
        next();
        // The condition register is freed before r is allocated, so r can reuse it: a condition
        // temporary in r5 gives JMPF r5 followed by both branches writing r5.
        int c = toAnyReg(e);
        freeExp(e);
        int jf = emit(OP_JMPF, c);
        int r = allocReg();
        ExpDesc a;
        expression(a);
        discharge(a);
        freeExp(a);
        toReg(a, r);
        int jend = emitJump(OP_JMP);
        patchHere(jf);
        expect(':');
        ExpDesc b;
        expression(b);
        discharge(b);
        freeExp(b);
        toReg(b, r);
        patchHere(jend);
        e.kind = E_TEMP;
        e.reg = r;
    }

    // A higher prec binds tighter; && and || have op 0 because they are compiled as jumps rather
    // than a single instruction.
    struct BinOp {
        int tok;
        int prec;
        uint8_t op;
    };
    static const BinOp *findBinOp(int t)
    {
        // Precedence from loosest to tightest: ||, &&, |, ^, &, equality, relational, shifts,
        // additive, multiplicative.
        static const BinOp ops[] = {
            {T_OR, 1, 0},
            {T_AND, 2, 0},
            {'|', 3, OP_BOR},
            {'^', 4, OP_BXOR},
            {'&', 5, OP_BAND},
            {T_EQ, 6, OP_EQ},
            {T_NE, 6, OP_NE},
            {T_CMP3, 6, OP_CMP3},
            {'<', 7, OP_LT},
            {T_LE, 7, OP_LE},
            {'>', 7, OP_GT},
            {T_GE, 7, OP_GE},
            {K_INSTANCEOF, 7, OP_INSTANCEOF},
            {K_IN, 7, OP_IN},
            {T_SHL, 8, OP_SHL},
            {T_SHR, 8, OP_SHR},
            {T_USHR, 8, OP_USHR},
            {'+', 9, OP_ADD},
            {'-', 9, OP_SUB},
            {'*', 10, OP_MUL},
            {'/', 10, OP_DIV},
            {'%', 10, OP_MOD},
        };
        for (const BinOp &b : ops)
            if (b.tok == t)
                return &b;
        return nullptr;
    }

    void binary(ExpDesc &e, int limit)
    {
        if (!enter()) {
            leave();
            return;
        }
        unary(e);
        for (;;) {
            const BinOp *bo = findBinOp(tok());
            // A failed parse leaves the loop at once instead of trying to parse a right operand.
            if (!bo || bo->prec <= limit || failed())
                break;
            next();
            // Short-circuit: the left value sits in r and the jump skips the right operand when it
            // already decides the result, so `a && b` leaves a falsy a in r untouched, else b
            // overwrites r.
            if (bo->tok == T_AND || bo->tok == T_OR) {
                int r;
                // A left operand already in the top temporary is reused rather than copied.
                if (e.kind == E_TEMP && e.reg == fs->freeReg - 1 && e.reg >= nactive()) {
                    r = e.reg;
                } else {
                    discharge(e);
                    freeExp(e);
                    r = allocReg();
                    toReg(e, r);
                }
                int j = emit(bo->tok == T_AND ? OP_JMPF : OP_JMPT, r);
                ExpDesc b;
                // The right side is parsed at this operator's own precedence, so operators of
                // equal precedence group to the left: `a - b - c` is (a - b) - c.
                binary(b, bo->prec);
                discharge(b);
                freeExp(b);
                toReg(b, r);
                patchHere(j);
                e.kind = E_TEMP;
                e.reg = r;
                continue;
            }
            bool lk = false, rk = false;
            int l, rr;
            // instanceof and in always take register operands.
            bool allowK = bo->op != OP_INSTANCEOF && bo->op != OP_IN;
            l = allowK ? toRK(e, &lk) : toAnyReg(e);
            ExpDesc b;
            binary(b, bo->prec);
            rr = allowK ? toRK(b, &rk) : toAnyReg(b);
            // The right operand was allocated last, so it is freed first.
            if (!rk)
                freeReg(rr);
            if (!lk)
                freeReg(l);
            if (lk && rk) {
                // constant on the left too: load it so the VM sees at most one constant
                // combination it supports (both are allowed; nothing to do)
            }
            // The result is left pending so its destination is chosen later, and condJumpFalse can
            // turn the comparison into a conditional jump.
            int at = emit(bo->op, 0, l, rr, 0, (lk ? 1 : 0) | (rk ? 2 : 0));
            e.kind = E_RELOC;
            e.key = at;
        }
        leave();
    }

    // A prefix operator recurses once per operator: it counts towards the nesting limit.
    void unary(ExpDesc &e)
    {
        if (!enter()) {
            e.kind = E_CONST;
            e.cv = mkNull();
            leave();
            return;
        }
        unaryBody(e);
        leave();
    }

    void unaryBody(ExpDesc &e)
    {
        int t = tok();
        switch (t) {
        case '-': {
            next();
            unary(e);
            // Negating a numeric literal folds into the constant with no instruction: `-5` becomes
            // the integer constant -5; integers are negated through unsigned 32-bit arithmetic.
            if (e.kind == E_CONST && e.cv._type == OT_INTEGER) {
                e.cv._unVal.nInteger = (SQInteger)(0u - (uint32_t)e.cv._unVal.nInteger);
                return;
            }
            if (e.kind == E_CONST && e.cv._type == OT_FLOAT) {
                e.cv._unVal.fFloat = -e.cv._unVal.fFloat;
                return;
            }
            unaryOp(e, OP_UNM);
            return;
        }
        case '!':
            next();
            unary(e);
            unaryOp(e, OP_NOT);
            return;
        case '~':
            next();
            unary(e);
            unaryOp(e, OP_BNOT);
            return;
        case K_TYPEOF:
            next();
            unary(e);
            unaryOp(e, OP_TYPEOF);
            return;
        case K_CLONE:
            next();
            unary(e);
            unaryOp(e, OP_CLONE);
            return;
        case K_RESUME:
            next();
            unary(e);
            unaryOp(e, OP_RESUME);
            return;
        case K_DELETE: {
            next();
            unary(e);
            if (e.kind == E_ENV) {
                // Deleting a bare name: the name constant goes into a register and DELETE uses
                // register 0, `this`, as the object.
                int kr = allocReg();
                emit(OP_LOADK, kr, 0, 0, e.key);
                freeReg(kr);
                e.key = emit(OP_DELETE, 0, 0, kr);
                e.kind = E_RELOC;
                return;
            }
            if (e.kind != E_FIELD) {
                error("can't delete an expression");
                return;
            }
            // The registers are freed before DELETE is emitted so its destination may reuse them.
            freeExp(e);
            e.key = emit(OP_DELETE, 0, e.reg, e.key, 0, e.keyK ? 2 : 0);
            e.kind = E_RELOC;
            return;
        }
        case T_INC:
        case T_DEC: {
            next();
            unary(e);
            prefixIncr(e, t == T_INC ? 1 : -1);
            return;
        }
        default:
            postfix(e);
        }
    }

    void unaryOp(ExpDesc &e, uint8_t op)
    {
        // The operand is put into a register and the result left pending for its destination.
        int r = toAnyReg(e);
        freeExp(e);
        e.key = emit(op, 0, r);
        e.kind = E_RELOC;
    }

    // ++x / --x: the value is the updated one.
    void prefixIncr(ExpDesc &e, int delta)
    {
        if (e.kind == E_LOCAL) {
            // The local is updated in place and stays the expression's value; delta travels as a
            // 16-bit two's complement value, so -1 is 0xFFFF.
            emit(OP_INC, e.reg, e.reg, (uint16_t)(int16_t)delta);
            return;
        }
        incrSlot(e, delta, false);
    }

    // Increment of a non-local slot; `post` makes the value the old one.
    void incrSlot(ExpDesc &e, int delta, bool post)
    {
        if (e.kind != E_FIELD && e.kind != E_UPVAL && e.kind != E_ENV) {
            error("can't '++' or '--' an expression");
            return;
        }
        // A copy of the slot is kept because e is overwritten with the result.
        ExpDesc slot = e;
        int res = -1;
        int t;
        // For a postfix operator res is allocated before t, so it sits lower and holds the old
        // value.
        if (post)
            res = allocReg();
        t = allocReg();
        if (slot.kind == E_FIELD)
            emit(OP_GET, t, slot.reg, slot.key, 0, slot.keyK ? 2 : 0);
        else if (slot.kind == E_UPVAL)
            emit(OP_GETUPVAL, t, slot.key);
        else
            emit(OP_GETENV, t, 0, 0, slot.key);
        if (res >= 0)
            emit(OP_MOVE, res, t);
        emit(OP_INC, t, t, (uint16_t)(int16_t)delta);
        if (slot.kind == E_FIELD)
            emit(OP_SET, slot.reg, slot.key, t, 0, slot.keyK ? 1 : 0);
        else if (slot.kind == E_UPVAL)
            emit(OP_SETUPVAL, slot.key, t);
        else
            emit(OP_SETENV, t, 0, 0, slot.key);
        // Move the result down to the lowest freed register.
        int val = res >= 0 ? res : t;
        // Frees run in reverse allocation order, t, res and then the slot's registers; for an
        // object in r2, a key in r3, res r4 and t r5 the result ends up in r2 via MOVE r2, r4.
        freeReg(t);
        if (res >= 0)
            freeReg(res);
        freeExp(slot);
        int r = allocReg();
        if (r != val)
            emit(OP_MOVE, r, val);
        e.kind = E_TEMP;
        e.reg = r;
    }

    void postfix(ExpDesc &e)
    {
        primary(e);
        for (;;) {
            if (failed())
                return;
            switch (tok()) {
            case '.': {
                next();
                SQString *name;
                if (tok() == K_CONSTRUCTOR) {
                    next();
                    name = ss->sConstructor;
                } else {
                    name = expectIdent();
                }
                // An enum member resolves at compile time into the constant; a name the enum lacks
                // is an error.
                if (e.kind == E_ENUM) {
                    HVal *c = tableFindStr(e.cv._unVal.pTable, name);
                    if (!c) {
                        error("invalid enum member '%s'", name->data);
                        return;
                    }
                    e.kind = E_CONST;
                    e.cv = *c;
                    break;
                }
                // The base flag makes call() pass the current `this` as receiver instead of
                // preparing a method call on the base object.
                bool isBase = e.kind == E_BASE;
                int r = toAnyReg(e);
                fieldOf(e, r, name);
                e.baseObj = isBase;
                break;
            }
            case '[': {
                // A `[` on a new line starts a new statement, such as an array literal, rather
                // than indexing the previous line's value.
                if (newlineBefore())
                    return;
                next();
                bool isBase = e.kind == E_BASE;
                int r = toAnyReg(e);
                ExpDesc k;
                expression(k);
                bool kk;
                int kr = toRK(k, &kk);
                expect(']');
                e.kind = E_FIELD;
                e.reg = r;
                e.key = kr;
                e.keyK = kk;
                e.baseObj = isBase;
                break;
            }
            case '(':
                call(e);
                break;
            case T_INC:
            case T_DEC: {
                if (newlineBefore())
                    return;
                int delta = tok() == T_INC ? 1 : -1;
                next();
                // Postfix on a local copies the old value into a temporary before incrementing;
                // postIncAt lets discardedExpression drop that MOVE when the value is unused, as
                // in `i++;`.
                if (e.kind == E_LOCAL) {
                    int r = allocReg();
                    postIncAt = emit(OP_MOVE, r, e.reg);
                    emit(OP_INC, e.reg, e.reg, (uint16_t)(int16_t)delta);
                    e.kind = E_TEMP;
                    e.reg = r;
                } else {
                    incrSlot(e, delta, true);
                }
                // Nothing can follow a postfix increment, so the suffix loop ends here.
                return;
            }
            default:
                return;
            }
        }
    }

    void call(ExpDesc &e)
    {
        next(); // (
        int base;
        // For obj.m() a single PREPCALL fills both base registers from the object and the key.
        if (e.kind == E_FIELD && !e.baseObj) {
            freeExp(e);
            base = allocReg();
            allocReg();
            emit(OP_PREPCALL, base, e.reg, e.key, 0, e.keyK ? 2 : 0);
        } else if (e.kind == E_ENV) {
            base = allocReg();
            allocReg();
            emit(OP_PREPENV, base, 0, 0, e.key);
        } else {
            // Any other callee goes into base, and register 0 (`this`) is copied in as the
            // receiver.
            base = toNextReg(e);
            int t = allocReg();
            emit(OP_MOVE, t, 0);
        }
        // The count includes the receiver, so `f(a, b)` calls with nargs 3.
        int nargs = 1;
        while (tok() != ')' && !failed()) {
            int r = allocReg();
            ExpDesc a;
            expression(a);
            discharge(a);
            freeExp(a);
            toReg(a, r);
            // freeReg is reset after each argument so the next argument lands right after it,
            // keeping arguments contiguous.
            fs->freeReg = r + 1;
            nargs++;
            // Anything other than `,` or `)` after an argument is reported as a missing `)`.
            if (tok() == ',')
                next();
            else if (tok() != ')')
                expect(')');
        }
        expect(')');
        emit(OP_CALL, base, nargs);
        fs->freeReg = base + 1;
        e.kind = E_TEMP;
        e.reg = base;
    }

    void primary(ExpDesc &e)
    {
        // Resetting e clears fields such as baseObj and keyK left from earlier use.
        e = ExpDesc();
        switch (tok()) {
        case T_INT:
            e.kind = E_CONST;
            e.cv = mkInt(lx.ival);
            next();
            return;
        case T_FLOAT:
            e.kind = E_CONST;
            e.cv = mkFloat(lx.fval);
            next();
            return;
        case T_STRING:
            e.kind = E_CONST;
            e.cv = mkObj(OT_STRING, lx.sval);
            next();
            return;
        case K_NULL:
            e.kind = E_CONST;
            e.cv = mkNull();
            next();
            return;
        case K_TRUE:
        case K_FALSE:
            e.kind = E_CONST;
            e.cv = mkBool(tok() == K_TRUE);
            next();
            return;
        case K_LINE:
            e.kind = E_CONST;
            // __LINE__ is the line of this token, fixed at compile time.
            e.cv = mkInt(lx.tokLine);
            next();
            return;
        case K_FILE:
            e.kind = E_CONST;
            e.cv = mkObj(OT_STRING, source);
            next();
            return;
        case K_THIS:
            // `this` is always register 0, declared first by openFunction.
            e.kind = E_LOCAL;
            e.reg = 0;
            next();
            return;
        case K_BASE:
            e.kind = E_BASE;
            next();
            return;
        case T_IDENT: {
            SQString *name = lx.sval;
            next();
            resolveName(name, e);
            return;
        }
        case T_DCOLON: {
            // `::name` is a field of the root table loaded into a new register.
            next();
            SQString *name = expectIdent();
            int r = allocReg();
            emit(OP_LOADROOT, r);
            fieldOf(e, r, name);
            return;
        }
        case '(':
            next();
            expression(e);
            expect(')');
            if (e.kind == E_LOCAL) { // a parenthesised local is a value, not a slot
                int r = allocReg();
                emit(OP_MOVE, r, e.reg);
                e.kind = E_TEMP;
                e.reg = r;
            }
            return;
        case '[':
            arrayLiteral(e);
            return;
        case '{':
            tableLiteral(e);
            return;
        case K_FUNCTION:
            next();
            // Function expressions have no name; a lambda written with `@` has an expression for
            // its body.
            functionExp(e, nullptr, false);
            return;
        case '@':
            next();
            functionExp(e, nullptr, true);
            return;
        case K_CLASS:
            next();
            classExp(e);
            return;
        default: {
            error("expression expected");
            e.kind = E_CONST;
            e.cv = mkNull();
            return;
        }
        }
    }

    void arrayLiteral(ExpDesc &e)
    {
        next(); // [
        int r = allocReg();
        int at = emit(OP_NEWARRAY, r, 0, 0, 0);
        int n = 0;
        while (tok() != ']' && !failed()) {
            ExpDesc item;
            expression(item);
            bool k;
            int vr = toRK(item, &k);
            if (!k)
                freeReg(vr);
            emit(OP_APPEND, r, vr, 0, 0, k ? 1 : 0);
            n++;
            if (tok() == ',')
                next();
        }
        expect(']');
        fs->proto->code[at].d = n;
        e.kind = E_TEMP;
        e.reg = r;
    }

    void slotValue(int tableReg, ExpDesc &key, ExpDesc &val, uint8_t op, int attrReg, bool isStatic)
    {
        bool kk, vk;
        int kr, vr;
        if (op == OP_NEWMEMBER) {
            kr = toAnyReg(key);
            vr = toAnyReg(val);
            kk = vk = false;
        } else {
            kr = toRK(key, &kk);
            vr = toRK(val, &vk);
        }
        if (op == OP_NEWMEMBER)
            emit(OP_NEWMEMBER, tableReg, kr, vr, attrReg, isStatic ? 4 : 0);
        else
            emit(OP_NEWSLOT, tableReg, kr, vr, 0, (kk ? 1 : 0) | (vk ? 2 : 0));
        if (!vk)
            freeReg(vr);
        if (!kk)
            freeReg(kr);
    }

    void tableLiteral(ExpDesc &e)
    {
        next(); // {
        int r = allocReg();
        int at = emit(OP_NEWTABLE, r, 0, 0, 0);
        int n = 0;
        while (tok() != '}' && !failed()) {
            ExpDesc key, val;
            if (tok() == K_FUNCTION) {
                next();
                SQString *name = expectIdent();
                key.kind = E_CONST;
                key.cv = mkObj(OT_STRING, name);
                bool kk;
                int kr = toRK(key, &kk);
                // The member function is named after its key and stored by NEWSLOT with its value
                // in a register.
                functionExp(val, name, false);
                int vr = toAnyReg(val);
                emit(OP_NEWSLOT, r, kr, vr, 0, kk ? 1 : 0);
                freeReg(vr);
                if (!kk)
                    freeReg(kr);
            } else {
                if (tok() == '[') {
                    next();
                    expression(key);
                    expect(']');
                    expect('=');
                } else if (tok() == T_STRING) {
                    key.kind = E_CONST;
                    key.cv = mkObj(OT_STRING, lx.sval);
                    next();
                    if (!accept(':'))
                        expect('=');
                } else {
                    SQString *name = expectIdent();
                    key.kind = E_CONST;
                    key.cv = mkObj(OT_STRING, name);
                    expect('=');
                }
                bool kk;
                int kr = toRK(key, &kk);
                expression(val);
                bool vk;
                int vr = toRK(val, &vk);
                emit(OP_NEWSLOT, r, kr, vr, 0, (kk ? 1 : 0) | (vk ? 2 : 0));
                if (!vk)
                    freeReg(vr);
                if (!kk)
                    freeReg(kr);
            }
            n++;
            if (tok() == ',')
                next();
        }
        expect('}');
        fs->proto->code[at].d = n;
        e.kind = E_TEMP;
        e.reg = r;
    }

    // Attribute table `</ key = value, ... />` into a new register.
    int attributes()
    {
        next(); // </
        int r = allocReg();
        emit(OP_NEWTABLE, r, 0, 0, 0);
        while (tok() != T_ATTR_CLOSE && !failed()) {
            SQString *name = expectIdent();
            ExpDesc key;
            key.kind = E_CONST;
            key.cv = mkObj(OT_STRING, name);
            ExpDesc val;
            if (accept('=')) {
                // Values are parsed with ternary(), which excludes assignment; a name with no
                // value gets null.
                ternary(val);
            } else {
                val.kind = E_CONST;
                val.cv = mkNull();
            }
            bool kk, vk;
            int kr = toRK(key, &kk);
            int vr = toRK(val, &vk);
            emit(OP_NEWSLOT, r, kr, vr, 0, (kk ? 1 : 0) | (vk ? 2 : 0));
            if (!vk)
                freeReg(vr);
            if (!kk)
                freeReg(kr);
            if (tok() == ',')
                next();
        }
        expect(T_ATTR_CLOSE);
        return r;
    }

    void classExp(ExpDesc &e)
    {
        int baseReg = kNoReg;
        int attrReg = kNoReg;
        int dst = allocReg();
        if (accept(K_EXTENDS)) {
            ExpDesc b;
            ternary(b);
            discharge(b);
            freeExp(b);
            baseReg = allocReg();
            toReg(b, baseReg);
        }
        if (tok() == T_ATTR_OPEN)
            attrReg = attributes();
        emit(OP_CLASS, dst, baseReg, attrReg);
        if (attrReg != kNoReg)
            freeReg(attrReg);
        if (baseReg != kNoReg)
            freeReg(baseReg);
        expect('{');
        while (tok() != '}' && !failed()) {
            // With no attributes, -1 truncates to 0xFFFF in the 16-bit operand, the same value as
            // kNoReg.
            int mAttr = -1;
            if (tok() == T_ATTR_OPEN)
                mAttr = attributes();
            bool isStatic = accept(K_STATIC);
            ExpDesc key, val;
            if (tok() == K_FUNCTION || tok() == K_CONSTRUCTOR) {
                SQString *name;
                if (tok() == K_CONSTRUCTOR) {
                    next();
                    name = ss->sConstructor;
                } else {
                    next();
                    name = expectIdent();
                }
                key.kind = E_CONST;
                key.cv = mkObj(OT_STRING, name);
                // NEWMEMBER only takes registers, so the key constant is loaded into one.
                int kr = toNextReg(key);
                functionExp(val, name, false);
                int vr = toAnyReg(val);
                emit(OP_NEWMEMBER, dst, kr, vr, mAttr, isStatic ? 4 : 0);
                freeReg(vr);
                freeReg(kr);
            } else {
                if (tok() == '[') {
                    next();
                    expression(key);
                    expect(']');
                } else {
                    SQString *name = expectIdent();
                    key.kind = E_CONST;
                    key.cv = mkObj(OT_STRING, name);
                }
                expect('=');
                int kr = toNextReg(key);
                expression(val);
                int vr = toAnyReg(val);
                emit(OP_NEWMEMBER, dst, kr, vr, mAttr, isStatic ? 4 : 0);
                freeExp(val);
                freeReg(kr);
            }
            if (mAttr >= 0)
                freeReg(mAttr);
            // `;` or `,` between members is optional.
            if (tok() == ';' || tok() == ',')
                next();
        }
        expect('}');
        e.kind = E_TEMP;
        e.reg = dst;
    }

    // ----------------------------------------------------------------------------------------
    // Functions

    void openFunction(FuncState &f, SQString *name)
    {
        f.parent = fs;
        f.proto = protoNew(ss);
        f.proto->name = name;
        f.proto->source = source;
        f.freeReg = 0;
        f.trapDepth = 0;
        if (fs)
            fs->proto->protos.push_back(f.proto);
        fs = &f;
        declareLocal(strNew(ss, "this"));
    }

    // Ends the function with the return reached by falling off its end, on endLine.
    void closeFunction(int endLine)
    {
        markLine(endLine, true);
        // The implicit return at the end carries the closing line, not the line of the last
        // consumed token.
        emit(OP_RETURN, 0, 0);
        fs->proto->lines.back() = endLine;
        // Locals still active at the end get their debug range closed at the final pc.
        for (LocalVar &lv : fs->actives)
            if (lv.infoIdx >= 0 && fs->proto->locals[lv.infoIdx].endPc < 0)
                fs->proto->locals[lv.infoIdx].endPc = pc();
        // Every function reserves at least two registers.
        if (fs->proto->maxStack < 2)
            fs->proto->maxStack = 2;
        fs = fs->parent;
    }

    // Parses `(params) body` (or `(params) expr` for lambdas) into a closure expression.
    void functionExp(ExpDesc &e, SQString *name, bool lambda)
    {
        FuncState *parent = fs;
        FuncState f;
        openFunction(f, name);
        // The index of the prototype openFunction has just appended to the parent.
        int protoIdx = (int)parent->proto->protos.size() - 1;
        expect('(');
        int firstDefault = -1;
        int ndefaults = 0;
        while (tok() != ')' && !failed()) {
            // `...` must be the last parameter and cannot follow defaults.
            if (tok() == T_VARARGS) {
                if (ndefaults > 0)
                    error("function with default parameters cannot have variable number of "
                          "parameters");
                next();
                fs->proto->varargs = true;
                if (tok() != ')')
                    error("expected ')'");
                break;
            }
            SQString *pname = expectIdent();
            if (findLocal(fs, pname) >= 0)
                error("function parameter '%s' already declared", pname->data);
            declareLocal(pname);
            fs->proto->nparams++;
            if (accept('=')) {
                // Default values are evaluated where the function is created.
                fs = parent;
                int r = allocReg();
                if (firstDefault < 0)
                    firstDefault = r;
                ExpDesc d;
                expression(d);
                discharge(d);
                freeExp(d);
                toReg(d, r);
                fs->freeReg = r + 1;
                fs = &f;
                ndefaults++;
            } else if (ndefaults > 0) {
                error("expected '='");
            }
            if (tok() == ',')
                next();
            else if (tok() != ')')
                error("expected ')' or ','");
        }
        expect(')');
        fs->proto->ndefaults = ndefaults;
        // With varargs, vargv is the next local after the parameters.
        if (fs->proto->varargs)
            declareLocal(strNew(ss, "vargv"));
        fs->proto->firstLine = lx.tokLine;
        if (lambda) {
            ExpDesc r;
            expression(r);
            int rr = toAnyReg(r);
            emit(OP_RETURN, rr, 1);
        } else {
            statement();
        }
        closeFunction(lx.prevLine);
        // The default value registers are released, and OP_CLOSURE reads them starting at b.
        if (firstDefault >= 0)
            fs->freeReg = firstDefault;
        // b is the first default register, 0 when there are none; d indexes the parent's protos.
        e.key = emit(OP_CLOSURE, 0, firstDefault < 0 ? 0 : firstDefault, 0, protoIdx);
        e.kind = E_RELOC;
    }

    // ----------------------------------------------------------------------------------------
    // Statements

    void statement()
    {
        if (failed())
            return;
        if (!enter()) {
            leave();
            return;
        }
        markLine(lx.tokLine, false);
        switch (tok()) {
        case ';':
            next();
            break;
        case '{': {
            next();
            int n = nactive();
            while (tok() != '}' && !failed())
                statement();
            expect('}');
            // Locals declared in the block end with it.
            leaveScope(n);
            break;
        }
        case K_IF:
            ifStatement();
            break;
        case K_WHILE:
            whileStatement();
            break;
        case K_DO:
            doWhileStatement();
            break;
        case K_FOR:
            forStatement();
            break;
        case K_FOREACH:
            foreachStatement();
            break;
        case K_SWITCH:
            switchStatement();
            break;
        case K_LOCAL:
            localStatement();
            break;
        case K_RETURN:
        case K_YIELD: {
            bool isYield = tok() == K_YIELD;
            next();
            if (isYield)
                fs->proto->generator = true;
            if (!endOfStatement()) {
                ExpDesc e;
                expression(e);
                int r = toAnyReg(e);
                emit(isYield ? OP_YIELD : OP_RETURN, r, 1);
                freeExp(e);
            } else {
                emit(isYield ? OP_YIELD : OP_RETURN, 0, 0);
            }
            endStatement();
            break;
        }
        case K_BREAK:
        case K_CONTINUE:
            breakContinue(tok() == K_BREAK);
            break;
        case K_FUNCTION:
            functionStatement();
            break;
        case K_CLASS:
            classStatement();
            break;
        case K_ENUM:
            enumStatement();
            break;
        case K_CONST:
            constStatement();
            break;
        case K_TRY:
            tryStatement();
            break;
        case K_THROW: {
            next();
            ExpDesc e;
            expression(e);
            int r = toAnyReg(e);
            emit(OP_THROW, r);
            freeExp(e);
            endStatement();
            break;
        }
        default:
            discardedExpression();
            endStatement();
            break;
        }
        fs->freeReg = nactive();
        leave();
    }

    // Emits a jump taken when `e` is false, fusing a comparison into the jump.
    int condJumpFalse(ExpDesc &e)
    {
        discharge(e);
        if (e.kind == E_RELOC) {
            Instr &i = fs->proto->code[e.key];
            int kind = -1;
            switch (i.op) {
            case OP_EQ:
                kind = CMP_EQ;
                break;
            case OP_NE:
                kind = CMP_NE;
                break;
            case OP_LT:
                kind = CMP_LT;
                break;
            case OP_LE:
                kind = CMP_LE;
                break;
            case OP_GT:
                kind = CMP_GT;
                break;
            case OP_GE:
                kind = CMP_GE;
                break;
            default:
                break;
            }
            // Fusion only applies when the comparison is the last instruction emitted; it is
            // rewritten in place into a JCMP whose a is the comparison kind and whose d becomes
            // the jump taken when false: `if (a < b)` gives one JCMP CMP_LT.
            if (kind >= 0 && e.key == pc() - 1) {
                i.op = OP_JCMP;
                i.a = (uint16_t)kind;
                return e.key;
            }
        }
        // A constant that is true needs no jump and yields -1; a false constant is still loaded
        // and tested with JMPF.
        if (e.kind == E_CONST && !isFalse(e.cv))
            return -1; // always true: no jump
        int r = toAnyReg(e);
        freeExp(e);
        return emit(OP_JMPF, r);
    }
    int condition()
    {
        expect('(');
        ExpDesc e;
        expression(e);
        expect(')');
        int j = condJumpFalse(e);
        // Temporaries of the condition are released before the body is compiled.
        fs->freeReg = nactive();
        return j;
    }

    void ifStatement()
    {
        next();
        int jf = condition();
        int n = nactive();
        statement();
        leaveScope(n);
        if (tok() == K_ELSE) {
            next();
            // The then-branch ends with a jump over the else-branch, and the false jump lands at
            // the else-branch.
            int jend = emitJump(OP_JMP);
            if (jf >= 0)
                patchHere(jf);
            statement();
            leaveScope(n);
            patchHere(jend);
        } else if (jf >= 0) {
            patchHere(jf);
        }
    }

    void beginLoop(LoopCtx &ctx, bool isSwitch)
    {
        ctx.nactive = nactive();
        ctx.trapDepth = fs->trapDepth;
        ctx.isSwitch = isSwitch;
        ctx.hasContinueTarget = !isSwitch;
        fs->loops.push_back(&ctx);
    }
    void endLoop(LoopCtx &ctx, int continueTarget, int breakTarget)
    {
        for (int j : ctx.breaks)
            patchTo(j, breakTarget);
        for (int j : ctx.continues)
            patchTo(j, continueTarget);
        fs->loops.pop_back();
    }

    void breakContinue(bool isBreak)
    {
        next();
        LoopCtx *ctx = nullptr;
        for (int i = (int)fs->loops.size() - 1; i >= 0; i--) {
            if (isBreak || !fs->loops[i]->isSwitch) {
                ctx = fs->loops[i];
                break;
            }
        }
        if (!ctx) {
            error(isBreak ? "'break' has to be in a loop block"
                          : "'continue' has to be in a loop block");
            return;
        }
        // Traps pushed by try statements inside the loop are popped before jumping out.
        if (fs->trapDepth > ctx->trapDepth)
            emit(OP_POPTRAP, fs->trapDepth - ctx->trapDepth);
        // Locals declared inside the loop are closed at the jump, whether or not they were
        // captured.
        if (nactive() > ctx->nactive)
            emit(OP_CLOSE, ctx->nactive);
        int j = emitJump(OP_JMP);
        (isBreak ? ctx->breaks : ctx->continues).push_back(j);
        endStatement();
    }

    // Closes a loop whose condition starts at condPc: when the condition compiled to a single
    // fused comparison jf, the loop ends with the same comparison jumping back when it holds
    // (one dispatch per iteration less); otherwise with a jump back to the condition.
    void loopBack(int condPc, int jf)
    {
        if (jf >= 0 && jf == condPc && fs->proto->code[jf].op == OP_JCMP) {
            Instr back = fs->proto->code[jf];
            // The copy gets k bit 8 and jumps to the instruction after the original JCMP, the
            // start of the body: a JCMP at 10 copied to 30 gets d = 11 - 31 = -20.
            back.k |= 8;
            back.d = (jf + 1) - (pc() + 1);
            fs->proto->code.push_back(back);
            fs->proto->lines.push_back(lx.prevLine);
            return;
        }
        jumpBack(condPc);
    }

    void whileStatement()
    {
        next();
        int start = pc();
        int jf = condition();
        LoopCtx ctx;
        beginLoop(ctx, false);
        int n = nactive();
        statement();
        leaveScope(n);
        loopBack(start, jf);
        if (jf >= 0)
            patchHere(jf);
        endLoop(ctx, start, pc());
    }

    void doWhileStatement()
    {
        next();
        int start = pc();
        LoopCtx ctx;
        beginLoop(ctx, false);
        int n = nactive();
        statement();
        leaveScope(n);
        expect(K_WHILE);
        int contTarget = pc();
        int jf = condition();
        jumpBack(start);
        if (jf >= 0)
            patchHere(jf);
        endLoop(ctx, contTarget, pc());
        // The `;` after the closing parenthesis is optional.
        endStatementOpt();
    }
    void endStatementOpt()
    {
        if (tok() == ';')
            next();
    }

    void forStatement()
    {
        next();
        expect('(');
        int n = nactive();
        if (tok() == K_LOCAL)
            localStatement(false);
        else if (tok() != ';')
            expressionList();
        expect(';');
        int condPc = pc();
        int jf = -1;
        if (tok() != ';') {
            ExpDesc c;
            expression(c);
            jf = condJumpFalse(c);
            fs->freeReg = nactive();
        }
        expect(';');
        int incrStart = pc();
        if (tok() != ')')
            expressionList();
        expect(')');
        // Move the increment code after the body.
        std::vector<Instr> incr(fs->proto->code.begin() + incrStart, fs->proto->code.end());
        std::vector<int> incrLines(fs->proto->lines.begin() + incrStart, fs->proto->lines.end());
        fs->proto->code.resize(incrStart);
        fs->proto->lines.resize(incrStart);
        LoopCtx ctx;
        beginLoop(ctx, false);
        int nb = nactive();
        statement();
        leaveScope(nb);
        // continue lands on the moved increment, so it still runs before the condition.
        int contTarget = pc();
        fs->proto->code.insert(fs->proto->code.end(), incr.begin(), incr.end());
        fs->proto->lines.insert(fs->proto->lines.end(), incrLines.begin(), incrLines.end());
        loopBack(condPc, jf);
        if (jf >= 0)
            patchHere(jf);
        endLoop(ctx, contTarget, pc());
        leaveScope(n);
    }

    // An expression whose value is not used.
    void discardedExpression()
    {
        ExpDesc e;
        discardNext = true;
        postIncAt = -1;
        expression(e);
        discardNext = false;
        // The pattern `MOVE r, local; INC local` with r as the result: the old-value copy is
        // erased and only the increment stays.
        if (e.kind == E_TEMP && postIncAt >= 0 && postIncAt == pc() - 2 &&
            fs->proto->code[postIncAt].a == e.reg) {
            fs->proto->code.erase(fs->proto->code.begin() + postIncAt);
            fs->proto->lines.erase(fs->proto->lines.begin() + postIncAt);
        } else {
            discharge(e);
            if (e.kind == E_RELOC)
                toNextReg(e); // the pending instruction still runs (it may raise an error)
        }
        freeExp(e);
        fs->freeReg = nactive();
    }

    void expressionList()
    {
        for (;;) {
            discardedExpression();
            if (tok() != ',' || failed())
                break;
            next();
        }
    }

    void foreachStatement()
    {
        next();
        expect('(');
        SQString *n1 = expectIdent();
        SQString *n2 = nullptr;
        if (accept(','))
            n2 = expectIdent();
        expect(K_IN);
        int n = nactive();
        ExpDesc c;
        expression(c);
        expect(')');
        discharge(c);
        freeExp(c);
        // The container goes right after the current locals, the register the first hidden local
        // will take.
        fs->freeReg = nactive();
        int cont = allocReg();
        toReg(c, cont);
        fs->freeReg = cont;
        declareLocal(hiddenName(), true); // container
        declareLocal(hiddenName(), true); // iterator state
        emit(OP_LOADNULL, cont + 1, 1);
        int keyReg = n2 ? declareLocal(n1) : declareLocal(hiddenName(), true);
        int valReg = declareLocal(n2 ? n2 : n1);
        (void)keyReg;
        (void)valReg;
        // OP_FOREACH heads each iteration, and its d, patched below, leaves the loop; continue
        // also goes back to it.
        int loop = emit(OP_FOREACH, cont, 0, 0, 0);
        LoopCtx ctx;
        beginLoop(ctx, false);
        int nb = nactive();
        statement();
        leaveScope(nb);
        // Closing key and value each iteration gives every closure made in the body its own copy.
        if (fs->actives[keyReg].captured || fs->actives[valReg].captured)
            emit(OP_CLOSE, keyReg);
        jumpBack(loop);
        patchHere(loop);
        endLoop(ctx, loop, pc());
        leaveScope(n);
    }

    void switchStatement()
    {
        next();
        expect('(');
        ExpDesc e;
        expression(e);
        expect(')');
        expect('{');
        int n = nactive();
        discharge(e);
        freeExp(e);
        fs->freeReg = n;
        int sw = allocReg();
        toReg(e, sw);
        fs->freeReg = sw;
        declareLocal(hiddenName(), true);
        LoopCtx ctx;
        beginLoop(ctx, true);
        int testJump = -1, fallJump = -1;
        while (tok() == K_CASE && !failed()) {
            if (testJump >= 0)
                patchHere(testJump);
            next();
            ExpDesc c;
            expression(c);
            bool k;
            int cr = toRK(c, &k);
            if (!k)
                freeReg(cr);
            // The constant mode bit 2 marks the case value operand c; d is patched to the next
            // test.
            testJump = emit(OP_JCMP, CMP_EQ, sw, cr, 0, k ? 2 : 0);
            expect(':');
            if (fallJump >= 0)
                patchHere(fallJump);
            int nb = nactive();
            while (tok() != K_CASE && tok() != K_DEFAULT && tok() != '}' && !failed())
                statement();
            leaveScope(nb);
            fallJump = emitJump(OP_JMP);
        }
        if (testJump >= 0)
            patchHere(testJump);
        if (tok() == K_DEFAULT) {
            next();
            expect(':');
            if (fallJump >= 0)
                patchHere(fallJump);
            fallJump = -1;
            int nb = nactive();
            // A case or a second default after default is an error: expected '}'.
            while (tok() != '}' && tok() != K_CASE && tok() != K_DEFAULT && !failed())
                statement();
            leaveScope(nb);
        }
        expect('}');
        if (fallJump >= 0)
            patchHere(fallJump);
        // break lands after the switch; continue never targets a switch, so both targets are the
        // end.
        endLoop(ctx, pc(), pc());
        leaveScope(n);
    }

    void localStatement(bool endStmt = true)
    {
        next();
        if (tok() == K_FUNCTION) {
            next();
            SQString *name = expectIdent();
            int r = declareLocal(name);
            ExpDesc f;
            functionExp(f, name, false);
            toReg(f, r);
            fs->freeReg = nactive();
            return;
        }
        for (;;) {
            SQString *name = expectIdent();
            // The value is computed into the next free register and then declared there, so `local
            // a = 1, b = 2` puts a and b in consecutive registers.
            int r = allocReg();
            if (accept('=')) {
                ExpDesc e;
                expression(e);
                discharge(e);
                freeExp(e);
                toReg(e, r);
            } else {
                emit(OP_LOADNULL, r, 1);
            }
            fs->freeReg = r;
            // Declaring after the initialiser makes `local x = x` read the x in scope before this
            // statement.
            declareLocal(name);
            if (tok() != ',' || failed())
                break;
            next();
        }
        if (endStmt)
            endStatement();
    }

    void functionStatement()
    {
        next();
        SQString *name = expectIdent();
        ExpDesc target;
        target.kind = E_LOCAL;
        target.reg = 0;
        // function a::b::c() assigns into a.b (a resolved like any identifier)
        bool first = true;
        while (tok() == T_DCOLON && !failed()) {
            next();
            if (first)
                resolveName(name, target);
            else {
                int r = toAnyReg(target);
                fieldOf(target, r, name);
            }
            first = false;
            name = expectIdent();
        }
        int objReg = toAnyReg(target);
        ExpDesc key;
        key.kind = E_CONST;
        key.cv = mkObj(OT_STRING, name);
        bool kk;
        int kr = toRK(key, &kk);
        ExpDesc f;
        functionExp(f, name, false);
        int fr = toAnyReg(f);
        emit(OP_NEWSLOT, objReg, kr, fr, 0, kk ? 1 : 0);
        fs->freeReg = nactive();
    }

    void classStatement()
    {
        next();
        if (tok() != T_IDENT) {
            error("invalid class name");
            return;
        }
        SQString *name = expectIdent();
        ExpDesc target;
        target.kind = E_LOCAL;
        target.reg = 0;
        bool first = true;
        while (tok() == '.' && !failed()) {
            next();
            if (first)
                resolveName(name, target);
            else {
                int r = toAnyReg(target);
                fieldOf(target, r, name);
            }
            first = false;
            name = expectIdent();
        }
        int objReg = toAnyReg(target);
        ExpDesc key;
        key.kind = E_CONST;
        key.cv = mkObj(OT_STRING, name);
        bool kk;
        int kr = toRK(key, &kk);
        ExpDesc c;
        classExp(c);
        // classExp always leaves its result in a register, read here straight from c.reg.
        emit(OP_NEWSLOT, objReg, kr, c.reg, 0, kk ? 1 : 0);
        fs->freeReg = nactive();
    }

    bool constValue(Value *out)
    {
        bool neg = false;
        if (tok() == '-') {
            neg = true;
            next();
        }
        switch (tok()) {
        case T_INT:
            *out = mkInt(neg ? (SQInteger)(0u - (uint32_t)lx.ival) : lx.ival);
            break;
        case T_FLOAT:
            *out = mkFloat(neg ? -lx.fval : lx.fval);
            break;
        case T_STRING:
            if (neg)
                error("scalar expected : integer, float");
            *out = mkObj(OT_STRING, lx.sval);
            break;
        case K_TRUE:
        case K_FALSE:
            *out = mkBool(tok() == K_TRUE);
            break;
        default:
            error("scalar expected : integer, float, or string");
            return false;
        }
        next();
        return true;
    }

    void constStatement()
    {
        next();
        SQString *name = expectIdent();
        expect('=');
        Value val;
        if (!constValue(&val))
            return;
        if (ss->constTable._type == OT_TABLE)
            tableSet(ss, ss->constTable._unVal.pTable, mkObj(OT_STRING, name), val);
        endStatement();
    }

    void enumStatement()
    {
        next();
        SQString *name = expectIdent();
        SQTable *t = tableNew(ss, 0);
        // keep the table reachable while it is filled
        if (ss->constTable._type == OT_TABLE)
            tableSet(ss, ss->constTable._unVal.pTable, mkObj(OT_STRING, name), mkObj(OT_TABLE, t));
        expect('{');
        // Only members without a value take (and advance) the counter; an explicit value
        // does not move it.
        SQInteger next_ = 0;
        while (tok() != '}' && !failed()) {
            SQString *key = expectIdent();
            Value val;
            if (accept('=')) {
                if (!constValue(&val))
                    return;
            } else {
                val = mkInt(next_);
                // The counter advances through unsigned 32-bit addition.
                next_ = (SQInteger)((uint32_t)next_ + 1u);
            }
            tableSet(ss, t, mkObj(OT_STRING, key), val);
            if (tok() == ',')
                next();
        }
        expect('}');
    }

    void tryStatement()
    {
        next();
        // At statement start freeReg equals nactive(), so target is the register the catch
        // variable is declared in after leaveScope(n).
        int target = fs->freeReg;
        // The register is not allocated, so the frame size is raised by hand.
        if (target + 1 > fs->proto->maxStack)
            fs->proto->maxStack = target + 1;
        int trap = emit(OP_PUSHTRAP, target, 0, 0, 0);
        fs->trapDepth++;
        int n = nactive();
        statement();
        leaveScope(n);
        fs->trapDepth--;
        emit(OP_POPTRAP, 1);
        int jend = emitJump(OP_JMP);
        patchHere(trap);
        expect(K_CATCH);
        expect('(');
        SQString *name = expectIdent();
        expect(')');
        declareLocal(name);
        statement();
        leaveScope(n);
        patchHere(jend);
    }
};

} // namespace

bool sqCompile(SQVM *v, const char *src, size_t len, const char *sourceName, bool raiseError,
               Value *outClosure)
{
    SQShared *ss = v->ss;
    Compiler *c = new Compiler;
    c->v = v;
    c->ss = ss;
    c->source = strNew(ss, sourceName ? sourceName : "unnamedbuffer");
    lexInit(&c->lx, ss, src, len);
    FuncState top;
    c->lineMarks = ss->debugInfo;
    c->openFunction(top, strNew(ss, "main"));
    top.proto->firstLine = c->lx.tokLine;
    top.proto->varargs = true;
    c->declareLocal(strNew(ss, "vargv"));
    while (c->tok() != T_EOF && !c->failed())
        c->statement();
    if (!c->failed() && c->lx.tok != T_EOF)
        c->error("unexpected token");
    SQFunctionProto *proto = top.proto;
    // The function is closed even after an error, which restores fs to null.
    c->closeFunction(c->lx.line);
    bool ok = !c->failed();
    if (!ok) {
        v->lastError = mkStr(ss, c->lx.error.c_str());
        if (raiseError && ss->compilerErrorFn)
            ss->compilerErrorFn(v, c->lx.error.c_str(), c->source->data, c->lx.errLine,
                                c->lx.errCol);
    } else {
        *outClosure = mkObj(OT_CLOSURE, closureNew(ss, proto));
    }
    delete c;
    return ok;
}
