// The string library: format, strip, split, startswith/endswith and the regexp class with its
// backtracking matcher.
#include "sqstdstring.h"

#include "sq_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Regular expressions: . ^ $ | () (?:) [] [^] * + ? {n} {n,} {n,m} (lazy with a trailing ?)
// and the escapes \d \D \s \S \w \W \l \u \p \P \x \X \b \B \t \n \r \f \v \a.

namespace {

// Provides the string library and the regexp class. RexParser turns a pattern into alternatives of
// RexNode sequences, where a group node nests its own alternatives, and SQRex holds them. matchSeq
// matches by recursive backtracking: Cont records on the C stack chain together what must still
// match after the current sequence, and resume closes groups and repeats quantified groups.
// startAttempt resets a step budget and a depth count before each attempt. Going past either sets
// overflow, which the script methods report as an error rather than as no match. Captures live in
// gbegin/gend and are restored when a branch fails.
enum RexKind { RX_CHAR, RX_ANY, RX_SET, RX_BOL, RX_EOL, RX_WORDB, RX_NWORDB, RX_GROUP };

// One pattern element with its quantifier. ch applies to RX_CHAR, set and negate to RX_SET, group
// and alts to RX_GROUP; min and max count repetitions.
struct RexNode {
    RexKind kind = RX_CHAR;
    unsigned char ch = 0;
    bool negate = false;
    std::vector<bool> set; // RX_SET: 256 entries
    int group = -1;        // RX_GROUP: capture index or -1
    // RX_GROUP: each alternative is a sequence of nodes.
    std::vector<std::vector<RexNode>> alts;
    int min = 1;
    int max = 1; // -1: unbounded
    // Set by a trailing '?' after a quantifier; the fewest repetitions are tried first.
    bool lazy = false;
};

// Cap on nested matchSeq calls, counted in SQRex::depth. Each repetition tried and each group
// entered adds a frame, so long texts can reach it.
constexpr int kMaxRexDepth = 4000;
// Backtracking can take time exponential in the text's length: one match attempt may take
// this many steps per character of the text, and never fewer than the floor, before it stops
// as a runaway (reported to the script, never taken for "no match").
constexpr uint64_t kRexStepsPerChar = 256;
// 2^22 = 4194304 steps. Because 4194304 / 256 = 16384, the per-character rate exceeds the floor
// only for texts of 16384 or more characters.
constexpr uint64_t kRexStepFloor = uint64_t(1) << 22;

// Classes are ASCII only, and bytes of 128 and above match none of them. 's' covers space and '\t'
// through '\r', and 'p' covers the punctuation ranges 33–47, 58–64, 91–96 and 123–126.
bool classMatch(char cls, unsigned char c)
{
    switch (cls) {
    case 'd':
        return c >= '0' && c <= '9';
    case 's':
        return c == ' ' || (c >= '\t' && c <= '\r');
    case 'w':
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    case 'l':
        return c >= 'a' && c <= 'z';
    case 'u':
        return c >= 'A' && c <= 'Z';
    case 'p':
        return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
               (c >= 123 && c <= 126);
    case 'x':
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default:
        return false;
    }
}

bool isClassEscape(char c)
{
    // OR-ing 0x20 folds upper case to lower, so the negated forms such as \D and \W are accepted
    // too.
    switch (c | 0x20) {
    case 'd':
    case 's':
    case 'w':
    case 'l':
    case 'u':
    case 'p':
    case 'x':
        return true;
    default:
        return false;
    }
}

unsigned char escapeChar(char c)
{
    switch (c) {
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 'f':
        return '\f';
    case 'v':
        return '\v';
    case 'a':
        return '\a';
    default:
        return (unsigned char)c;
    }
}

// p walks the pattern. On failure, error is set and the parse methods return false. ngroups
// numbers capture groups in the order their '(' appears, so an outer group gets a lower number
// than the groups nested inside it.
struct RexParser {
    const char *p;
    const char *error = nullptr;
    int ngroups = 1; // group 0 is the whole match

    void fillClass(std::vector<bool> &set, char cls)
    {
        // An uppercase class letter adds the complement (\D adds every non-digit). Entries are
        // only ever set to true, so [\d\s] is the union of both classes.
        bool neg = cls >= 'A' && cls <= 'Z';
        char lc = (char)(cls | 0x20);
        for (int c = 0; c < 256; c++)
            if (classMatch(lc, (unsigned char)c) != neg)
                set[(size_t)c] = true;
    }

