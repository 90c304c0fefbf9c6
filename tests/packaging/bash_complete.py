#!/usr/bin/env python3
"""bash_complete.py SCRIPT LINE [LOADER]: what the bash completion of vemoctl
in SCRIPT offers at the end of the command line LINE, one entry a line, in
order. It types LINE and Tab into an interactive bash on a pseudo-terminal,
as a user does: readline splits the words and unquotes the word to complete
for compgen as it does at a prompt. With LOADER (bash-completion's
bash_completion) that is sourced first, as a login shell does. Runs in the
current folder, in this environment."""
import os
import pty
import select
import sys
import tempfile

script, line = sys.argv[1], sys.argv[2]
loader = sys.argv[3] if len(sys.argv) > 3 else None

with tempfile.TemporaryDirectory() as home:
    out = os.path.join(home, "offered")
    # This environment (an emulated bus's preload library included), with
    # no start files, history or prompt command of the user's.
    env = dict(os.environ)
    for name in ("BASH_ENV", "ENV", "PROMPT_COMMAND"):
        env.pop(name, None)
    env.update(HOME=home, TERM="dumb", INPUTRC="/dev/null", HISTFILE="/dev/null", LC_ALL="C.UTF-8")
    setup = []
    if loader:
        setup.append(f". '{loader}'")
    setup += [
        f". '{script}'",
        # The entries the completion leaves, written down after each Tab.
        f"_vemoctl_probe() {{ _vemoctl \"$@\"; : >'{out}'; "
        f"((${{#COMPREPLY[@]}})) && printf '%s\\n' \"${{COMPREPLY[@]}}\" >'{out}'; }}",
        "complete -F _vemoctl_probe vemoctl",
        # A prompt that its own echo does not show.
        "PS1='<re''ady>'",
    ]
    pid, fd = pty.fork()
    if pid == 0:
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)

    def read_until(mark):
        """Reads what bash writes until mark (or the end, when mark is None)."""
        seen = b""
        while mark is None or mark not in seen:
            ready, _, _ = select.select([fd], [], [], 30)
            if not ready:
                sys.exit(f"bash never wrote {mark!r}; it wrote {seen!r}")
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                if mark is None:
                    return
                sys.exit(f"bash ended before it wrote {mark!r}; it wrote {seen!r}")
            seen += chunk

    # Typed ahead, the setup goes through the terminal's line editing; the
    # line to complete waits for the prompt, when readline has the terminal
    # in its own mode and sees the Tab. Then Ctrl-U clears the line and exit
    # ends bash.
    os.write(fd, ("\n".join(setup) + "\n").encode())
    read_until(b"<ready>")
    os.write(fd, line.encode() + b"\t\x15exit\n")
    read_until(None)
    os.waitpid(pid, 0)
    if not os.path.exists(out):
        sys.exit("the completion did not run")
    with open(out, encoding="utf-8") as offered:
        sys.stdout.write(offered.read())
