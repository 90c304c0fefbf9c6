#!/usr/bin/env python3
"""Runs the real vemoctl with --json and checks that each output is one JSON
document holding the fields the man page lists. Usage: json_fields.py VEMOCTL"""
import json
import os
import subprocess
import sys
import tempfile

vemoctl = sys.argv[1]
failures = []


def run(*arguments, code=0):
    # Standard error may quote a settings file's own bytes, which need not be UTF-8.
    done = subprocess.run([vemoctl, *arguments], capture_output=True, text=True, errors="replace")
    if done.returncode != code:
        failures.append(f"{arguments}: exit code {done.returncode}, expected {code}: {done.stderr}")
    lines = done.stdout.splitlines()
    if len(lines) != 1:
        failures.append(f"{arguments}: {len(lines)} lines on standard output, expected one document")
    try:
        return json.loads(done.stdout)
    except json.JSONDecodeError as error:
        failures.append(f"{arguments}: not JSON: {error}: {done.stdout[:200]!r}")
        return {}


def expect(document, fields, where):
    for field in fields:
        if field not in document:
            failures.append(f"{where}: no field {field!r} in {sorted(document)}")


def record(address, data):
    body = [len(data), address >> 8, address & 0xFF, 0, *data]
    return ":" + "".join(f"{b:02X}" for b in body) + f"{-sum(body) & 0xFF:02X}\n"