    // Called just past '['. A ']' that comes first (after an optional '^') is a literal, and
    // "lo-hi" adds an inclusive range.
    bool parseSet(RexNode &n)
    {
        n.kind = RX_SET;
        n.set.assign(256, false);
        n.negate = false;
        if (*p == '^') {
            n.negate = true;
            p++;
        }
        bool first = true;
        while (*p && (*p != ']' || first)) {
            first = false;
            unsigned char lo;
            if (*p == '\\') {
                p++;
                if (!*p)
                    break;
                if (isClassEscape(*p)) {
                    fillClass(n.set, *p);
                    p++;
                    continue;
                }
                lo = escapeChar(*p++);
            } else {
                lo = (unsigned char)*p++;
            }
            unsigned char hi = lo;
            // A '-' just before ']' or at the end is literal, so [a-] matches 'a' and '-'.
            if (*p == '-' && p[1] && p[1] != ']') {
                p++;
                if (*p == '\\') {
                    p++;
                    if (!*p)
                        break;
                    hi = escapeChar(*p++);
                } else {
                    hi = (unsigned char)*p++;
                }
                // Reversed ranges such as [z-a] are rejected rather than taken as empty.
                if (hi < lo) {
                    error = "invalid range";
                    return false;
                }
            }
            for (int c = lo; c <= hi; c++)
                n.set[(size_t)c] = true;
        }
        // Reached when the pattern ends before ']', or after a trailing backslash broke the loop.
        if (*p != ']') {
            error = "expected ']'";
            return false;
        }
        p++;
        return true;
    }

    // Consumes exactly one atom; a quantifier after it is read by parseSeq.
    bool parseAtom(RexNode &n, int depth)
    {
        char c = *p++;
        switch (c) {
        case '.':
            n.kind = RX_ANY;
            return true;
        case '^':
            n.kind = RX_BOL;
            return true;
        case '$':
            n.kind = RX_EOL;
            return true;
        case '[':
            return parseSet(n);
        case '(': {
            n.kind = RX_GROUP;
            n.group = -1;
            // (?: gives a group with no capture index; otherwise the group takes the next number.
            if (p[0] == '?' && p[1] == ':')
                p += 2;
            else
                n.group = ngroups++;
            if (!parseAlts(n.alts, depth + 1))
                return false;
            if (*p != ')') {
                error = "expected ')'";
                return false;
            }
            p++;
            return true;
        }
        case '\\': {
            char e = *p;
            if (!e) {
                error = "trailing backslash";
                return false;
            }
            p++;
            if (e == 'b' || e == 'B') {
                n.kind = e == 'b' ? RX_WORDB : RX_NWORDB;
                return true;
            }
            if (isClassEscape(e)) {
                n.kind = RX_SET;
                n.set.assign(256, false);
                n.negate = false;
                fillClass(n.set, e);
                return true;
            }
            n.kind = RX_CHAR;
            n.ch = escapeChar(e);
            return true;
        }
        // A quantifier where an atom should start has nothing before it to repeat, as in "*a" or
        // "a|+b".
        case '*':
        case '+':
        case '?':
        case '{':
            error = "nothing to repeat";
            return false;
        default:
            n.kind = RX_CHAR;
            n.ch = (unsigned char)c;
            return true;
        }
    }

    // Fails once the value exceeds 100000, so {999999} is rejected as "number expected".
    bool parseNumber(int *out)
    {
        if (*p < '0' || *p > '9')
            return false;
        int v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > 100000)
                return false;
        }
        *out = v;
        return true;
    }

    // Stops at '|' or ')' without consuming it; parseAlts and the group case in parseAtom deal
    // with those. Anchors and word boundaries cannot take a quantifier.
    bool parseSeq(std::vector<RexNode> &seq, int depth)
    {
        while (*p && *p != '|' && *p != ')') {
            RexNode n;
            if (!parseAtom(n, depth))
                return false;
            if (*p == '*' || *p == '+' || *p == '?' || *p == '{') {
                if (n.kind == RX_BOL || n.kind == RX_EOL || n.kind == RX_WORDB ||
                    n.kind == RX_NWORDB) {
                    error = "nothing to repeat";
                    return false;
                }
                char q = *p++;
                if (q == '*') {
                    n.min = 0;
                    n.max = -1;
                } else if (q == '+') {
                    n.min = 1;
                    n.max = -1;
                } else if (q == '?') {
                    n.min = 0;
                    n.max = 1;
                } else {
                    if (!parseNumber(&n.min)) {
                        error = "number expected";
                        return false;
                    }
                    // {n} means exactly n, {n,} means at least n, and {n,m} means n to m.
                    n.max = n.min;
                    if (*p == ',') {
                        p++;
                        n.max = -1;
                        if (*p != '}' && !parseNumber(&n.max)) {
                            error = "number expected";
                            return false;
                        }
                    }
                    // Rejects a missing '}' and a maximum below the minimum, as in {3,2}.
                    if (*p != '}' || (n.max >= 0 && n.max < n.min)) {
                        error = "invalid repetition";
                        return false;
                    }
                    p++;
                }
                if (*p == '?') {
                    n.lazy = true;
                    p++;
                }
            }
            seq.push_back(std::move(n));
        }
        return true;
    }

    // depth counts group nesting and is capped at 100. Every level yields at least one
    // alternative, possibly empty, so "" and "a|" are valid patterns.
    bool parseAlts(std::vector<std::vector<RexNode>> &alts, int depth)
    {
        if (depth > 100) {
            error = "expression too deeply nested";
            return false;
        }
        for (;;) {
            alts.emplace_back();
            if (!parseSeq(alts.back(), depth))
                return false;
            if (*p != '|')
                return true;
            p++;
        }
    }
};

