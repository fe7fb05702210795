// The C API as hosts and plug-ins use it: type codes, native classes registered like the
// host's sq_register_class, calls, errors, stack infos, references and release hooks.
#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Everything the VM prints, through both the print and the error function, gathered for the tests
// to compare.
std::string s_printed;

// Formats into a 4096-byte buffer and appends it; longer output is cut at the buffer's end by
// vsnprintf.
__attribute__((format(printf, 2, 3))) void collect(HSQUIRRELVM, const SQChar *fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s_printed += buf;
}

// One VM per test: opening clears the collected output, so each test sees only its own printing.
struct Vm {
    HSQUIRRELVM v;
    Vm()
    {
        s_printed.clear();
        // 1024 is the initial stack size.
        v = sq_open(1024);
        sq_setprintfunc(v, collect, collect);
    }
    ~Vm() { sq_close(v); }
    // Compiles and runs src with the root table as `this`; false on any error.
    bool run(const char *src)
    {
        // SQTrue sends compile errors to the compiler's error handler, when one is set.
        if (SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "test", SQTrue)))
            return false;
        // The compiled closure is on top; the root table pushed after it is the single argument,
        // `this`.
        sq_pushroottable(v);
        bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        // Pops the closure, so a run leaves the stack as it found it.
        sq_pop(v, 1);
        return ok;
    }
    // Pushes the last error, copies it out as a string and pops it again.
    std::string lastError()
    {
        sq_getlasterror(v);
        const SQChar *s = "";
        sq_getstring(v, -1, &s);
        std::string r = s;
        sq_pop(v, 1);
        return r;
    }
};

// Only its address matters: it is the type tag of Counter instances.
int s_counterTag;
int s_released;

// Frees the int the constructor made and counts the release; the size argument is unused.
SQInteger counter_release(SQUserPointer p, SQInteger)
{
    delete (int *)p;
    s_released++;
    return 1;
}

// Slot 1 is the instance; a second slot, when there, is the starting value, otherwise the counter
// starts at 0.
SQInteger counter_constructor(HSQUIRRELVM v)
{
    SQInteger start = 0;
    if (sq_gettop(v) > 1)
        sq_getinteger(v, 2, &start);
    sq_setinstanceup(v, 1, new int(start));
    // The hook ties the int's lifetime to the instance, so dropping the instance frees it.
    sq_setreleasehook(v, 1, counter_release);
    return 0;
}

SQInteger counter_add(HSQUIRRELVM v)
{
    SQUserPointer p;
    // Fails for any instance whose class has a different type tag, as when the method is moved to
    // another class.
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &s_counterTag)))
        return sq_throwerror(v, "not a counter");
    SQInteger n;
    // The parameter mask has already required a number in slot 2.
    sq_getinteger(v, 2, &n);
    *(int *)p += n;
    sq_pushinteger(v, *(int *)p);
    return 1;
}

SQInteger where_am_i(HSQUIRRELVM v)
{
    SQStackInfos si;
    std::string out;
    // Level 0 is the innermost call; the loop ends when sq_stackinfos fails past the outermost
    // one.
    for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++)
        out += std::string(si.funcname) + "@" + si.source + ":" + std::to_string(si.line) + ";";
    sq_pushstring(v, out.c_str(), -1);
    return 1;
}

// Registers a class the way the engine exports it to plug-ins: members with parameter checks
// and names, the type tag set to the address of the name.
void registerCounter(HSQUIRRELVM v)
{
    static const char *name = "Counter";
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    // Stack now: root, "Counter", the new class.
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, &s_counterTag);
    struct Member {
        const char *name;
        SQFUNCTION f;
        SQInteger nparams;
        const char *mask;
    } members[] = {{"constructor", counter_constructor, -1, "xn"}, {"add", counter_add, 2, "xn"}};
    // Each member pushes its name and closure above the class, so -3 is the class and newslot pops
    // the pair.
    for (const Member &m : members) {
        sq_pushstring(v, m.name, -1);
        sq_newclosure(v, m.f, 0);
        // nparams -1 with "xn" means at least the instance, with a number after it; 2 means
        // exactly the instance and one number.
        sq_setparamscheck(v, m.nparams, m.mask);
        sq_setnativeclosurename(v, -1, m.name);
        sq_newslot(v, -3, SQFalse);
    }
    // With the members done, -3 is the root table, and the class goes in as Counter.
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "where_am_i", -1);
    sq_newclosure(v, where_am_i, 0);
    sq_setnativeclosurename(v, -1, "where_am_i");
    sq_newslot(v, -3, SQFalse);
    // Pops the root table pushed at the start.
    sq_pop(v, 1);
}