with tempfile.TemporaryDirectory() as folder:
    settings = os.path.join(folder, "s.cfg")
    with open(settings, "wb") as f:
        f.write(b"X1 Mode=LOG \xe9 Par1=3 Par2=4\r\nY1 Mode=LOG LINEAR Par1=5 Par2=3\r\n"
                b"04 But=8\r\nSFX1=4\r\nCTRL=2\r\nFW=1\r\n")
    stopping = os.path.join(folder, "stop.cfg")
    with open(stopping, "w") as f:
        f.write("CTRL=2\nX1 Mode=LINEAR Par1=4\n")
    firmware = os.path.join(folder, "fw \"quoted\".hex")
    with open(firmware, "w") as f:
        f.write(record(0x0000, [2, 1, 0]) + record(0x1A00, [1]) + ":00000001FF\n")

    listed = run("list", "--json")
    expect(listed, ["ok", "adapters", "firmware"], "list")
    for adapter in listed.get("adapters", []):
        expect(adapter, ["port", "bus", "address", "vendor", "product", "id", "mayOpen", "default", "access"],
               "list adapter")
    if len(listed.get("firmware", [])) != 3:
        failures.append("list: not three firmware choices")
    for choice in listed.get("firmware", []):
        expect(choice, ["choice", "file", "searched", "path", "folder", "ok", "error", "explanation", "records",
                        "bytes", "first", "last", "parameterOverlaps", "cpucsWrites"], "list firmware")

    firmware_list = run("firmware", "list", "--json")
    expect(firmware_list, ["ok", "firmware", "folders", "userFolder"], "firmware list")
    if len(firmware_list.get("firmware", [])) != 3:
        failures.append("firmware list: not three firmware choices")

    shown = run("show", settings, "--json")
    expect(shown, ["ok", "file", "axes", "buttons", "modes", "controller", "firmware", "stop"], "show")
    axes = shown.get("axes", [])
    if [a.get("axis") for a in axes] != ["X1", "Y1", "X2", "Y2"]:
        failures.append(f"show: axes {axes!r}")
    for axis in axes:
        expect(axis, ["mode", "par1", "par2", "table"], "show axis")
        if len(axis.get("table", [])) != 256:
            failures.append("show: a table without 256 entries")
    if axes and axes[1].get("mode") != "LOG LINEAR":
        failures.append(f"show: Y1 mode {axes[1].get('mode')!r}")
    buttons = shown.get("buttons", [])
    if len(buttons) != 16 or buttons[4] != {"index": 4, "pad": "Triangle", "number": 9}:
        failures.append(f"show: buttons {buttons[:5]!r}")
    modes = shown.get("modes", [])
    if len(modes) != 2 or modes[0].get("caption") is not None or modes[0].get("value") != 4:
        failures.append(f"show: modes {modes!r}")
    if shown.get("controller") != {"type": 2, "name": "VEMO Potis"}:
        failures.append(f"show: controller {shown.get('controller')!r}")
    if shown.get("firmware") != {"index": 1, "choice": "2nd Joystick", "file": "vemo2_2.hex"}:
        failures.append(f"show: firmware {shown.get('firmware')!r}")

    stopped = run("show", stopping, "--json", code=2)
    if stopped.get("ok") is not False or stopped.get("stop", {}).get("line") != 2:
        failures.append(f"show stopping: {stopped.get('stop')!r}")
    if stopped.get("exitCode") != 2 or "line 2" not in stopped.get("error", ""):
        failures.append(f"show stopping: exitCode/error {stopped.get('exitCode')!r} {stopped.get('error')!r}")

    # Usage failures, those of the parse too, are failure documents as well.
    for arguments in (["program", "--fast", "--json"], ["lst", "--json"], ["--json", "show"]):
        usage = run(*arguments, code=1)
        if set(usage) != {"ok", "exitCode", "error"} or usage.get("ok") is not False \
                or usage.get("exitCode") != 1:
            failures.append(f"usage failure {arguments!r}: {usage!r}")

    dry = run("program", settings, "--firmware-file", firmware, "--dry-run", "--verify", "--wait", "--json")
    expect(dry, ["ok", "dryRun", "verified", "settings", "adapter", "firmware", "firmwareDevice", "gameController", "transfers",
                 "bytes", "pauses", "pausedMilliseconds", "transcript", "ram"], "program")
    expect(dry.get("adapter", {}), ["bus", "port", "vendor", "product"], "program adapter")
    expect(dry.get("firmware", {}), ["choice", "path", "records", "bytes", "overlapsParameters", "writesCpucs"],
           "program firmware")
    if dry.get("firmware", {}).get("path") != firmware or dry.get("firmware", {}).get("overlapsParameters") is not True:
        failures.append(f"program: firmware {dry.get('firmware')!r}")
    expect(dry.get("firmwareDevice") or {}, ["port", "vendor", "product", "productName"], "program firmwareDevice")
    if dry.get("gameController", 0) is not None:
        failures.append(f"program: a dry run's gameController {dry.get('gameController')!r}")
    kinds = {step.get("kind") for step in dry.get("transcript", [])}
    if kinds != {"open", "close", "out", "in", "pause", "wait"}:
        failures.append(f"program: transcript kinds {sorted(kinds)!r}")
    outs = [s for s in dry.get("transcript", []) if s.get("kind") == "out"]
    if outs and outs[0] != {"kind": "out", "bmRequestType": 64, "bRequest": 160, "wValue": 0x7F92, "wIndex": 0,
                            "wLength": 1, "data": "01", "status": 0}:
        failures.append(f"program: first transfer {outs[0]!r}")
    if dry.get("transfers") != len(outs):
        failures.append("program: transfers is not the number of OUT steps")
    expect(dry.get("ram", {}), ["written", "blocks", "cpucs", "cpuRunning"], "program ram")

    # A name that is not UTF-8: U+FFFD for each byte that is not part of a
    # character, and beside it the name's bytes in hex; a UTF-8 name alone.
    if "fileBytes" in shown:
        failures.append("show: fileBytes for a name that is UTF-8")
    odd = os.path.join(os.fsencode(folder), b"s\xff\xe9.cfg")
    with open(odd, "wb") as f:
        f.write(b"CTRL=2\r\n")
    for verb, document, key in [
        ("show", run("show", odd, "--json"), "file"),
        ("program", run("program", odd, "--firmware-file", firmware, "--dry-run", "--json"), "settings"),
    ]:
        if document.get(key) != folder + "/s\ufffd\ufffd.cfg":
            failures.append(f"{verb}: {key} {document.get(key)!r}")
        try:
            if bytes.fromhex(document.get(key + "Bytes", "")) != odd:
                failures.append(f"{verb}: {key}Bytes {document.get(key + 'Bytes')!r} is not the name")
        except ValueError:
            failures.append(f"{verb}: {key}Bytes {document.get(key + 'Bytes')!r} is not hex")

    # A name with line ends: one document on one line all the same, the name
    # as it is once parsed; on standard error it stays on its line.
    broken = os.path.join(folder, "a\nb\r.cfg")
    with open(broken, "w") as f:
        f.write("CTRL=2\r\nX1 Mode=CUBIC Par1=1 Par2=1\r\n")
    for arguments, key, code in [
        (("show", broken, "--json"), "file", 0),
        (("program", broken, "--firmware-file", firmware, "--dry-run", "--json"), "settings", 0),
    ]:
        document = run(*arguments, code=code)
        if document.get(key) != broken:
            failures.append(f"{arguments[0]} of a name with line ends: {key} {document.get(key)!r}")
    missing = run("show", os.path.join(folder, "no\nsuch.cfg"), "--json", code=2)
    if missing.get("error") != f"Cannot read settings file \"{folder}/no\nsuch.cfg\": No such file or directory":
        failures.append(f"show of a missing name with a line end: error {missing.get('error')!r}")
    done = subprocess.run([vemoctl, "show", broken], capture_output=True, text=True, errors="replace")
    if done.stderr.count("\n") != 1 or "a\\nb\\r.cfg" not in done.stderr:
        failures.append(f"show of a name with line ends: standard error {done.stderr!r}")

    failed = run("program", stopping, "--dry-run", "--json", code=2)
    if set(failed) != {"ok", "exitCode", "error"} or failed.get("ok") is not False or failed.get("exitCode") != 2:
        failures.append(f"program failure: {failed!r}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