// Continuation record, built on the stack of the matchSeq frame that needs it. seq and idx say
// where matching carries on, and next is the continuation after that.
struct Cont {
    const std::vector<RexNode> *seq;
    size_t idx;
    const Cont *next;
    // group bookkeeping when the continuation closes a group
    int closeGroup;
    // Non-null while a quantified group is iterating; resume then decides between another
    // iteration and leaving.
    const RexNode *repeatNode; // group repetition in progress
    // Number of iterations finished before the one this record closes.
    int repeatCount;
    // Where the current iteration began; it becomes the group's capture start when the iteration
    // closes.
    const char *repeatStart;
};

} // namespace

// Compiled pattern plus the state of the current match. Matching writes into it, so one SQRex
// serves one match at a time.
struct SQRex {
    std::vector<std::vector<RexNode>> alts;
    int ngroups;
    // Start of the text, as seen by ^ and \b; eol is the end.
    const char *bol;
    const char *eol;
    // Capture bounds indexed by group number; nullptr means the group took no part in the match.
    std::vector<const char *> gbegin, gend;
    int depth;
    bool overflow; // the last attempt ran out of recursion depth or steps
    uint64_t steps;
    uint64_t stepBudget;
};

namespace {

bool matchSeq(SQRex *rx, const std::vector<RexNode> &seq, size_t i, const char *s, const Cont *k,
              const char **end);

// Tests one character at s and always fails at eol, which is what stops repetition at the end of
// the text. Zero-width kinds never reach here and return false.
bool single(SQRex *rx, const RexNode &n, const char *s)
{
    if (s >= rx->eol)
        return false;
    unsigned char c = (unsigned char)*s;
    switch (n.kind) {
    case RX_CHAR:
        return c == n.ch;
    case RX_ANY:
        return true;
    case RX_SET:
        return n.set[c] != n.negate;
    default:
        return false;
    }
}

bool isWordAt(SQRex *rx, const char *s)
{
    // Positions outside the text count as non-word, so \b holds at either edge next to a word
    // character.
    return s >= rx->bol && s < rx->eol && classMatch('w', (unsigned char)*s);
}

// Continues after the end of a sequence: with the continuation or as the overall end.
bool resume(SQRex *rx, const char *s, const Cont *k, const char **end)
{
    // No continuation left means the whole pattern has matched, and s is where the match ends.
    if (!k) {
        *end = s;
        return true;
    }
    // Closing a group: record the capture tentatively and keep the old bounds, so a failure
    // further on puts them back.
    if (k->closeGroup >= 0) {
        const char *ob = rx->gbegin[(size_t)k->closeGroup], *oe = rx->gend[(size_t)k->closeGroup];
        rx->gbegin[(size_t)k->closeGroup] = k->repeatStart;
        rx->gend[(size_t)k->closeGroup] = s;
        bool ok = false;
        if (k->repeatNode) {
            // one more iteration of a repeated group, or leave it
            const RexNode &g = *k->repeatNode;
            int count = k->repeatCount + 1;
            // Another iteration needs progress: an iteration that matched empty text cannot
            // repeat, which keeps patterns like (a*)* from looping at one position.
            bool canMore = (g.max < 0 || count < g.max) && s != k->repeatStart;
            auto more = [&]() {
                for (const auto &alt : g.alts) {
                    // The new iteration's continuation closes the same group again, carrying the
                    // updated count and s as its start.
                    Cont c{&alt, 0, k->next, g.group, &g, count, s};
                    c.closeGroup = g.group;
                    Cont inner{nullptr, 0, nullptr, -1, nullptr, 0, nullptr};
                    (void)inner;
                    if (matchSeq(rx, alt, 0, s, &c, end))
                        return true;
                }
                return false;
            };
            // Below the minimum the group must repeat. Greedy groups try another iteration before
            // leaving; lazy groups try leaving first.
            if (count < g.min) {
                ok = canMore && more();
            } else if (g.lazy) {
                ok = matchSeq(rx, *k->next->seq, k->next->idx, s, k->next->next, end) ||
                     (canMore && more());
            } else {
                ok = (canMore && more()) ||
                     matchSeq(rx, *k->next->seq, k->next->idx, s, k->next->next, end);
            }
        } else {
            // Plain group: after recording the capture, continue with the sequence after the
            // group.
            ok = matchSeq(rx, *k->next->seq, k->next->idx, s, k->next->next, end);
        }
        if (!ok) {
            rx->gbegin[(size_t)k->closeGroup] = ob;
            rx->gend[(size_t)k->closeGroup] = oe;
        }
        return ok;
    }
    // Ordinary continuation: carry on in the enclosing sequence.
    return matchSeq(rx, *k->seq, k->idx, s, k->next, end);
}

// Matches seq from node i at s, then whatever continuation k demands; *end receives the end of the
// overall match. Every call costs one step and one depth level. Single-width and zero-width nodes
// advance in the loop, and recursion happens only where there is a choice.
bool matchSeq(SQRex *rx, const std::vector<RexNode> &seq, size_t i, const char *s, const Cont *k,
              const char **end)
{
    // Once overflow is set, every pending call fails at once, so the search unwinds quickly.
    if (rx->overflow)
        return false;
    if (++rx->steps > rx->stepBudget || rx->depth + 1 > kMaxRexDepth) {
        rx->overflow = true;
        return false;
    }
    ++rx->depth;
    bool result = false;
    for (;;) {
        if (i == seq.size()) {
            result = resume(rx, s, k, end);
            break;
        }
        const RexNode &n = seq[i];
        // Anchors and word boundaries consume nothing; a failed one ends this branch.
        if (n.kind == RX_BOL || n.kind == RX_EOL || n.kind == RX_WORDB || n.kind == RX_NWORDB) {
            bool ok;
            if (n.kind == RX_BOL)
                ok = s == rx->bol;
            else if (n.kind == RX_EOL)
                ok = s == rx->eol;
            else {
                // \b compares the characters before and at s: in "ab cd" it holds at offsets 0, 2,
                // 3 and 5.
                bool b = isWordAt(rx, s - 1) != isWordAt(rx, s);
                ok = n.kind == RX_WORDB ? b : !b;
            }
            if (!ok)
                break;
            i++;
            continue;
        }
        if (n.kind != RX_GROUP) {
            // Exactly-once atoms advance inline without recursion.
            if (n.min == 1 && n.max == 1) {
                if (!single(rx, n, s))
                    break;
                s++;
                i++;
                continue;
            }
            int count = 0;
            // First counts how far the atom could repeat, then tries lengths. a{1,3} on "aaab"
            // counts 3; greedy tries 3, 2, 1 and lazy tries 1, 2, 3.
            int limit = n.max < 0 ? (int)(rx->eol - s) : n.max;
            while (count < limit && single(rx, n, s + count))
                count++;
            if (count < n.min)
                break;
            Cont here{&seq, i + 1, k, -1, nullptr, 0, nullptr};
            (void)here;
            if (n.lazy) {
                for (int c = n.min; c <= count; c++)
                    if (matchSeq(rx, seq, i + 1, s + c, k, end)) {
                        result = true;
                        break;
                    }
            } else {
                for (int c = count; c >= n.min; c--)
                    if (matchSeq(rx, seq, i + 1, s + c, k, end)) {
                        result = true;
                        break;
                    }
            }
            // Every allowed length has been tried by the loops above, so this frame is finished
            // either way.
            break;
        }
        // group
        Cont after{&seq, i + 1, k, -1, nullptr, 0, nullptr};
        // Any quantifier other than exactly once sends the group through resume's repetition
        // logic.
        bool repeated = !(n.min == 1 && n.max == 1);
        // A lazy optional group first tries skipping the group entirely.
        if (repeated && n.min == 0) {
            if (n.lazy) {
                if (matchSeq(rx, seq, i + 1, s, k, end)) {
                    result = true;
                    break;
                }
            }
        }
        for (const auto &alt : n.alts) {
            Cont close{nullptr, 0, &after, n.group, repeated ? &n : nullptr, 0, s};
            // An unquantified non-capturing group needs no capture bookkeeping: match the
            // alternative, then go straight on after the group.
            if (n.group < 0 && !repeated) {
                if (matchSeq(rx, alt, 0, s, &after, end)) {
                    result = true;
                    break;
                }
                continue;
            }
            if (n.group < 0) {
                // non-capturing repeated group: reuse the capture machinery on a scratch slot
                close.closeGroup = 0;
            }
            // The close continuation records the capture and, for quantified groups, loops through
            // resume.
            if (matchSeq(rx, alt, 0, s, &close, end)) {
                result = true;
                break;
            }
        }
        // A greedy optional group tries skipping only after every alternative has failed.
        if (!result && repeated && n.min == 0 && !n.lazy)
            result = matchSeq(rx, seq, i + 1, s, k, end);
        break;
    }
    // The loop only ever breaks, so the depth count is always restored here.
    rx->depth--;
    return result;
}

// Starts one match attempt over the text from rx->bol to rx->eol with a fresh budget.
void startAttempt(SQRex *rx)
{
    // Budget is max(floor, 256 × (len+1)): a 100-character text gets max(4194304, 25856) = 4194304
    // steps.
    const uint64_t len = uint64_t(rx->eol - rx->bol);
    rx->depth = 0;
    rx->steps = 0;
    rx->stepBudget = std::max(kRexStepFloor, kRexStepsPerChar * (len + 1));
    rx->overflow = false;
}

// Clears captures, starts a fresh budget and tries the top-level alternatives in order; the first
// one that succeeds wins, even if a later one would match longer. Group 0 gets the matched span.
bool rexMatchAt(SQRex *rx, const char *s, const char **end)
{
    for (size_t g = 0; g < rx->gbegin.size(); g++)
        rx->gbegin[g] = rx->gend[g] = nullptr;
    startAttempt(rx);
    for (const auto &alt : rx->alts) {
        if (matchSeq(rx, alt, 0, s, nullptr, end)) {
            rx->gbegin[0] = s;
            rx->gend[0] = *end;
            return true;
        }
    }
    return false;
}

} // namespace