TEST(SquirrelApi, TypeCodesMatchTheHostInterface)
{
    Vm vm;
    sq_pushinteger(vm.v, 1);
    sq_pushstring(vm.v, "s", -1);
    sq_pushfloat(vm.v, 1.5f);
    // Compared as raw numbers: the integer and string type codes must have exactly these values.
    EXPECT_EQ((unsigned)sq_gettype(vm.v, -3), 0x05000002u);
    EXPECT_EQ((unsigned)sq_gettype(vm.v, -2), 0x08000010u);
    // A float is a type of its own, not an integer.
    EXPECT_NE(sq_gettype(vm.v, -1), OT_INTEGER);
    EXPECT_EQ(sq_gettop(vm.v), 3);
    // Empties the stack before the script part.
    sq_settop(vm.v, 0);
    // 4294967295 keeps its bit pattern as a 32-bit integer.
    ASSERT_TRUE(vm.run("::big <- 4294967295;"));
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, "big", -1);
    // sq_get replaces the key on top with the root table's value for it.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    SQInteger n = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(vm.v, -1, &n)));
    EXPECT_EQ((uint32_t)n, 0xFFFFFFFFu);
}

TEST(SquirrelApi, NativeClassMembersAndChecks)
{
    Vm vm;
    registerCounter(vm.v);
    s_released = 0;
    // 5 + 2 = 7, then 7 + 3 = 10, which is what print shows.
    ASSERT_TRUE(vm.run("local c = Counter(5); c.add(2); print(c.add(3));"));
    EXPECT_EQ(s_printed, "10");
    // The string fails the mask; the message counts from 1 for the first parameter after the
    // instance.
    EXPECT_FALSE(vm.run("Counter().add(\"x\");"));
    EXPECT_EQ(vm.lastError(),
              "parameter 1 has an invalid type 'string' ; expected: 'integer|float'");
    EXPECT_FALSE(vm.run("Counter().add(1, 2);"));
    EXPECT_EQ(vm.lastError(), "wrong number of parameters");
    // a method taken to another class fails its type tag check
    EXPECT_FALSE(vm.run("class Other {} Other.add <- Counter.add; Other().add(1);"));
    sq_collectgarbage(vm.v);
    // At least the three Counters made here have gone: Counter(5) and the two made by the failing
    // runs.
    EXPECT_GE(s_released, 3);
}

TEST(SquirrelApi, StackInfosNameEveryLevel)
{
    Vm vm;
    registerCounter(vm.v);
    ASSERT_TRUE(vm.run("function outer() {\n  return where_am_i();\n}\nprint(outer());"));
    // A native level reports NATIVE as its source and -1 as its line; the top-level script is
    // named main.
    EXPECT_EQ(s_printed, "where_am_i@NATIVE:-1;outer@test:2;main@test:4;");
}

TEST(SquirrelApi, CallsPassArgumentsAndReturnValues)
{
    Vm vm;
    ASSERT_TRUE(vm.run("function mul(a, b) { return a * b; }"));
    // Stack height before the call, to check what the call leaves.
    SQInteger top = sq_gettop(vm.v);
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, "mul", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    // The closure is now above the root; this second root is the call's `this`, followed by 6 and
    // 7.0, three parameters in all.
    sq_pushroottable(vm.v);
    sq_pushinteger(vm.v, 6);
    sq_pushfloat(vm.v, 7.0f);
    // retval SQTrue pushes the result once the call has popped its arguments.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm.v, 3, SQTrue, SQTrue)));
    SQFloat f = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getfloat(vm.v, -1, &f)));
    // Integer times float gives a float: 6 * 7.0 = 42.0.
    EXPECT_EQ(f, 42.0f);
    // result, closure and root table remain
    EXPECT_EQ(sq_gettop(vm.v), top + 3);
    sq_settop(vm.v, top);
}

