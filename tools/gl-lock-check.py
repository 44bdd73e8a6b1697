#!/usr/bin/python3
"""Checks that every GL entry the sources use goes through the driver call lock.

platform/gl/GLDriverLock.cpp wraps the GL calls that walk or write llvmpipe's draw lists; every
other GL entry the sources of engine/, platform/ and app/ name (called, or taken by address) must
be on the reviewed list of state-only calls, platform/gl/StateOnlyGLCalls.txt. A name on that list
that the lock wraps is a contradiction. Comments and string literals (shader sources among them)
do not count, except a literal handed to a *GetProcAddress call ("glClear" fetched by name). A name
counts in every spelling that reaches the entry: glClear, epoxy_glClear, a literal fetched by
name, and a macro that pastes its argument onto "gl" (gl##x), at each place the macro is used; a
pasted argument that names no GL entry (a macro passing its own parameter on) cannot be followed
and fails the check. GL entry names are those libepoxy's generated header defines.

  gl-lock-check.py --root SOURCE_DIR --gl-header .../epoxy/gl_generated.h
  gl-lock-check.py --self-test --gl-header .../epoxy/gl_generated.h

Exit status 0 when every entry is covered, 1 when one is not (each is printed with the first
place that names it), 2 on a usage or input error.
"""

import argparse
import os
import re
import sys
import tempfile

SOURCE_FOLDERS = ("engine", "platform", "app")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inl", ".mm", ".m")
LOCK_SOURCE = "platform/gl/GLDriverLock.cpp"
STATE_ONLY_LIST = "platform/gl/StateOnlyGLCalls.txt"

RAW_STRING = re.compile(r'R"([^ ()\\\t\n]{0,16})\(')
# glX and epoxy_glX: the name is the gl part.
IDENTIFIER = re.compile(r"(?<![A-Za-z0-9_])(?:epoxy_)?(gl[A-Z][A-Za-z0-9]*)\b")
# A call that fetches an entry by name: its literal argument is kept.
FETCH = re.compile(r"GetProcAddress[A-Za-z0-9_]*\s*\(\s*$", re.IGNORECASE)
# A continuation comes first: tried after "any character", the backslash would end the body.
DEFINE = re.compile(r"#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)\(([^)]*)\)((?:\\\r?\n|[^\n])*)")
PASTE = re.compile(r"(?<![A-Za-z0-9_])(?:epoxy_)?gl\s*##\s*([A-Za-z_][A-Za-z0-9_]*)")