// The parse must consume the whole pattern. parseAlts returns early only at ')' or at an error, so
// leftover text means a stray ')', and "a)b" fails with "unexpected ')'". Returns nullptr on
// failure.
SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error)
{
    RexParser ps;
    ps.p = pattern;
    SQRex *rx = new SQRex;
    if (!ps.parseAlts(rx->alts, 0) || *ps.p) {
        if (error)
            *error = ps.error ? ps.error : "unexpected ')'";
        delete rx;
        return nullptr;
    }
    rx->ngroups = ps.ngroups;
    rx->gbegin.assign((size_t)ps.ngroups, nullptr);
    rx->gend.assign((size_t)ps.ngroups, nullptr);
    // bol stays null until a match sets it; sqstd_rex_searchrange takes a null bol to mean "use
    // the start of the range".
    rx->bol = rx->eol = nullptr;
    startAttempt(rx);
    return rx;
}

void sqstd_rex_free(SQRex *exp) { delete exp; }

// Wraps the whole pattern in a non-capturing group followed by $, so backtracking goes on until an
// alternative reaches the end. Thus "a|ab" matches "ab" although the 'a' alternative alone would
// stop early. The pattern tree is copied on each call.
SQBool sqstd_rex_match(SQRex *exp, const SQChar *text)
{
    exp->bol = text;
    exp->eol = text + strlen(text);
    // the whole text must match: try every alternative to its end
    for (size_t g = 0; g < exp->gbegin.size(); g++)
        exp->gbegin[g] = exp->gend[g] = nullptr;
    std::vector<RexNode> whole;
    RexNode grp;
    grp.kind = RX_GROUP;
    grp.group = -1;
    grp.alts = exp->alts;
    whole.push_back(grp);
    RexNode eol;
    eol.kind = RX_EOL;
    whole.push_back(eol);
    const char *end;
    startAttempt(exp);
    if (matchSeq(exp, whole, 0, text, nullptr, &end)) {
        exp->gbegin[0] = text;
        exp->gend[0] = end;
        return SQTrue;
    }
    return SQFalse;
}