TEST(SquirrelApi, ErrorsReachTheHandlersAndTheStackIsRestored)
{
    Vm vm;
    // Installs the standard handlers, which print compile errors, and runtime errors with their
    // call stack, through the VM's error function.
    sqstd_seterrorhandlers(vm.v);
    EXPECT_FALSE(vm.run("local x = 1;\nlocal y = ;"));
    EXPECT_EQ(s_printed, "test line = (2) column = (11) : error expression expected\n");
    EXPECT_EQ(vm.lastError(), "expression expected");
    s_printed.clear();
    SQInteger top = sq_gettop(vm.v);
    EXPECT_FALSE(vm.run("function f() { throw \"bad thing\"; }\nf();"));
    // An error thrown in a nested call still leaves the stack as it was before the run.
    EXPECT_EQ(sq_gettop(vm.v), top);
    EXPECT_NE(s_printed.find("AN ERROR HAS OCCURRED [bad thing]"), std::string::npos);
    EXPECT_NE(s_printed.find("*FUNCTION [f()] test line [1]"), std::string::npos);
    // caught errors do not reach the handler
    s_printed.clear();
    EXPECT_TRUE(vm.run("try { throw 1; } catch (e) {}"));
    EXPECT_EQ(s_printed, "");
}

TEST(SquirrelApi, RunawayRecursionThroughNativesIsAnError)
{
    Vm vm;
    // Each level goes through the native call method, so the depth grows through native frames
    // until the limit turns it into a stack overflow error.
    EXPECT_FALSE(vm.run("function f() { return f.call(this); } f();"));
    EXPECT_EQ(vm.lastError(), "stack overflow");
    // The _get metamethod reads this[k] on the same table, which calls it again for the same
    // missing key.
    EXPECT_FALSE(
        vm.run("local t = {}; t.setdelegate({ _get = function(k) { return this[k]; } }); t.x;"));
    EXPECT_EQ(vm.lastError(), "stack overflow");
    // The VM runs scripts normally after both overflows.
    EXPECT_TRUE(vm.run("print(\"still usable\");"));
    EXPECT_EQ(s_printed, "still usable");
}

TEST(SquirrelApi, HostReferencesKeepObjectsAlive)
{
    Vm vm;
    ASSERT_TRUE(vm.run("::keep <- { n = 3 };"));
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, "keep", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    HSQOBJECT obj, weak;
    // obj holds the table; sq_addref keeps it alive whatever the script does.
    sq_getstackobj(vm.v, -1, &obj);
    sq_addref(vm.v, &obj);
    // Pushes a weak reference to the table, which weak then holds with its own reference.
    sq_weakref(vm.v, -1);
    sq_getstackobj(vm.v, -1, &weak);
    sq_addref(vm.v, &weak);
    sq_settop(vm.v, 0);
    // Pushes the weak reference and then the value it points to, reads that value's type and
    // empties the stack.
    auto targetType = [&]() {
        sq_pushobject(vm.v, weak);
        sq_getweakrefval(vm.v, -1);
        SQObjectType t = sq_gettype(vm.v, -1);
        sq_settop(vm.v, 0);
        return t;
    };
    // The script drops its own name for the table and collects; only the host's reference is left.
    ASSERT_TRUE(vm.run("delete ::keep; collectgarbage();"));
    EXPECT_EQ(targetType(), OT_TABLE);
    EXPECT_TRUE(sq_release(vm.v, &obj));
    // After the release the table has no strong reference left, so the weak reference reads null.
    sq_collectgarbage(vm.v);
    EXPECT_EQ(targetType(), OT_NULL);
    sq_release(vm.v, &weak);
}

int s_blobsReleased;

// Counts the release and, through the comma operator, returns 1.
SQInteger blob_release(SQUserPointer, SQInteger) { return s_blobsReleased++, 1; }

// Lets scripts read how many counters have been released so far.
SQInteger released(HSQUIRRELVM v)
{
    sq_pushinteger(v, s_released);
    return 1;
}