def strip_comments_and_strings(text):
    """The text with comments and string and character literals blanked, line breaks kept."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = RAW_STRING.match(text, i)
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            literal = text[i + 1:j]
            i = j + 1
            fetched = c == '"' and re.fullmatch(r"gl[A-Z][A-Za-z0-9]*", literal)
            out.append(" %s " % literal if fetched and FETCH.search("".join(out[-64:])) else " ")
            continue
        out.append(c)
        i += 1
    return "".join(out)


def gl_entry_names(header):
    names = set()
    with open(header, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"#define (gl[A-Z][A-Za-z0-9]*) epoxy_", line)
            if m:
                names.add(m.group(1))
    return names


def wrapped_names(lock_source):
    with open(lock_source, encoding="utf-8") as f:
        text = strip_comments_and_strings(f.read())
    names = set(re.findall(r"\bZT_WRAP\((gl[A-Za-z0-9]+)\)", text))
    names |= set(re.findall(r"\bepoxy_(gl[A-Za-z0-9]+)\s*=\s*Locked_\1\b", text))
    return names


def state_only_names(list_file):
    names = {}
    with open(list_file, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name = line.split()[0]
            if not re.fullmatch(r"gl[A-Z][A-Za-z0-9]*", name):
                raise ValueError(f"{list_file}:{number}: not a GL entry name: {name}")
            names[name] = number
    return names


def source_texts(root):
    """(relative path, text without comments and strings) of every source file, in a fixed order."""
    for folder in SOURCE_FOLDERS:
        base = os.path.join(root, folder)
        for directory, subfolders, files in os.walk(base):
            subfolders.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, file)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, root), strip_comments_and_strings(f.read())


def pasting_macros(texts):
    """Macro name -> (indices of the parameters it pastes onto "gl", where it is defined), and
    list macro name -> [(index of a parameter it calls, arguments of that call)]: an X-macro list
    handed a pasting macro uses it once for each of its calls."""
    macros, lists = {}, {}
    for path, text in texts:
        for m in DEFINE.finditer(text):
            parameters = [p.strip() for p in m.group(2).split(",")]
            body = m.group(3)
            pasted = [parameters.index(p) for p in PASTE.findall(body) if p in parameters]
            if pasted:
                macros[m.group(1)] = (sorted(set(pasted)), "%s:%d" % (path, text.count("\n", 0, m.start()) + 1))
            calls = []
            for index, parameter in enumerate(parameters):
                if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", parameter):
                    continue
                for call in re.finditer(r"(?<![A-Za-z0-9_])%s\s*\(" % re.escape(parameter), body):
                    calls.append((index, macro_arguments(body, call.end() - 1) or []))
            if calls:
                lists[m.group(1)] = calls
    return macros, lists


def macro_arguments(text, start):
    """The top-level arguments of the call whose "(" is at start, or None when it does not close."""
    depth, arguments, begin = 0, [], start + 1
    for i in range(start, len(text)):
        if text[i] in "([{":
            depth += 1
        elif text[i] in ")]}":
            depth -= 1
            if depth == 0:
                arguments.append(text[begin:i].strip())
                return arguments
        elif text[i] == "," and depth == 1:
            arguments.append(text[begin:i].strip())
            begin = i + 1
    return None


def used_names(root, entries, problems=None):
    """GL entry name -> first place (file:line) that names it. Pasted names that cannot be
    followed go to problems."""
    problems = [] if problems is None else problems
    texts = list(source_texts(root))
    macros, lists = pasting_macros(texts)
    uses = re.compile(r"\b(%s)\s*\(" % "|".join(map(re.escape, macros))) if macros else None
    list_uses = re.compile(r"\b(%s)\s*\(" % "|".join(map(re.escape, lists))) if lists and macros else None
    used = {}

    def note(name, path, text, at):
        if name not in used:
            used[name] = "%s:%d" % (path, text.count("\n", 0, at) + 1)

    def pasted(macro, arguments, path, text, at):
        for index in macros[macro][0]:
            argument = arguments[index] if index < len(arguments) else ""
            if "gl" + argument in entries:
                note("gl" + argument, path, text, at)
            else:
                problems.append(f"{macro} (defined at {macros[macro][1]}) pastes \"{argument}\" onto gl "
                                f"at {path}:{text.count(chr(10), 0, at) + 1}: no GL entry, so the "
                                "check cannot follow it; name the entry in full")

    def definition(text, at):
        return re.search(r"define[ \t]+$", text[max(0, at - 16):at])

    for path, text in texts:
        for number, line in enumerate(text.split("\n"), 1):
            for name in IDENTIFIER.findall(line):
                if name in entries and name not in used:
                    used[name] = f"{path}:{number}"
        if not uses:
            continue
        for m in uses.finditer(text):
            if not definition(text, m.start()):
                pasted(m.group(1), macro_arguments(text, m.end() - 1) or [], path, text, m.start())
        if not list_uses:
            continue
        # An X-macro list handed a pasting macro: each of the list's calls is a use, placed here.
        for m in list_uses.finditer(text):
            if definition(text, m.start()):
                continue
            arguments = macro_arguments(text, m.end() - 1) or []
            for index, call in lists[m.group(1)]:
                if index < len(arguments) and arguments[index] in macros:
                    pasted(arguments[index], call, path, text, m.start())
    return used


def check(root, header, out=sys.stdout):
    entries = gl_entry_names(header)
    if not entries:
        print(f"no GL entry names in {header}", file=out)
        return 2
    wrapped = wrapped_names(os.path.join(root, LOCK_SOURCE))
    try:
        state_only = state_only_names(os.path.join(root, STATE_ONLY_LIST))
    except (OSError, ValueError) as e:
        print(e, file=out)
        return 2
    problems = []
    used = used_names(root, entries, problems)
    status = 0
    for problem in problems:
        print(problem, file=out)
        status = 1
    for name in sorted(set(used) - wrapped - set(state_only)):
        print(f"{name} ({used[name]}) is neither wrapped in {LOCK_SOURCE} nor listed in {STATE_ONLY_LIST}: "
              "wrap it if it draws, clears, flushes, uploads, reads back, copies, maps or attaches; "
              "else list it, with its reason", file=out)
        status = 1
    for name in sorted(wrapped & set(state_only)):
        print(f"{name} is wrapped by the lock and also listed as state-only ({STATE_ONLY_LIST}:{state_only[name]})",
              file=out)
        status = 1
    unused = sorted(set(state_only) - set(used))
    if unused:
        print("listed as state-only but named nowhere (may go): " + ", ".join(unused), file=out)
    if status == 0:
        print(f"{len(used)} GL entries named: {len(set(used) & wrapped)} wrapped, "
              f"{len(set(used) & set(state_only))} state-only", file=out)
    return status


def self_test(header):
    class Capture:
        def __init__(self):
            self.text = ""

        def write(self, s):
            self.text += s

    def tree(folder, files):
        for path, text in files.items():
            full = os.path.join(folder, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

    lock = ("#define ZT_WRAP(name) x\n"
            "void Install() {\n  epoxy_glFlush = Locked_glFlush;\n  ZT_WRAP(glDrawArrays)\n"
            "  // ZT_WRAP(glClear)\n}\n")
    listed = "# state only\nglBindTexture  binds\nglGetError\n"
    source = ("void F() {\n"
              "  glDrawArrays(GL_TRIANGLES, 0, 3);  // glClear(GL_COLOR_BUFFER_BIT)\n"
              "  glFlush();\n"
              "  /* glClear(0);\n     glClear(0); */ glBindTexture(GL_TEXTURE_2D, 0);\n"
              '  const char* s = "glClear(0)"; const char* r = R"(glClear(0)\n)";\n'
              "  auto p = &glTexImage2D;\n"
              "  glClear(0);\n"
              "  glFormat_ = 0; notglClear(0);\n"
              "}\n")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        tree(folder, {LOCK_SOURCE: lock, STATE_ONLY_LIST: listed, "engine/a.cpp": source})
        capture = Capture()
        status = check(folder, header, capture)
        lines = [line for line in capture.text.splitlines() if "is neither wrapped" in line]
        if status != 1:
            failures.append(f"an uncovered call passed (status {status}):\n{capture.text}")
        if sorted(line.split()[0] for line in lines) != ["glClear", "glTexImage2D"]:
            failures.append(f"wrong names reported:\n{capture.text}")
        if not any("glClear (engine/a.cpp:9)" in line for line in lines):
            failures.append(f"glClear not placed at its call on line 9:\n{capture.text}")
        if "glGetError" not in capture.text:
            failures.append(f"an unused listed name was not noted:\n{capture.text}")
    with tempfile.TemporaryDirectory() as folder:
        clean = source.replace("  glClear(0);\n", "").replace("  auto p = &glTexImage2D;\n", "")
        tree(folder, {LOCK_SOURCE: lock, STATE_ONLY_LIST: listed + "glFlush\n", "app/b.h": clean})
        capture = Capture()
        if check(folder, header, capture) != 1 or "glFlush is wrapped" not in capture.text:
            failures.append(f"a wrapped name on the state-only list passed:\n{capture.text}")
        tree(folder, {STATE_ONLY_LIST: listed})
        capture = Capture()
        if check(folder, header, capture) != 0:
            failures.append(f"covered calls failed:\n{capture.text}")
    # Every spelling of a call: flagged when the lock does not wrap the entry, passing when it does.
    spellings = [
        ("engine/a.cpp", "void F() {{\n  epoxy_{name}({args});\n}}\n", 2),
        ("engine/a.cpp", 'void F() {{\n  auto p = eglGetProcAddress(\n      "{name}");\n}}\n', 3),
        ("platform/a.cpp", 'void F(QOpenGLContext* c) {{\n  c->getProcAddress("{name}");\n}}\n', 2),
        ("app/a.h", "#define CALL(entry, arguments) gl##entry arguments\nvoid F() {{\n  CALL({bare}, ({args}));\n}}\n", 3),
        ("app/a.h", "#define CALL(entry) epoxy_gl ## entry\nvoid F() {{\n  CALL({bare})({args});\n}}\n", 3),
        ("engine/a.inl", "inline void F() {{\n  {name}({args});\n}}\n", 2),
        ("engine/a.h", "#define CALL(entry) \\\n  gl##entry\nvoid F() {{\n  CALL({bare})({args});\n}}\n", 4),
        ("engine/a.cpp", "#define EACH(X) \\\n  X(DrawArrays) \\\n  X({bare})\n#define CALL(entry) gl##entry();\n"
                         "void F() {{\n  EACH(CALL)\n}}\n", 6),
    ]
    for path, template, line in spellings:
        for name, args, wanted in (("glClear", "0", 1), ("glDrawArrays", "0, 0, 3", 0)):
            text = template.format(name=name, bare=name[2:], args=args)
            with tempfile.TemporaryDirectory() as folder:
                tree(folder, {LOCK_SOURCE: lock, STATE_ONLY_LIST: listed, path: text})
                capture = Capture()
                status = check(folder, header, capture)
                if status != wanted or (wanted and f"glClear ({path}:{line})" not in capture.text):
                    failures.append(f"{name} spelt as\n{text}gave status {status}:\n{capture.text}")
    # A macro passing its own parameter on to a pasting one hides the name: refused, not passed.
    with tempfile.TemporaryDirectory() as folder:
        tree(folder, {LOCK_SOURCE: lock, STATE_ONLY_LIST: listed,
                      "engine/a.h": "#define CALL(x) gl##x(0)\n#define CLEAR(y) CALL(y)\nvoid F() { CLEAR(Clear); }\n"})
        capture = Capture()
        if check(folder, header, capture) != 1 or 'pastes "y" onto gl at engine/a.h:2' not in capture.text:
            failures.append(f"a name passed through two macros was not refused:\n{capture.text}")
    # Names that only look like entries: a literal not fetched, a paste onto something else.
    with tempfile.TemporaryDirectory() as folder:
        tree(folder, {LOCK_SOURCE: lock, STATE_ONLY_LIST: listed,
                      "engine/a.cpp": 'void F() { Log("glClear"); real_glClear(); Locked_glClear(); }\n'
                                      "#define NAME(x) my_##x\nvoid G() { NAME(Clear)(); }\n"})
        capture = Capture()
        if check(folder, header, capture) != 0:
            failures.append(f"a name that is no call of an entry was flagged:\n{capture.text}")
    for failure in failures:
        print("self-test: " + failure)
    if not failures:
        print("self-test passed")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", help="the source tree")
    parser.add_argument("--gl-header", required=True, help="libepoxy's epoxy/gl_generated.h")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.gl_header)
    if not args.root:
        parser.error("--root is needed")
    return check(args.root, args.gl_header)


if __name__ == "__main__":
    sys.exit(main())
