#!/usr/bin/env python3
"""Writes drv_cdrvprocesscommands_handlers.h from the command template.

The template (drv_cdrvdispatch_template.cpp) is the one list of the driver's
commands and the handlers they enter and leave; the handler list that the
class declares and exports is read from it, in template order, each handler
once, so the two cannot drift apart.
"""
import argparse
import os
import re
import sys

HANDLER = re.compile(r"(?:enter|exit)='drvprocesscommands\.(\w+)'")


def handlers(template_text):
    names = []
    for match in HANDLER.finditer(template_text):
        if match.group(1) not in names:
            names.append(match.group(1))
    return names


def header(names):
    lines = [
        "// drv_cdrvprocesscommands_handlers.h: generated from the command template",
        "// (drv_cdrvdispatch_template.cpp) by gen_drv_handlers.py: every element",
        "// handler that the template binds, in template order, as one list; the",
        "// class declares a member and an exported forwarder for each.",
        "#pragma once",
        "",
        "#define DRV_PROCESSCOMMANDS_HANDLERS(X) \\",
    ]
    lines += ["  X(%s) \\" % name for name in names[:-1]]
    lines.append("  X(%s)" % names[-1])
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--template", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    with open(args.template, encoding="utf-8") as f:
        names = handlers(f.read())
    if not names:
        sys.exit("no handler found in " + args.template)
    text = header(names)
    # Rewritten only when it changes, so nothing recompiles for nothing.
    if os.path.exists(args.output):
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(args.output), exist_ok=True)
    temp = args.output + ".new"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temp, args.output)


if __name__ == "__main__":
    main()