// Tries each start from text_begin up to and including text_end, so an empty match at the end is
// found. Each start gets a fresh budget through rexMatchAt, and an overflow ends the search at
// once. A bol that is already set is kept, so ^ and \b still see text before the range.
SQBool sqstd_rex_searchrange(SQRex *exp, const SQChar *text_begin, const SQChar *text_end,
                             const SQChar **out_begin, const SQChar **out_end)
{
    if (!exp->bol)
        exp->bol = text_begin;
    exp->eol = text_end;
    for (const char *s = text_begin; s <= text_end; s++) {
        const char *end;
        if (rexMatchAt(exp, s, &end)) {
            if (out_begin)
                *out_begin = s;
            if (out_end)
                *out_end = end;
            return SQTrue;
        }
        if (exp->overflow)
            return SQFalse;
    }
    return SQFalse;
}

SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin,
                        const SQChar **out_end)
{
    // Sets bol to the text, so ^ matches only at its first character.
    exp->bol = text;
    return sqstd_rex_searchrange(exp, text, text + strlen(text), out_begin, out_end);
}

SQInteger sqstd_rex_getsubexpcount(SQRex *exp) { return exp->ngroups; }

// A group that took no part in the match gives a null begin and a length of 0.
SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp)
{
    if (n < 0 || n >= exp->ngroups)
        return SQFalse;
    subexp->begin = exp->gbegin[(size_t)n];
    subexp->len = subexp->begin ? (SQInteger)(exp->gend[(size_t)n] - subexp->begin) : 0;
    return SQTrue;
}