// Release hooks run when the last reference goes, not at the next collection; only cycles wait
// for the collector.
TEST(SquirrelApi, ReleaseHooksRunWhenTheLastReferenceGoes)
{
    Vm vm;
    registerCounter(vm.v);
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, "released", -1);
    sq_newclosure(vm.v, released, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 1);
    s_released = 0;
    ASSERT_TRUE(vm.run(R"(
        local box = {};
        function make(b) { b.c <- Counter(5); }
        function drop(b) { b.c = null; }
        make(box);
        print(released() + " ");
        drop(box);
        print(released() + " ");
        function fill(l) { for (local i = 0; i < 3; i++) l.append(Counter(i)); }
        local list = [];
        fill(list);
        list.resize(1);
        print(released() + " ");
        function cycle() { local t = {c = Counter(0)}; t.self <- t; }
        cycle();
        print(released() + " ");
        collectgarbage();
        print(released());
    )")) << vm.lastError();
    // Trace: make keeps one Counter in box (0), drop lets it go (1), fill makes three and
    // resize(1) drops two (3), the self-referencing table in cycle outlives its call (still 3),
    // and collectgarbage frees it (4).
    EXPECT_EQ(s_printed, "0 1 3 3 4");

    // Values the host pops, and values it holds with sq_addref until sq_release.
    s_blobsReleased = 0;
    sq_newuserdata(vm.v, 16);
    sq_setreleasehook(vm.v, -1, blob_release);
    EXPECT_EQ(s_blobsReleased, 0);
    // Popping the only reference releases the userdata at once.
    sq_pop(vm.v, 1);
    EXPECT_EQ(s_blobsReleased, 1);

    sq_newuserdata(vm.v, 16);
    sq_setreleasehook(vm.v, -1, blob_release);
    HSQOBJECT held;
    sq_getstackobj(vm.v, -1, &held);
    sq_addref(vm.v, &held);
    sq_pop(vm.v, 1);
    // A collection and some new allocations leave userdata the host holds alone.
    ASSERT_TRUE(vm.run("collectgarbage(); local junk = [{}, {}];"));
    EXPECT_EQ(s_blobsReleased, 1);
    sq_pushobject(vm.v, held);
    EXPECT_EQ(sq_gettype(vm.v, -1), OT_USERDATA);
    sq_pop(vm.v, 1);
    // The host's release drops the last reference, so the hook runs then, bringing the count to 2.
    EXPECT_TRUE(sq_release(vm.v, &held));
    EXPECT_EQ(s_blobsReleased, 2);
}

// A weak reference the host holds reads null as soon as the host lets go of the target, without
// waiting for a collection.
TEST(SquirrelApi, WeakReferencesSeeTheLastHostReferenceGo)
{
    Vm vm;
    sq_newtable(vm.v);
    HSQOBJECT table, weak;
    sq_getstackobj(vm.v, -1, &table);
    sq_addref(vm.v, &table);
    sq_weakref(vm.v, -1);
    sq_getstackobj(vm.v, -1, &weak);
    sq_addref(vm.v, &weak);
    sq_settop(vm.v, 0);
    auto targetType = [&]() {
        sq_pushobject(vm.v, weak);
        sq_getweakrefval(vm.v, -1);
        SQObjectType t = sq_gettype(vm.v, -1);
        sq_settop(vm.v, 0);
        return t;
    };
    // The host's strong reference keeps the table through a collection and new allocations.
    ASSERT_TRUE(vm.run("collectgarbage(); local junk = [{}, {}];"));
    EXPECT_EQ(targetType(), OT_TABLE);
    sq_release(vm.v, &table);
    // No collection between the release and the read: the weak reference already reads null.
    EXPECT_EQ(targetType(), OT_NULL);
    sq_release(vm.v, &weak);
}

TEST(SquirrelApi, BadIndicesAndIterationDoNotCrash)
{
    Vm vm;
    SQInteger n = 0;
    // Index 99 lies past the top of an empty stack, so the read fails.
    EXPECT_TRUE(SQ_FAILED(sq_getinteger(vm.v, 99, &n)));
    // With an empty stack there is no key on top and no container at -5, so sq_get fails.
    EXPECT_TRUE(SQ_FAILED(sq_get(vm.v, -5)));
    // An index past the top reads as null type.
    EXPECT_EQ(sq_gettype(vm.v, 7), OT_NULL);
    sq_newtable(vm.v);
    // Keys 0, 1, 2 with values 0, 10, 20, each put into the table at -3.
    for (int i = 0; i < 3; i++) {
        sq_pushinteger(vm.v, i);
        sq_pushinteger(vm.v, i * 10);
        sq_newslot(vm.v, -3, SQFalse);
    }
    SQInteger sum = 0, count = 0;
    // The null is the iterator; sq_next pushes key and value above it and fails once past the last
    // slot.
    sq_pushnull(vm.v);
    while (SQ_SUCCEEDED(sq_next(vm.v, -2))) {
        SQInteger val;
        sq_getinteger(vm.v, -1, &val);
        sum += val;
        count++;
        // Pops key and value, so the table is again at -2, just below the iterator.
        sq_pop(vm.v, 2);
    }
    EXPECT_EQ(count, 3);
    // 0 + 10 + 20 = 30.
    EXPECT_EQ(sum, 30);
}

} // namespace

