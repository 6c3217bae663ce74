#!/usr/bin/env python3
"""Checks the shape of the sources: no file of more than 700 lines, no
function of more than 80, and no circle of headers that include each other.

Usage: check-shape.py [--modules] [root]. With --modules it also names the
circles between modules (a .cpp file with its .h: one module's files include
the other's header, and back), without failing on them. Prints one line a fault and exits 1 when there
is any; a fault of an allowed file or function is not counted, and an
allowance that no longer matches a fault is named (without failing), so
that the list can shrink as the code does.
"""

import os
import re
import sys

FOLDERS = ("src", "kernel", "codecs", "tools")
SUFFIXES = (".cpp", ".h", ".cc", ".c")
MAX_FILE_LINES = 700
MAX_FUNCTION_LINES = 80

# Tables of data, which read best whole: (path, function or None for the
# file's length) and the reason.
DATA_TABLES = {
}

ALLOWED = DATA_TABLES

SCOPE_HEAD = re.compile(r"^(template\s*<.*>\s*)?(namespace\b|extern\s*\"C\"|(class|struct|union|enum)\b)")
CONTROL_HEAD = re.compile(r"\b(if|for|while|switch|catch|do|else|try)\b")


def strip_code(text):
    """The text with comments, string and character literals and
    preprocessor lines blanked out, line breaks kept."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c == "R" and text.startswith('R"', i):
            match = re.match(r'R"([^(\s]*)\(', text[i:])
            if match:
                close = ")" + match.group(1) + '"'
                end = text.find(close, i + match.end())
                end = n if end < 0 else end + len(close)
                out.append('""' + "\n" * text.count("\n", i, end))
                i = end
                continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        i += 1
    return "".join(out)


def function_name(head):
    """The qualified name before the parameter list of a function's head."""
    depth = 0
    for k in range(len(head) - 1, -1, -1):
        ch = head[k]
        if ch == ")":
            depth += 1
        elif ch == "(":
            depth -= 1
            if depth == 0:
                match = re.search(r"([\w:~]+|operator\s*\S+)\s*$", head[:k])
                if match:
                    return match.group(1)
    return head.strip()[-60:]


def is_function_head(head):
    head = " ".join(head.split())
    if not head or "(" not in head or CONTROL_HEAD.match(head):
        return False
    if head.endswith("=") or head.endswith("return") or SCOPE_HEAD.match(head):
        return False
    # A parameter list, its qualifiers, a trailing return type, or a
    # constructor's list of initialisers.
    if re.search(r"\)\s*(const|noexcept|override|final|volatile|&|&&|\s)*(->\s*[\w:<>*&\s]+)?$", head):
        return True
    return re.search(r"\)\s*:\s*[\w:]+\s*[({]", head) is not None and head.rstrip().endswith((")", "}"))


def long_functions(text):
    """(name, first line, length) of every function body longer than the
    limit, counted from its opening brace's line to its closing brace's."""
    code = strip_code(text)
    found = []
    # Each open brace: (kind, line, name) with kind "scope", "function" or "other".
    stack = []
    head_start = 0
    line = 1
    for i, ch in enumerate(code):
        if ch == "\n":
            line += 1
        elif ch == "{":
            inside_function = any(kind == "function" for kind, _, _ in stack)
            head = code[head_start:i]
            if not inside_function and all(kind == "scope" for kind, _, _ in stack) and is_function_head(head):
                stack.append(("function", line, function_name(head)))
            elif not inside_function and SCOPE_HEAD.match(" ".join(head.split())) and "=" not in head:
                stack.append(("scope", line, None))
            else:
                stack.append(("other", line, None))
            head_start = i + 1
        elif ch == "}":
            if stack:
                kind, first, name = stack.pop()
                if kind == "function" and line - first + 1 > MAX_FUNCTION_LINES:
                    found.append((name, first, line - first + 1))
            head_start = i + 1
        elif ch == ";":
            head_start = i + 1
        elif ch == ":" and stack and stack[-1][0] == "scope":
            # "public:" and the like end a head inside a class.
            if re.search(r"\b(public|private|protected)\s*$", code[head_start:i]):
                head_start = i + 1
    return found


def source_files(root):
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def include_circles(root, files, modules_only):
    """Each circle of includes, as a list of names: of headers, or with
    modules_only of modules."""
    roots = [""] + ["src", "include", "kernel", "codecs", "tools"]
    modules = {}
    for path in files:
        if modules_only:
            modules.setdefault(os.path.splitext(path)[0], []).append(path)
        elif path.endswith(".h"):
            modules[path] = [path]
    headers = {path for path in files if path.endswith(".h")}
    headers |= {os.path.relpath(os.path.join(d, n), root).replace(os.sep, "/")
                for d, _, ns in os.walk(os.path.join(root, "include")) for n in ns if n.endswith(".h")}
    edges = {}
    for module, paths in modules.items():
        targets = set()
        for path in paths:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', source.read(), re.M):
                    here = os.path.dirname(path)
                    for base in [here] + roots:
                        candidate = os.path.normpath(os.path.join(base, included)).replace(os.sep, "/")
                        if candidate in headers:
                            target = os.path.splitext(candidate)[0] if modules_only else candidate
                            if target != module:
                                targets.add(target)
                            break
        edges[module] = targets

    # Tarjan's strongly connected components, without recursion.
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    circles.append(sorted(component))
    return circles


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--modules"]
    show_modules = len(arguments) < len(sys.argv) - 1
    root = os.path.abspath(arguments[0] if arguments else os.path.join(os.path.dirname(__file__), ".."))
    files = list(source_files(root))
    faults = []
    used = set()

    def fault(key, text):
        if key in ALLOWED:
            used.add(key)
        else:
            faults.append(text)

    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
        if lines > MAX_FILE_LINES:
            fault((path, None), f"{path}: {lines} lines, more than {MAX_FILE_LINES}")
        for name, first, length in long_functions(text):
            fault((path, name), f"{path}:{first}: {name} has {length} lines, more than {MAX_FUNCTION_LINES}")

    for circle in include_circles(root, files, False):
        faults.append("headers include each other: " + " -> ".join(circle + circle[:1]))

    for line in faults:
        print(line)
    if show_modules:
        for circle in include_circles(root, files, True):
            print("note: modules include each other: " + ", ".join(circle))
    for key in sorted(set(ALLOWED) - used, key=str):
        print(f"note: allowed but within the limits now (the entry can go): {key[0]} {key[1] or '(file length)'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