// ---------------------------------------------------------------------------------------------
// format

// The conversion specs handed to snprintf are rebuilt from validated flags, width, precision
// and a known conversion character.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen, SQChar **output)
{
    // Copies literal characters, turns %% into %, and gives each conversion spec the next
    // parameter, starting just after the format string. The result lives in the VM scratchpad,
    // which the next scratchpad request may reuse.
    const SQChar *fmt;
    if (SQ_FAILED(sq_getstring(v, nformatstringidx, &fmt)))
        return sq_throwerror(v, "format string expected");
    SQInteger fmtLen = sq_getsize(v, nformatstringidx);
    std::string out;
    SQInteger nparam = nformatstringidx + 1;
    for (SQInteger i = 0; i < fmtLen;) {
        if (fmt[i] != '%') {
            out += fmt[i++];
            continue;
        }
        if (fmt[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::string spec = "%";
        i++;
        // Only these flag characters are copied into the rebuilt spec.
        while (i < fmtLen && strchr("-+ #0", fmt[i]))
            spec += fmt[i++];
        int width = 0, prec = 0;
        while (i < fmtLen && fmt[i] >= '0' && fmt[i] <= '9') {
            width = width * 10 + (fmt[i] - '0');
            spec += fmt[i++];
            // Widths, and below precisions, over 1024 are rejected, which keeps each spec's output
            // bounded for the fixed buffer.
            if (width > 1024)
                return sq_throwerror(v, "width format too long");
        }
        if (i < fmtLen && fmt[i] == '.') {
            spec += fmt[i++];
            while (i < fmtLen && fmt[i] >= '0' && fmt[i] <= '9') {
                prec = prec * 10 + (fmt[i] - '0');
                spec += fmt[i++];
                if (prec > 1024)
                    return sq_throwerror(v, "precision format too long");
            }
        }
        if (i >= fmtLen)
            return sq_throwerror(v, "invalid format");
        char conv = fmt[i++];
        // Runs out of parameters before reading one, so "%d %d" with one value throws.
        if (nparam > sq_gettop(v))
            return sq_throwerror(v, "not enough parameters for the given format string");
        char buf[2200];
        switch (conv) {
        case 'd':
        case 'i':
        case 'x':
        case 'X':
        case 'o':
        case 'u':
        case 'c': {
            SQInteger n;
            if (SQ_FAILED(sq_getinteger(v, nparam, &n)))
                return sq_throwerror(v, "integer expected for the specified format");
            spec += conv;
            // The rebuilt spec formats a single value: "%5d" with 42 gives "   42".
            snprintf(buf, sizeof buf, spec.c_str(), n);
            out += buf;
            break;
        }
        case 'f':
        case 'g':
        case 'G':
        case 'e':
        case 'E': {
            SQFloat f;
            if (SQ_FAILED(sq_getfloat(v, nparam, &f)))
                return sq_throwerror(v, "float expected for the specified format");
            spec += conv;
            snprintf(buf, sizeof buf, spec.c_str(), (double)f);
            out += buf;
            break;
        }
        // Strings are padded and cut here rather than by snprintf, so embedded zero bytes survive.
        // "%.2s" of "hello" gives "he", and "%-5s" of "ab" gives "ab   ".
        case 's': {
            const SQChar *s;
            if (SQ_FAILED(sq_getstring(v, nparam, &s)))
                return sq_throwerror(v, "string expected for the specified format");
            SQInteger slen = sq_getsize(v, nparam);
            std::string str(s, (size_t)slen);
            if (spec.find('.') != std::string::npos && (size_t)prec < str.size())
                str.resize((size_t)prec);
            bool left = spec.find('-') != std::string::npos;
            if ((int)str.size() < width) {
                std::string pad((size_t)width - str.size(), ' ');
                str = left ? str + pad : pad + str;
            }
            out += str;
            break;
        }
        default:
            return sq_throwerror(v, "invalid format");
        }
        nparam++;
        // The total length is checked after each conversion against kMaxStringLen.
        if ((SQInteger)out.size() > kMaxStringLen)
            return sq_throwerror(v, "string too long");
    }
    *outlen = (SQInteger)out.size();
    *output = sq_getscratchpad(v, *outlen + 1);
    // The copy is NUL-terminated for C callers, while outlen gives the length without the
    // terminator.
    memcpy(*output, out.data(), out.size());
    (*output)[out.size()] = 0;
    return SQ_OK;
}
#pragma GCC diagnostic pop

namespace {

SQInteger str_format(HSQUIRRELVM v)
{
    SQChar *dest;
    SQInteger len;
    if (SQ_FAILED(sqstd_format(v, 2, &len, &dest)))
        return SQ_ERROR;
    sq_pushstring(v, dest, len);
    return 1;
}

// Same blank set as the \s class: space plus '\t' through '\r'.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims from the chosen ends: strip of " a b " gives "a b", and an all-blank string gives "".
SQInteger stripImpl(HSQUIRRELVM v, bool left, bool right)
{
    const SQChar *s;
    sq_getstring(v, 2, &s);
    SQInteger len = sq_getsize(v, 2);
    SQInteger a = 0, b = len;
    while (left && a < b && isBlank(s[a]))
        a++;
    while (right && b > a && isBlank(s[b - 1]))
        b--;
    sq_pushstring(v, s + a, b - a);
    return 1;
}

SQInteger str_strip(HSQUIRRELVM v) { return stripImpl(v, true, true); }
SQInteger str_lstrip(HSQUIRRELVM v) { return stripImpl(v, true, false); }
SQInteger str_rstrip(HSQUIRRELVM v) { return stripImpl(v, false, true); }

// Every separator ends a piece, so adjacent separators give empty pieces; a piece is kept
// after the last separator only when it is not empty. skipempty drops all empty pieces.
SQInteger str_split(HSQUIRRELVM v)
{
    const SQChar *s, *seps;
    sq_getstring(v, 2, &s);
    sq_getstring(v, 3, &seps);
    SQInteger len = sq_getsize(v, 2), nseps = sq_getsize(v, 3);
    if (nseps == 0)
        return sq_throwerror(v, "empty separators string");
    SQBool skipEmpty = SQFalse;
    if (sq_gettop(v) > 3)
        sq_getbool(v, 4, &skipEmpty);
    sq_newarray(v, 0);
    SQInteger start = 0;
    for (SQInteger i = 0; i < len; i++) {
        // seps is a set of single separator characters, not a substring: split("a,b;c", ",;")
        // gives three pieces.
        if (!memchr(seps, s[i], (size_t)nseps))
            continue;
        // Trace: split("a,,b,", ",") gives ["a", "", "b"], and with skipempty gives ["a", "b"].
        if (!skipEmpty || i > start) {
            sq_pushstring(v, s + start, i - start);
            sq_arrayappend(v, -2);
        }
        start = i + 1;
    }
    if (len > start) {
        sq_pushstring(v, s + start, len - start);
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger affix(HSQUIRRELVM v, bool start)
{
    const SQChar *s, *x;
    sq_getstring(v, 2, &s);
    sq_getstring(v, 3, &x);
    SQInteger n = sq_getsize(v, 2), m = sq_getsize(v, 3);
    // endswith compares the last m bytes: "abc" ends with "bc". An empty affix always matches, and
    // one longer than s never does.
    bool r = m <= n && memcmp(start ? s : s + n - m, x, (size_t)m) == 0;
    sq_pushbool(v, r);
    return 1;
}
SQInteger str_startswith(HSQUIRRELVM v) { return affix(v, true); }
SQInteger str_endswith(HSQUIRRELVM v) { return affix(v, false); }

// Escapes tab, newline, carriage return, quotes and backslash as two-character sequences. Other
// control bytes and 127 become \xNN, so byte 1 gives \x01. Bytes of 128 and above are copied
// unchanged.
SQInteger str_escape(HSQUIRRELVM v)
{
    const SQChar *s;
    sq_getstring(v, 2, &s);
    SQInteger n = sq_getsize(v, 2);
    std::string out;
    for (SQInteger i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        default:
            if (c < 32 || c == 127) {
                char b[8];
                snprintf(b, sizeof b, "\\x%02x", c);
                out += b;
            } else {
                out += (char)c;
            }
        }
    }
    sq_pushstring(v, out.data(), (SQInteger)out.size());
    return 1;
}

// regexp class ---------------------------------------------------------------------------------

SQInteger rex_release(SQUserPointer p, SQInteger)
{
    // Release hook that frees the compiled pattern together with the instance.
    sqstd_rex_free((SQRex *)p);
    return 1;
}

// Takes any instance with a user pointer; on failure it has already thrown and returns nullptr.
SQRex *selfRex(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, nullptr)) || !p) {
        sq_throwerror(v, "invalid regexp instance");
        return nullptr;
    }
    return (SQRex *)p;
}

SQInteger rex_constructor(HSQUIRRELVM v)
{
    const SQChar *pattern, *error = nullptr;
    sq_getstring(v, 2, &pattern);
    // A bad pattern throws the parser's message, such as "expected ')'".
    SQRex *rx = sqstd_rex_compile(pattern, &error);
    if (!rx)
        return sq_throwerror(v, error);
    sq_setinstanceup(v, 1, rx);
    sq_setreleasehook(v, 1, rex_release);
    return 0;
}

SQInteger throwRunaway(HSQUIRRELVM v)
{
    return sq_throwerror(v, "regexp too complex: backtracking ran past its limit for this text");
}

SQInteger rex_match(HSQUIRRELVM v)
{
    SQRex *rx = selfRex(v);
    if (!rx)
        return SQ_ERROR;
    const SQChar *s;
    sq_getstring(v, 2, &s);
    const SQBool matched = sqstd_rex_match(rx, s);
    // A runaway throws instead of reporting false, since false would falsely claim the text cannot
    // match.
    if (rx->overflow)
        return throwRunaway(v);
    sq_pushbool(v, matched);
    return 1;
}

// Pushes a table {begin, end} of byte offsets, with end exclusive.
void pushRange(HSQUIRRELVM v, SQInteger b, SQInteger e)
{
    sq_newtable(v);
    sq_pushstring(v, "begin", -1);
    sq_pushinteger(v, b);
    sq_rawset(v, -3);
    sq_pushstring(v, "end", -1);
    sq_pushinteger(v, e);
    sq_rawset(v, -3);
}

// The start offset is optional. An offset outside 0..len returns false, which the callers report
// as no match. bol is the whole string, so ^ matches only at offset 0 even when the search starts
// later. overflow is cleared first so a stale flag from an earlier call is not taken for a
// runaway.
bool searchFrom(HSQUIRRELVM v, SQRex *rx, const SQChar **s, const SQChar **b, const SQChar **e)
{
    sq_getstring(v, 2, s);
    SQInteger len = sq_getsize(v, 2);
    SQInteger start = 0;
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &start);
    rx->overflow = false;
    if (start < 0 || start > len)
        return false;
    rx->bol = *s;
    return sqstd_rex_searchrange(rx, *s + start, *s + len, b, e) != 0;
}