namespace {

// 表 is 0x95 0x5C: with Shift_JIS sources its trail byte is not an escape.
TEST(SquirrelApi, ShiftJisSourcesKeepDoubleByteCharacters)
{
    // The string literal is four bytes long; the char literal is a single backslash.
    const char *src = "print(\"\x95\x5C\x8E\xA6\".len() + \"|\" + '\\\\');";
    Vm plain;
    // Without the Shift_JIS mode the same source does not compile.
    EXPECT_FALSE(plain.run(src));
    Vm sjis;
    sq_setshiftjissource(sjis.v, SQTrue);
    ASSERT_TRUE(sjis.run(src));
    // len() counts bytes, giving 4, and the backslash char is 92.
    EXPECT_EQ(s_printed, "4|92");
}

} // namespace

namespace {

std::string s_hookEvents;

// Writes one line per event: the type as a character, source, line and function name, with "?" for
// a null source or name.
void recordHookEvent(HSQUIRRELVM, SQInteger type, const SQChar *src, SQInteger line,
                     const SQChar *fname)
{
    s_hookEvents += std::string(1, (char)type) + " " + (src ? src : "?") + ":" +
                    std::to_string(line) + " " + (fname ? fname : "?") + "\n";
}

// A native hook gets its event in slots 2 to 5 (type, source, line, name); the source in slot 3 is
// not recorded.
SQInteger hookFromScript(HSQUIRRELVM v)
{
    SQInteger type = 0;
    SQInteger line = 0;
    const SQChar *fname = "?";
    sq_getinteger(v, 2, &type);
    sq_getinteger(v, 4, &line);
    // The name is read only when it is a string; otherwise "?" stays.
    if (sq_gettype(v, 5) == OT_STRING)
        sq_getstring(v, 5, &fname);
    s_hookEvents += std::string(1, (char)type) + std::to_string(line) + fname + ";";
    return 0;
}

} // namespace

TEST(SquirrelApi, DebugHooksSeeScriptCallsReturnsAndLines)
{
    Vm vm;
    s_hookEvents.clear();
    sq_setnativedebughook(vm.v, recordHookEvent);
    EXPECT_TRUE(vm.run("function f(x) {\n  return x + 1;\n}\nf(1);\nprint(\"p\");"));
    // print is native: not reported
    EXPECT_EQ(s_hookEvents, "c test:1 main\nc test:1 f\nr test:2 f\nr test:5 main\n");

    s_hookEvents.clear();
    sq_enabledebuginfo(vm.v, SQTrue);
    EXPECT_TRUE(vm.run("local a = 1;\n\nlocal b = a +\n  2;"));
    EXPECT_EQ(s_hookEvents, "c test:1 main\nl test:1 main\nl test:3 main\nl test:4 main\n"
                            "r test:4 main\n");
    sq_enabledebuginfo(vm.v, SQFalse);

    // a native closure pushed as the hook; a value that cannot be called is no hook
    s_hookEvents.clear();
    SQInteger top = sq_gettop(vm.v);
    sq_newclosure(vm.v, hookFromScript, 0);
    // sq_setdebughook takes the value on top and pops it, as the unchanged top shows.
    sq_setdebughook(vm.v);
    EXPECT_EQ(sq_gettop(vm.v), top);
    EXPECT_TRUE(vm.run("function g() { return 2; }\ng();"));
    EXPECT_EQ(s_hookEvents, "c1main;c1g;r1g;r2main;");
    sq_pushinteger(vm.v, 5);
    // A value that cannot be called is popped but leaves the current hook in place, as the events
    // of the next run show.
    sq_setdebughook(vm.v);
    EXPECT_EQ(sq_gettop(vm.v), top);
    s_hookEvents.clear();
    EXPECT_TRUE(vm.run("g();"));
    EXPECT_EQ(s_hookEvents, "c1main;c1g;r1g;r1main;");

    sq_pushnull(vm.v);
    // Null removes the hook: the next run records nothing.
    sq_setdebughook(vm.v);
    s_hookEvents.clear();
    EXPECT_TRUE(vm.run("g();"));
    EXPECT_EQ(s_hookEvents, "");
}

namespace {

// A native the way a host waits for an event: it hands a value out and suspends the thread.
SQInteger waitForEvent(HSQUIRRELVM v)
{
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    sq_pushinteger(v, n * 10);
    // The pushed value is what the suspended call hands out; returning sq_suspendvm's result tells
    // the VM to suspend.
    return sq_suspendvm(v);
}

} // namespace

TEST(SquirrelApi, NativesSuspendThreadsTheHostCallsAndWakesUp)
{
    Vm vm;
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, "wait", -1);
    sq_newclosure(vm.v, waitForEvent, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 1);
    // Only defines script; nothing runs or suspends yet.
    ASSERT_TRUE(vm.run("function script(k) {\n"
                       "  local a = wait(k);\n"
                       "  local b = wait(a + 1);\n"
                       "  print(\"got \" + a + \" \" + b);\n"
                       "  return a + b;\n"
                       "}"));

    SQInteger top = sq_gettop(vm.v);
    // The new thread is pushed on vm.v's stack; restoring top at the end pops it.
    HSQUIRRELVM t = sq_newthread(vm.v, 1024);
    sq_pushroottable(t);
    sq_pushstring(t, "script", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(t, -2)));
    sq_pushroottable(t);
    sq_pushinteger(t, 4);
    // script(4) runs to wait(4), which hands out 40 and suspends the thread, and the call still
    // succeeds.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 2, SQTrue, SQTrue)));
    ASSERT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
    SQInteger handed = 0;
    sq_getinteger(t, -1, &handed);
    EXPECT_EQ(handed, 40);
    sq_pop(t, 1);

    sq_pushinteger(t, 7);
    // 7 becomes the result of the first wait, so a = 7, and the next wait(a + 1) hands out 8 * 10
    // = 80.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQTrue, SQTrue, SQTrue, SQFalse)));
    ASSERT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
    sq_getinteger(t, -1, &handed);
    EXPECT_EQ(handed, 80);
    sq_pop(t, 1);

    sq_pushinteger(t, 9);
    // 9 becomes b; the script prints and returns 7 + 9 = 16, leaving the thread idle.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQTrue, SQTrue, SQTrue, SQFalse)));
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
    SQInteger result = 0;
    sq_getinteger(t, -1, &result);
    EXPECT_EQ(result, 16);
    EXPECT_EQ(s_printed, "got 7 9");
    // as a call that did not suspend leaves it: the closure and the result
    EXPECT_EQ(sq_gettop(t), 3);
    // An idle thread cannot be woken.
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(t, SQFalse, SQFalse, SQTrue, SQFalse)));
    sq_settop(vm.v, top);

    // Through a native frame (here the array's map) there is no way back: an error.
    EXPECT_FALSE(vm.run("local t = newthread(function() { return [1].map(wait); });\n"
                        "t.call();"));
    // map calls wait from native code, so this error is raised instead of a suspend.
    EXPECT_EQ(vm.lastError(), "cannot suspend through native calls/metamethods");
}

int s_interruptAsked;
int s_interruptAfter;

// Counts each time the VM asks and says stop once the count reaches s_interruptAfter.
static SQBool stopAfterSomeQuestions(HSQUIRRELVM) { return ++s_interruptAsked >= s_interruptAfter; }

TEST(SquirrelApi, TheInterruptHookStopsLoopsAndRecursionPastTryAndHandlers)
{
    // Each program would run for ever (or for hours) without the hook.
    const char *programs[] = {
        "while (true) {}",
        "for (local i = 0; ; i++) { try { throw i; } catch (e) {} }",
        "local n = 0; do { n++; } while (n >= 0 || true);",
        "function f(n) { try { return f(n + 1) + f(n + 1); } catch (e) { return f(n); } }\n"
        "f(0);",
        "local t = newthread(function() { while (true) { try { ::suspend(1); } catch (e) {} } });\n"
        "while (true) { try { t.call(); t.wakeup(); } catch (e) {} }",
    };
    for (const char *src : programs) {
        // Names the program in any failure message.
        SCOPED_TRACE(src);
        Vm vm;
        sqstd_seterrorhandlers(vm.v);
        s_interruptAsked = 0;
        s_interruptAfter = 3;
        sq_setinterrupthook(vm.v, stopAfterSomeQuestions);
        EXPECT_FALSE(vm.run(src));
        // Exactly 3 asks: once told to stop, the VM asks no more, whatever try/catch, recursion or
        // threads lie in between.
        EXPECT_EQ(s_interruptAsked, 3);
        EXPECT_EQ(vm.lastError(), "interrupted");
        EXPECT_EQ(s_printed, ""); // not an error to report
        // The VM is usable again, and errors are caught again.
        s_interruptAfter = 1 << 30;
        EXPECT_TRUE(vm.run("local r = 0; try { throw 2; } catch (e) { r = e; } print(r);"));
        EXPECT_EQ(s_printed, "2");
    }
}