SQInteger rex_search(HSQUIRRELVM v)
{
    SQRex *rx = selfRex(v);
    if (!rx)
        return SQ_ERROR;
    const SQChar *s, *b, *e;
    if (!searchFrom(v, rx, &s, &b, &e))
        return rx->overflow ? throwRunaway(v) : 0;
    pushRange(v, (SQInteger)(b - s), (SQInteger)(e - s));
    return 1;
}

// Returns one {begin, end} per group, with group 0 (the whole match) first; a group that took no
// part gets {0, 0}.
SQInteger rex_capture(HSQUIRRELVM v)
{
    SQRex *rx = selfRex(v);
    if (!rx)
        return SQ_ERROR;
    const SQChar *s, *b, *e;
    if (!searchFrom(v, rx, &s, &b, &e))
        return rx->overflow ? throwRunaway(v) : 0;
    sq_newarray(v, 0);
    for (SQInteger i = 0; i < rx->ngroups; i++) {
        SQRexMatch m;
        sqstd_rex_getsubexp(rx, i, &m);
        if (m.begin)
            pushRange(v, (SQInteger)(m.begin - s), (SQInteger)(m.begin - s + m.len));
        else
            pushRange(v, 0, 0);
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger rex_subexpcount(HSQUIRRELVM v)
{
    SQRex *rx = selfRex(v);
    if (!rx)
        return SQ_ERROR;
    sq_pushinteger(v, rx->ngroups);
    return 1;
}

SQInteger rex_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "regexp", -1);
    return 1;
}