// The same as Vm::lastError, for a thread handle instead of a Vm.
static std::string lastErrorOf(HSQUIRRELVM v)
{
    sq_getlasterror(v);
    const SQChar *s = "";
    sq_getstring(v, -1, &s);
    std::string r = s;
    sq_pop(v, 1);
    return r;
}

// Reads root[name] as a thread, leaving nullptr when the value is not one; pops the value and the
// root, while the root table's slot keeps the thread alive.
static HSQUIRRELVM rootThread(HSQUIRRELVM v, const char *name)
{
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_get(v, -2);
    HSQUIRRELVM t = nullptr;
    sq_getthread(v, -1, &t);
    sq_pop(v, 2);
    return t;
}

TEST(SquirrelApi, TheHostWakesThreadsScriptsStartedAndThrowsIntoThem)
{
    Vm vm;
    sqstd_seterrorhandlers(vm.v);
    ASSERT_TRUE(vm.run("::t <- newthread(function(a) {\n"
                       "  print(\"start \" + a + \";\");\n"
                       "  local x = suspend(10);\n"
                       "  print(\"got \" + x + \";\");\n"
                       "  try { local y = suspend(20); print(\"y \" + y + \";\"); }\n"
                       "  catch (e) { print(\"caught \" + e + \";\"); }\n"
                       "  local z = suspend(30);\n"
                       "  print(\"z \" + z + \";\");\n"
                       "  return 99;\n"
                       "});\n"
                       "print(\"first \" + t.call(1) + \";\");"));
    HSQUIRRELVM t = rootThread(vm.v, "t");
    ASSERT_NE(t, nullptr);
    // t.call(1) ran up to suspend(10), and that 10 became the result of the script's call.
    ASSERT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
    EXPECT_EQ(s_printed, "start 1;first 10;");

    // Woken with a value: suspend() returns it, and the next suspend's value comes back.
    s_printed.clear();
    sq_pushinteger(t, 5);
    // resumedret SQTrue makes 5 the result of suspend(10), so x = 5, and the thread runs on to
    // suspend(20).
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQTrue, SQTrue, SQTrue, SQFalse)));
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
    SQInteger handed = 0;
    sq_getinteger(t, -1, &handed);
    sq_pop(t, 1);
    EXPECT_EQ(handed, 20);
    EXPECT_EQ(s_printed, "got 5;");

    // Thrown into: the script's try/catch takes the error and runs on to the next suspend.
    s_printed.clear();
    // sq_throwerror sets the error; waking with throwerror true raises it at the suspend, and
    // resumedret false pushes no result.
    sq_throwerror(t, "boom");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQFalse, SQTrue, SQTrue, SQTrue)));
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
    sq_getinteger(t, -1, &handed);
    sq_pop(t, 1);
    EXPECT_EQ(handed, 30);
    EXPECT_EQ(s_printed, "caught boom;");

    // Uncaught: the call fails, the handler reports it, the thread is idle again.
    s_printed.clear();
    sq_throwerror(t, "boom2");
    // No catch surrounds suspend(30), so the error ends the thread and the handler prints it.
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(t, SQFalse, SQTrue, SQTrue, SQTrue)));
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
    EXPECT_NE(s_printed.find("AN ERROR HAS OCCURRED [boom2]"), std::string::npos) << s_printed;
    EXPECT_EQ(lastErrorOf(t), "boom2");
    // A thread that has ended cannot be woken again.
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(t, SQFalse, SQTrue, SQTrue, SQFalse)));
    EXPECT_EQ(lastErrorOf(t), "cannot resume a vm that is not running any code");
    s_printed.clear();
    EXPECT_TRUE(vm.run("print(t.getstatus());"));
    EXPECT_EQ(s_printed, "idle");
}