// The constructor takes the pattern string; search and capture accept an optional start offset.
const SQRegFunction kRexMethods[] = {
    {"constructor", rex_constructor, 2, ".s"},
    {"search", rex_search, -2, "xsn"},
    {"match", rex_match, 2, "xs"},
    {"capture", rex_capture, -2, "xsn"},
    {"subexpcount", rex_subexpcount, 1, "x"},
    {"_typeof", rex_typeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction kStringFuncs[] = {
    {"format", str_format, -2, ".s"},     {"strip", str_strip, 2, ".s"},
    {"lstrip", str_lstrip, 2, ".s"},      {"rstrip", str_rstrip, 2, ".s"},
    {"split", str_split, -3, ".ssb"},     {"startswith", str_startswith, 3, ".ss"},
    {"endswith", str_endswith, 3, ".ss"}, {"escape", str_escape, 2, ".s"},
    {nullptr, nullptr, 0, nullptr},
};

// Registers each entry as a native closure slot in the table on top of the stack, stopping at the
// all-null entry.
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

} // namespace

// Adds the regexp class and then the string functions to the table on top of the stack.
SQRESULT sqstd_register_stringlib(HSQUIRRELVM v)
{
    sq_pushstring(v, "regexp", -1);
    sq_newclass(v, SQFalse);
    regFuncs(v, kRexMethods);
    sq_newslot(v, -3, SQFalse);
    regFuncs(v, kStringFuncs);
    return SQ_OK;
}
